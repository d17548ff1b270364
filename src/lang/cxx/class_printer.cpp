// Printing objects member by member. C's structures and unions are the simple case of it.
#include "lang/cxx/class_printer.h"

#include "arch/target_integers.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "lang/c/c_language.h"
#include "lang/cxx/abi.h"
#include "lang/demangle_settings.h"
#include "target/transfer.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/scalars.h"
#include "value/type_lookup.h"
#include "value/value_annotations.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

// A class may have a static member of its own type. These stop that recursion, which passes through the generic
// printers and so cannot carry them as arguments.
std::vector<core_addr> printed_static_addresses;
// Holds the element types of the static arrays being printed, not the array types themselves. An
// array has its entry only while it is being printed, unlike a structure, whose address stays
// noted until the enclosing print_object returns.
std::vector<const type*> printed_static_array_types;

// Adds ITEM unless it is there, and tells whether it was new.
template <class T>
bool note_first_visit(std::vector<T>& visited, std::type_identity_t<T> item)
{
    // A linear search by equality, so types are told apart by pointer. The second parameter does
    // not take part in deduction: T comes from the list alone, and a plain type* can be passed
    // where the list holds const type*.
    if (std::ranges::find(visited, item) != visited.end())
        return false;
    visited.push_back(item);
    return true;
}

// The class that the object really has, as far as can be told.
type* real_type_of(const value_view& object)
{
    // The run-time type is read through the object's own bytes, so an object with some bits
    // missing or unavailable keeps its declared type. Both arguments are in bits, counted from the
    // start of the whole value: offset 16 and length 24 ask for bits 128 to 319.
    if (!value_bits_valid(object.whole, 8 * object.offset, 8 * static_cast<int>(object.type->length)))
        return object.type;
    const runtime_type_info real =
        cp_abi_rtti_type(value_from_contents_and_address(object.type, object.bytes(), object.object_address()));
    return real ? real.type : object.type;
}

// Prints one complete object, with its base classes.
class class_printer {
public:
    class_printer(ui_file& stream, const value_print_settings& options) : stream_(stream), options_(options)
    {
        // Changes the printer's own copy, so the caller's options stay as they were, while the
        // members, bases and static members printed from here all get the changed setting.
        options_.deref_refs = false;
    }

    // Forgets the static members that it meets when it is done; `print_fields` leaves that to its caller.
    void print_object(const value_view& object, const type* real_type, int recurse);
    void print_fields(const value_view& object, const type* real_type, int recurse);

private:
    // Two spaces for each level: depth 2 gives a line break and four spaces. The closing brace
    // uses the object's own depth, its bases and members one level more.
    void begin_line(int recurse) { filtered_fprintf(stream_, "\n%s", spaces_string(2 * recurse)); }
    void print_base_class(const value_view& derived, int index, const type* real_type, int recurse);
    void print_base_contents(const value_view& derived, int index, const type* real_type, int recurse);
    void print_base_object(const value_view& base, const type* real_type, int recurse);
    void print_members(const value_view& object, int recurse);
    void print_member_name(const field& member);
    void print_member(const value_view& object, int index, int recurse);
    void print_bit_field(const value_view& object, int index, int recurse);
    void print_static_member(type* aggregate, int index, int recurse);
    void print_static_value(value* member, int recurse);

    ui_file& stream_;
    value_print_settings options_;
    // Lives as long as the printer, and bases are printed through the same printer, so it covers
    // the whole hierarchy. If B and C both derive virtually from A, an object deriving from both
    // shows A within B and leaves it out under C.
    std::vector<const type_core*> printed_virtual_bases_;
};

void class_printer::print_object(const value_view& object, const type* real_type, int recurse)
{
    // The list is cut back to the length it had on entry, also when printing ends in an exception.
    // Entries noted by outer objects lie before that length and survive. Bases come through here
    // too, so what a base noted is forgotten before the next base is printed.
    const scope_exit forget([size = printed_static_addresses.size()] { printed_static_addresses.resize(size); });
    print_fields(object, real_type, recurse);
}

void class_printer::print_fields(const value_view& object, const type* real_type, int recurse)
{
    check_host_stack();
    filtered_fputs("{", stream_);
    // Base classes take the first n_baseclasses() places in the field list, and the members
    // follow. The loops here and in print_members rely on that split.
    for (int i = 0; i < object.type->n_baseclasses(); ++i)
        print_base_class(object, i, real_type, recurse + 1);
    // This counts fields of the type, not what gets printed: a class whose members are all static
    // is not reported as empty, even when the settings hide them.
    if (object.type->nfields() == object.type->n_baseclasses()) {
        filtered_fputs("<No data fields>", stream_);
    } else {
        print_members(object, recurse);
        if (options_.pretty())
            begin_line(recurse);
    }
    filtered_fputs("}", stream_);
}

void class_printer::print_base_class(const value_view& derived, int index, const type* real_type, int recurse)
{
    const type* base = check_typedef(derived.type->fields()[index].type);
    // A virtual base is noted before it is printed, and skipped together with its heading and
    // separator on the second meeting. Ordinary bases are not noted, since the same class may
    // truly occur several times in one object.
    if (derived.type->base_is_virtual(index) && !note_first_visit(printed_virtual_bases_, base->main_type))
        return;
    if (options_.pretty())
        begin_line(recurse);
    filtered_fprintf(stream_, "<%s> = ", type_tag_or_name(base));
    print_base_contents(derived, index, real_type, recurse);
    // The separator needs no check for a last base, as members or "<No data fields>" come after
    // it. Failures return from print_base_contents and not from here, so it also follows an error
    // marker.
    filtered_fputs(", ", stream_);
}

void class_printer::print_base_contents(const value_view& derived, int index, const type* real_type, int recurse)
{
    int distance;
    try {
        // Finding a virtual base may mean reading the program's memory, which can fail. The
        // failure is turned into a marker in place of this base, and the remaining bases and
        // members are still printed.
        distance =
            baseclass_offset(derived.type, index, derived.contents(), derived.offset, derived.address, derived.whole);
    } catch (const error_exception& failure) {
        return failure.code == error_code::not_available ? print_unavailable_marker(stream_)
                                                         : print_invalid_address_marker(stream_);
    }

    // A virtual base is wherever the program's tables say, which need not be within the bytes at hand.
    type* base = check_typedef(derived.type->fields()[index].type);
    const longest start = longest{derived.offset} + distance;
    // The base must begin within the real object and end within the bytes held. With offset 16 and
    // distance 8 it starts at 24, and a base of 16 bytes needs contents of at least 40. The sum is
    // made in longest, so it cannot overflow an int.
    const bool at_hand =
        start >= 0 && start < real_type->length && start + base->length <= std::ssize(derived.contents());
    // An ordinary base is part of its derived object's layout, so it is taken from the bytes at
    // hand whatever the bounds say. Just a virtual base is fetched separately.
    if (at_hand || !derived.type->base_is_virtual(index))
        return print_base_object(derived.part(base, distance), real_type, recurse);

    const core_addr address = derived.object_address() + distance;
    value* fetched = allocate_value(base);
    if (target_read_memory(address, value_contents_raw(fetched)) != 0)
        return print_invalid_address_marker(stream_);
    // The fetched value holds this base and nothing else, so its offset is 0 and the base itself
    // serves as the real type. Passing on the derived object's type would let a nested virtual
    // base be judged against the length of a different object.
    print_base_object({base, fetched, 0, address}, base, recurse);
}

void class_printer::print_base_object(const value_view& base, const type* real_type, int recurse)
{
    // Raw printing does not consult the scripts at all. Otherwise a script that answers true has
    // printed the base, and nothing is added here.
    if (options_.raw || !printed_by_script(base, stream_, recurse, options_, current_language))
        print_object(base, real_type, recurse);
}

void class_printer::print_members(const value_view& object, int recurse)
{
    const int first = object.type->n_baseclasses();
    bool printed_any = false;
    for (int i = first; i < object.type->nfields(); ++i) {
        const field& member = object.type->fields()[i];
        // Hidden members are passed over before any separator is written, so they leave no stray
        // comma and do not use up the "members of" heading.
        if (field_is_static(member) && !options_.static_members)
            continue;

        // The exchange yields the old value, so the first member shown takes the other branch.
        // There the heading is written on its own line, if the class has bases to be told apart
        // from, and the member then starts a further line.
        if (std::exchange(printed_any, true)) {
            filtered_fputs(", ", stream_);
        } else if (first > 0 && options_.pretty()) {
            begin_line(recurse + 1);
            filtered_fprintf(stream_, "members of %s: ", type_tag_or_name(object.type));
        }
        if (options_.pretty())
            begin_line(recurse + 1);
        else
            set_wrap_point(spaces_string(2 + 2 * recurse));

        print_member_name(member);
        print_member(object, i, recurse + 1);
        annotate_field_end();
    }
}

void class_printer::print_member_name(const field& member)
{
    // An unnamed member, such as an anonymous union, gets no " = ", so its value stands alone.
    cp_print_member_name(stream_, options_, member, current_language->la_number, demangle_params | demangle_ansi,
                         member.name_or_empty().empty() ? "" : " = ");
}

void class_printer::print_member(const value_view& object, int index, int recurse)
{
    const field& member = object.type->fields()[index];
    if (object.type->field_is_ignored(index))
        return filtered_fputs("<optimized out or zero length>", stream_);
    // A static member has no place within the object, so it must be dealt with before its bit size
    // or position is used.
    if (field_is_static(member))
        return print_static_member(object.type, index, recurse);
    if (member.bitsize != 0)
        return print_bit_field(object, index, recurse);

    // Bit fields have been handled above, so the position is a whole number of bytes: bit 64 is
    // byte 8 of the object.
    const value_view part = object.part(member.type, member.bitpos() / 8);
    const type_core& core = object.type->contents();
    // A class that inherits its table pointer records the base's field number, which means nothing here.
    const bool owns_vptr = !core.vptr_basetype || core.vptr_basetype->main_type == &core;
    // Both conditions are needed: in a class that inherits the table pointer, the recorded number
    // could match an unrelated member, which would then be printed as a function pointer.
    if (!owns_vptr || index != core.vptr_fieldno)
        val_print(part, stream_, recurse, options_, current_language);
    else if (value_contents_check_validity(part, stream_))
        print_function_pointer(options_, get_type_arch(member.type), unpack_pointer(member.type, part.bytes()),
                               stream_);
}

void class_printer::print_bit_field(const value_view& object, int index, int recurse)
{
    const field& member = object.type->fields()[index];
    // Counted in bits from the start of the whole value, not of this object: an object at byte 4
    // with a member at bit 35 gives 32 + 35 = 67.
    const int start = 8 * object.offset + member.bitpos();
    const int width = static_cast<int>(member.bitsize);
    // The synthetic pointer test goes first, so its marker takes precedence over "optimized out"
    // for bits to which both would apply.
    if (value_bits_are_synthetic_pointer(object.whole, start, width))
        filtered_fputs("<synthetic pointer>", stream_);
    else if (!value_bits_valid(object.whole, start, width))
        print_optimized_out_marker(stream_);
    else
        val_print_value(value_field_bitfield(object.type, index, object.offset, object.whole), stream_, recurse,
                        options_, current_language);
}

void class_printer::print_static_member(type* aggregate, int index, int recurse)
{
    value* member;
    try {
        member = value_static_field(aggregate, index);
        // The value is fetched inside the try block, so that a failed read becomes text for this
        // one member. Left lazy, it would be read during printing below, where an exception would
        // end the whole object.
        if (member && value_lazy(member))
            value_fetch_lazy(member);
    } catch (const error_exception& failure) {
        return filtered_fprintf(stream_, "<error reading variable: %s>", failure.message);
    }
    if (member)
        print_static_value(member, recurse);
    else
        print_optimized_out_marker(stream_);
}

void class_printer::print_static_value(value* member, int recurse)
{
    constexpr std::string_view seen = "<same as static member of an already seen type>";
    type* resolved = check_typedef(value_type(member));
    if (resolved->code() == TYPE_CODE_STRUCT) {
        // Structures are recognised by address. With "struct Node { static Node root; int v; }",
        // printing some other Node shows root once, and the root inside it as the "same as" text,
        // because its address was noted before its fields were printed.
        if (!note_first_visit(printed_static_addresses, value_address(member)))
            return filtered_fputs(seen, stream_);
        // Calling print_fields and not print_object keeps the static members met inside noted for
        // the rest of the enclosing object. The new printer starts with no virtual bases seen, as
        // this is a different object from the one being printed.
        return class_printer(stream_, options_)
            .print_fields(view_of_value(member).as(resolved), value_enclosing_type(member), recurse);
    }

    // The length is taken before this array's element type is added, so the entry goes when this
    // call ends. Two static arrays with one element type side by side are both printed; just one
    // nested within the other is cut short.
    const scope_exit forget([size = printed_static_array_types.size()] { printed_static_array_types.resize(size); });
    if (resolved->code() == TYPE_CODE_ARRAY && !note_first_visit(printed_static_array_types, resolved->target_type()))
        return filtered_fputs(seen, stream_);
    val_print(view_of_value(member), stream_, recurse, options_, current_language);
}

struct class_member {
    // The class that declares the member directly, which may be a base of the class where the
    // search began.
    type* owner;
    const field* member;
};

std::optional<class_member> find_member_at(type* aggregate, longest bit_offset)
{
    check_host_stack();
    aggregate = check_typedef(aggregate);
    const std::span<const field> bases = aggregate->fields().first(aggregate->n_baseclasses());
    // Direct members are tried before bases because an empty base can share its offset with the
    // first member. The offset must be the member's exact start; one that points inside a member
    // matches nothing. Among members at the same offset, as in a union, the first declared wins.
    for (const field& member : aggregate->fields().subspan(bases.size()))
        if (!field_is_static(member) && member.bitpos() == bit_offset)
            return class_member{aggregate, &member};
    // The offset becomes relative to the base that covers it: for bit 96 and a base of 16 bytes at
    // bit 64, covering bits 64 to 191, the search goes on in that base at bit 32. The first base
    // that covers the offset decides the result, even if it finds nothing.
    for (const field& base : bases)
        if (bit_offset >= base.bitpos() && bit_offset < base.bitpos() + 8 * longest{check_typedef(base.type)->length})
            return find_member_at(base.type, bit_offset - base.bitpos());
    return std::nullopt;
}

} // namespace

void cp_print_value_fields(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    const value_view resolved = object.as(check_typedef(object.type));
    // The real type only helps to place base classes.
    const type* real_type = resolved.type->n_baseclasses() > 0 ? real_type_of(resolved) : resolved.type;
    class_printer(stream, options).print_object(resolved, real_type, recurse);
}

void cp_print_member_name(ui_file& stream, const value_print_settings& options, const field& member,
                          language_number language, demangle_options style, std::string_view equals)
{
    const auto print_name = [&] { filtered_print_symbol_name(stream, member.name_or_empty(), language, style); };
    const std::string_view storage = field_is_static(member) ? "static " : "";
    // This form writes the name twice, ignores EQUALS and emits none of the field annotations.
    if (options.inspect) {
        filtered_fprintf(stream, "\"( %s \"%s", member.type->code() == TYPE_CODE_PTR ? "ptr" : "nodef", storage);
        print_name();
        filtered_fputs("\" \"", stream);
        print_name();
        filtered_fputs("\") \"", stream);
        return;
    }
    annotate_field_begin(member.type);
    filtered_fputs(storage, stream);
    print_name();
    // The annotations bracket the parts in a fixed order: begin, name, end of name, equals sign,
    // value. The caller writes the value next and then closes the field, as print_members does
    // with annotate_field_end.
    annotate_field_name_end();
    filtered_fputs(equals, stream);
    annotate_field_value();
}

void cp_print_class_member(std::span<const byte> contents, type* member_pointer, ui_file& stream,
                           std::string_view prefix)
{
    // Offset 0 is a member like any other, so the null pointer is -1.
    const longest offset = extract_signed_integer(contents, type_byte_order(member_pointer));
    if (offset == -1)
        return filtered_fputs("NULL", stream);
    // The member pointer holds a byte offset, while fields are placed in bits, hence the factor of
    // 8.
    const auto found = find_member_at(member_pointer->domain_type(), 8 * offset);
    // An offset at which no member starts is shown as the bare number, without the prefix.
    if (!found)
        return filtered_fprintf(stream, "%d", offset);

    filtered_fputs(prefix, stream);
    if (const char* name = type_tag_or_name(found->owner))
        filtered_fputs(name, stream);
    else
        c_type_print_base(found->owner, stream, 0, 0);
    filtered_fprintf(stream, "::%s", found->member->name);
}

bool cp_is_vtbl_ptr_type(const type* tested)
{
    // The test is by name alone. A type without a name compares as empty text and so answers
    // false.
    return text_or_empty(type_tag_or_name(tested)) == "__vtbl_ptr_type";
}

bool cp_is_vtbl_member(const type* tested)
{
    if (tested->code() != TYPE_CODE_PTR)
        return false;
    const type* entry = tested->target_type();
    // Accepts a pointer to a table entry as well as a pointer to an array of entries; one array
    // level is removed, no more.
    if (entry->code() == TYPE_CODE_ARRAY)
        entry = entry->target_type();
    return (entry->code() == TYPE_CODE_STRUCT || entry->code() == TYPE_CODE_PTR) && cp_is_vtbl_ptr_type(entry);
}

void _initialize_cp_valprint()
{
    // Each command is bound directly to a field of the user's print settings. Of the three,
    // print_members consults static_members, through the copy of the options that its printer was
    // given.
    add_setshow_boolean_cmd(user_print_settings.static_members,
                            {.name = "static-members",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of C++ static members.",
                             .show_doc = "Show printing of C++ static members.",
                             .show_format = "Printing of C++ static members is %s.\n"});
    add_setshow_boolean_cmd(user_print_settings.vtbl,
                            {.name = "vtbl",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of C++ virtual function tables.",
                             .show_doc = "Show printing of C++ virtual function tables.",
                             .show_format = "Printing of C++ virtual function tables is %s.\n"});
    add_setshow_boolean_cmd(user_print_settings.object,
                            {.name = "object",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of object's derived type based on vtable info.",
                             .show_doc = "Show printing of object's derived type based on vtable info.",
                             .show_format = "Printing of object's derived type based on vtable info is %s.\n"});
}

} // namespace kiv
