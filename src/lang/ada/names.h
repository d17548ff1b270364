// Converting Ada names between their encoded and decoded forms, and matching them.
#pragma once

#include "expr/opcodes.h"
#include "utility/demangle/demangle.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct type;

struct ada_operator_name_row {
    std::string_view encoded;
    std::string_view decoded; // with its double quotes
    exp_opcode op;
};

// Decoding and encoding take the first row that matches; the unary operators come last.
std::span<const ada_operator_name_row> ada_operator_names();

// Upper case to lower case; a name in single quotes loses them and keeps its case.
std::string ada_case_fold_name(std::string_view name);

// The name as the user reads it; a name that cannot be decoded comes back between angle brackets.
std::string ada_decode(std::string_view encoded);

// The language's demangler: the decoded name, or nothing when it is the encoded one.
std::optional<std::string> ada_decode_for_display(std::string_view mangled, demangle_options options);

// The LENGTH of NAME without a trailing number suffix, or without the 'N' of a protected body.
std::size_t strip_trailing_number_suffix(std::string_view name, std::size_t length);
std::size_t strip_protected_body_suffix(std::string_view name, std::size_t length);

// Matching. A lookup name that contains "__" is matched in full, any other "wild": as the last components of a
// longer qualified name.

// Whether the text after a matched name carries only what matching ignores: overload numbers, body suffixes and the
// like.
bool is_ignorable_name_suffix(std::string_view suffix);
// The length of NAME up to its first "___".
std::size_t ada_name_prefix_len(std::string_view name);
bool ada_full_name_matches(std::string_view symbol_name, std::string_view lookup_name);
// 0 for a match, 1 otherwise.
int ada_full_name_compare(std::string_view symbol_name, std::string_view lookup_name);
int ada_wild_name_compare(std::string_view symbol_name, std::string_view lookup_name);
// An order of encoded names under which the names that one full match accepts lie together.
int ada_order_names(std::string_view first, std::string_view second);
// The language's comparison for a lookup of that name.
int (*ada_name_comparator_for(std::string_view lookup_name))(std::string_view, std::string_view);
bool ada_wild_lookup(std::string_view lookup_name);
// Whether a field of that encoded name stands for WANTED.
bool ada_field_name_matches(std::string_view field_name, std::string_view wanted);
std::string_view ada_word_break_chars();
// An absent text ends with nothing.
bool name_ends_with(const char* text, std::string_view suffix);

// The index of the record's first field that stands for NAME; -1 when there is none and MAY_BE_MISSING.
int ada_get_field_index(type* record, std::string_view name, bool may_be_missing);

} // namespace kiv
