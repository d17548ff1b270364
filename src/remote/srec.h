// Programs typed to a ROM monitor as Motorola S-records.
#pragma once

#include "common/basic_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

struct serial;

enum class srec_kind { header, data, termination };

// `srec_flags`: bits 0x1, 0x2 and 0x4 allow 2, 3 and 4 address bytes for header and data records; the same bits
// shifted left by 3 do it for the termination record.
inline constexpr int srec_all_widths = 63;

// One record, its carriage return included; `data` is cut to what fits in `max_length` characters, and `taken`
// tells how many of its bytes went in.
std::string make_srec(srec_kind kind, core_addr address, std::string_view data, int max_length, int srec_flags,
                      std::size_t& taken);

// `acknowledged` is asked after each record, which is sent again until it answers true.
void srec_download(serial& line, std::string_view file_name, core_addr load_offset, int max_length, int srec_flags,
                   bool hash, bool (*acknowledged)());

} // namespace kiv
