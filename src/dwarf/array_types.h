// The types that are built on a range of indices. Each is given the type that its DIE's DW_AT_type names.
#pragma once

namespace kiv {

struct die_record;
struct type;

type* read_array_type(const die_record* die, type* element);
type* read_subrange_type(const die_record* die, type* base);
type* read_set_type(const die_record* die, type* element);
type* read_string_type(const die_record* die);

} // namespace kiv
