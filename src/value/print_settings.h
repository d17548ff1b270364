// The settings that say how values are printed, and the input and output radices.
#pragma once

#include <cstdint>
#include <limits>

namespace kiv {

enum class pretty_layout { flat, one_per_line, follow_setting };

inline constexpr unsigned print_unlimited = std::numeric_limits<std::uint32_t>::max();

// A printer that needs a variation changes a copy.
struct value_print_settings {
    pretty_layout pretty_mode = pretty_layout::follow_setting; // val_print replaces follow_setting
    bool pretty_arrays = false;
    bool pretty_structs = false;
    bool vtbl = false;
    bool unions = true;
    bool addresses = true;
    bool object = false;
    unsigned elements = 200;
    unsigned repeats = 10;
    char output_format = 0; // the format letter that the output radix implies
    char format = 0;        // the format letter of this print; 0 for the natural form
    bool null_stop = false;
    bool inspect = false;
    bool array_indexes = false;
    bool deref_refs = false; // print the object after a reference's address
    bool static_members = true;
    bool pascal_static_members = true;
    bool raw = false;     // skip the scripting pretty-printers
    bool summary = false; // aggregates become "..."
    bool symbols = true;

    bool pretty() const { return pretty_mode == pretty_layout::one_per_line; }
};

extern value_print_settings user_print_settings;
extern unsigned input_radix;
extern unsigned output_radix;

value_print_settings get_user_print_options();
value_print_settings get_raw_print_options(); // flat layout
value_print_settings get_formatted_print_options(char format);

} // namespace kiv
