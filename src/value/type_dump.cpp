// The internal structure of a type, as "maintenance print type" shows it.

#include "value/type_dump.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/stack_guard.h"
#include "ui/output.h"
#include "utility/float_format.h"
#include "value/target_float.h"
#include "value/type.h"

#include <string>
#include <unordered_set>

namespace kiv {

namespace {

// The codes after these have no name in the dump.
constexpr const char* code_names[] = {"UNDEF",     "PTR",     "ARRAY",   "STRUCT",    "UNION",     "ENUM",  "FLAGS",
                                      "FUNC",      "INT",     "FLT",     "VOID",      "SET",       "RANGE", "STRING",
                                      "BITSTRING", "ERROR",   "METHOD",  "METHODPTR", "MEMBERPTR", "REF",   "CHAR",
                                      "BOOL",      "COMPLEX", "TYPEDEF", "NAMESPACE"};

struct named_flag {
    type_flag flag;
    const char* name;
};

#define NAMED(flag)                                                                                                    \
    named_flag                                                                                                         \
    {                                                                                                                  \
        flag, #flag                                                                                                    \
    }
constexpr named_flag instance_flag_names[] = {NAMED(TYPE_FLAG_CONST),           NAMED(TYPE_FLAG_VOLATILE),
                                              NAMED(TYPE_FLAG_CODE_SPACE),      NAMED(TYPE_FLAG_DATA_SPACE),
                                              NAMED(TYPE_FLAG_ADDRESS_CLASS_1), NAMED(TYPE_FLAG_ADDRESS_CLASS_2)};
constexpr named_flag core_flag_names[] = {
    NAMED(TYPE_FLAG_UNSIGNED), NAMED(TYPE_FLAG_NOSIGN),     NAMED(TYPE_FLAG_STUB),       NAMED(TYPE_FLAG_TARGET_STUB),
    NAMED(TYPE_FLAG_STATIC),   NAMED(TYPE_FLAG_PROTOTYPED), NAMED(TYPE_FLAG_INCOMPLETE), NAMED(TYPE_FLAG_VARARGS),
    NAMED(TYPE_FLAG_VECTOR),   NAMED(TYPE_FIXED_INSTANCE),  NAMED(TYPE_STUB_SUPPORTED),  NAMED(TYPE_NOTTEXT)};
#undef NAMED

std::string flag_names(const type* t, std::span<const named_flag> table)
{
    std::string names;
    for (const named_flag& row : table)
        if (t->has(row.flag))
            string_appendf(names, " %s", row.name);
    return names;
}

std::string text_and_address(const char* text)
{
    return string_printf("'%s' (%s)", text ? text : "<NULL>", host_address_string(text));
}

void print_bit_vector(int indent, const char* label, const field_bits& bits, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        string_appendf(digits, "%s%d", i % 8 == 0 ? " " : "", bits.test(i));
    filtered_printf_indented(indent, "%s (%d bits at *%s)%s\n", label, count, host_address_string(bits.bytes.data()),
                             digits);
}

void print_pointer(int indent, const char* label, const void* pointer)
{
    filtered_printf_indented(indent, "%s %s\n", label, host_address_string(pointer));
}

class type_dumper {
public:
    void dump(const type* t, int indent)
    {
        if (!t)
            return;
        check_quit();
        check_host_stack();
        if ((t->nfields() > 0 || !t->method_groups().empty()) && !seen_.insert(t).second) {
            filtered_printf_indented(indent, "type node %s <same as already seen type>\n", host_address_string(t));
            return;
        }
        dump_identity(t, indent);
        dump_link(indent, "target_type", t->target_type());
        print_pointer(indent, "pointer_type", t->pointer_type);
        print_pointer(indent, "reference_type", t->reference_type);
        print_pointer(indent, "type_chain", t->type_chain);
        filtered_printf_indented(indent, "instance_flags 0x%x%s\n", t->instance_flags,
                                 flag_names(t, instance_flag_names));
        filtered_printf_indented(indent, "flags%s\n", flag_names(t, core_flag_names));
        dump_fields(t, indent);
        dump_link(indent, "vptr_basetype", t->contents().vptr_basetype);
        filtered_printf_indented(indent, "vptr_fieldno %d\n", t->vptr_fieldno());
        dump_specific_part(t, indent);
    }

private:
    void dump_link(int indent, const char* label, const type* linked)
    {
        print_pointer(indent, label, linked);
        dump(linked, indent + 2);
    }

    static void dump_identity(const type* t, int indent)
    {
        print_pointer(indent, "type node", t);
        filtered_printf_indented(indent, "name %s\n", text_and_address(t->name()));
        filtered_printf_indented(indent, "tagname %s\n", text_and_address(t->tagname()));
        if (t->code() < std::size(code_names))
            filtered_printf_indented(indent, "code 0x%x (TYPE_CODE_%s)\n", t->code(), code_names[t->code()]);
        else
            filtered_printf_indented(indent, "code 0x%x (UNKNOWN TYPE CODE)\n", t->code());
        filtered_printf_indented(indent, "length %d\n", t->length);
        if (t->owning_objfile())
            print_pointer(indent, "objfile", t->owning_objfile());
        else
            print_pointer(indent, "kivarch", get_type_arch(t));
    }

    void dump_fields(const type* t, int indent)
    {
        filtered_printf_indented(indent, "nfields %d %s\n", t->nfields(), host_address_string(t->fields().data()));
        for (int i = 0; i < t->nfields(); ++i) {
            const field& member = t->fields()[i];
            if (t->code() == TYPE_CODE_ENUM)
                filtered_printf_indented(indent + 2, "[%d] enumval %d", i, member.enumval());
            else
                filtered_printf_indented(indent + 2, "[%d] bitpos %d bitsize %d", i, member.bitpos(), member.bitsize);
            filtered_printf(" type %s name %s\n", host_address_string(member.type), text_and_address(member.name));
            dump(member.type, indent + 4);
        }
        if (const range_bounds* range = t->bounds())
            filtered_printf_indented(indent, "low %d%s  high %d%s\n", range->low,
                                     range->low_undefined ? " (undefined)" : "", range->high,
                                     range->high_undefined ? " (undefined)" : "");
    }

    void dump_specific_part(const type* t, int indent)
    {
        switch (t->main_type->specific_kind) {
        case TYPE_SPECIFIC_NONE: break;
        case TYPE_SPECIFIC_CPLUS_STUFF: dump_class(t, indent); break;
        case TYPE_SPECIFIC_KELDA_STUFF:
            print_pointer(indent, "kelda_stuff", t->kelda_stuff());
            dump(t->kelda_stuff()->descriptive_type, indent + 2);
            break;
        case TYPE_SPECIFIC_FLOATFORMAT:
            if (const floatformat_pair* pair = t->float_formats())
                filtered_printf_indented(indent, "floatformat { %s, %s }\n", pair->big ? pair->big->name : "(null)",
                                         pair->little ? pair->little->name : "(null)");
            else
                filtered_printf_indented(indent, "floatformat (null)\n");
            break;
        case TYPE_SPECIFIC_FUNC:
            filtered_printf_indented(indent, "calling_convention %d\n", t->func_info()->calling_convention);
            break;
        }
    }

    void dump_class(const type* t, int indent)
    {
        const cplus_struct& extra = t->cplus_stuff();
        print_pointer(indent, "cplus_stuff", &extra);
        filtered_printf_indented(indent, "n_baseclasses %d\n", extra.n_baseclasses);
        filtered_printf_indented(indent, "nfn_fields %d\n", extra.fn_fieldlists.size());
        if (extra.n_baseclasses > 0)
            print_bit_vector(indent, "virtual_field_bits", extra.virtual_field_bits, extra.n_baseclasses);
        if (!extra.private_field_bits.bytes.empty())
            print_bit_vector(indent, "private_field_bits", extra.private_field_bits, t->nfields());
        if (!extra.protected_field_bits.bytes.empty())
            print_bit_vector(indent, "protected_field_bits", extra.protected_field_bits, t->nfields());
        if (extra.fn_fieldlists.empty())
            return;

        print_pointer(indent, "fn_fieldlists", extra.fn_fieldlists.data());
        for (std::size_t i = 0; i < extra.fn_fieldlists.size(); ++i) {
            const fn_fieldlist& group = extra.fn_fieldlists[i];
            filtered_printf_indented(indent + 2, "[%d] name %s length %d\n", i, text_and_address(group.name),
                                     group.overloads.size());
            for (std::size_t j = 0; j < group.overloads.size(); ++j)
                dump_method(group.overloads[j], j, indent);
        }
    }

    void dump_method(const fn_field& method, std::size_t index, int class_indent)
    {
        filtered_printf_indented(class_indent + 4, "[%d] physname %s\n", index, text_and_address(method.physname));
        int indent = class_indent + 8;
        dump_link(indent, "type", method.type);
        print_pointer(indent, "args", method.type->fields().data());
        for (const field& parameter : method.type->fields())
            dump(parameter.type, class_indent + 2);
        print_pointer(indent, "fcontext", method.fcontext);
        filtered_printf_indented(indent, "is_const %d\n", method.is_const);
        filtered_printf_indented(indent, "is_volatile %d\n", method.is_volatile);
        filtered_printf_indented(indent, "is_private %d\n", method.is_private);
        filtered_printf_indented(indent, "is_protected %d\n", method.is_protected);
        filtered_printf_indented(indent, "is_stub %d\n", method.is_stub);
        filtered_printf_indented(indent, "voffset %u\n", method.vtable_index());
    }

    std::unordered_set<const type*> seen_;
};

} // namespace

void recursive_dump_type(type* t, int indent)
{
    type_dumper().dump(t, indent);
}

} // namespace kiv
