// Finding a format by its name, and recognising the format of a file.
#pragma once

#include "ruk/types.h"
#include "utility/function_ref.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

// An empty NAME stands for the environment's ZELKTARGET; none at all, or "default", for the default format. FILE,
// when given, gets the format.
const ruk_target* ruk_find_target(std::string_view name, ruk_file* file = nullptr);
// NAME is a format's own, or a configuration triplet.
const ruk_target* ruk_lookup_target_name(std::string_view name);
const ruk_target* ruk_default_target();
// Makes the format of that name, or triplet, the default; false when there is none.
bool ruk_set_default_target(std::string_view name);

// What a format, found as ruk_find_target finds it, says of the files it describes.
struct ruk_target_info {
    const ruk_target* vector = nullptr; // null when there is none of that name
    bool big_endian = false;
    int leading_char = -1;
    const char* default_arch = nullptr; // an architecture's printable name, or null
};
ruk_target_info ruk_get_target_info(std::string_view name, ruk_file* file = nullptr);

// The names of the formats that recognition tries, in its order.
std::vector<const char*> ruk_target_list();

// The first of the formats that recognition tries, in its order, that ACCEPT takes.
const ruk_target* ruk_search_for_target(function_ref<bool(const ruk_target*)> accept);

struct ruk_format_match {
    bool recognized = false;
    std::vector<const char*> candidates; // their names, when the failure is file_ambiguously_recognized

    explicit operator bool() const { return recognized; }
};
ruk_format_match ruk_check_format_matches(ruk_file* file, ruk_format kind);
bool ruk_check_format(ruk_file* file, ruk_format kind);

// Decides what an output file is going to be.
bool ruk_set_format(ruk_file* file, ruk_format kind);
const char* ruk_format_string(ruk_format kind);

} // namespace kiv
