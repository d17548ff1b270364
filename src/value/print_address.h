// Addresses in symbolic form, such as "<main+16>".
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct ui_file;
struct frame_record;
struct kivarch;
struct symbol;
struct value_print_settings;

struct symbolic_address {
    std::string name;
    std::uint32_t offset = 0;
    std::string file; // empty unless "print symbol-filename" is on and the address has one
    int line = -1;
    bool unmapped = false; // the address lies in the load range of an overlay
};

std::optional<symbolic_address> address_to_symbolic_parts(kivarch* arch, core_addr address, bool demangled);

// Returns false, having printed nothing, when no symbol describes the address.
bool print_symbolic_address(kivarch* arch, core_addr address, ui_file& stream, bool demangled,
                            std::string_view lead_in);

// The address in hexadecimal, then its symbolic form.
void print_address(kivarch* arch, core_addr address, ui_file& stream);

// The same, but without the number when the settings hide addresses. Returns whether anything was printed.
bool print_address_demangled(const value_print_settings& settings, kivarch* arch, core_addr address, ui_file& stream,
                             bool demangled);

// One "name = value" line of a listing of variables. An empty name stands for the symbol's own.
void print_variable_and_value(std::string_view name, symbol* variable, frame_record* frame, ui_file& stream,
                              int indent);

} // namespace kiv
