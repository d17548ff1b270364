// Printing DIEs, for error reports and for debugging the reader.
#include "dwarf/die.h"

#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/unit.h"
#include "ui/output.h"
#include "utility/text.h"

namespace kiv {
namespace {

// The first test that holds decides the wording, so their order matters: a DW_FORM_ref_addr is
// shown as an address before is_reference() is asked, and what passes every test is printed as a
// flag.
std::string attribute_value_text(const attribute& shown)
{
    if (shown.is_address() || shown.form == DW_FORM_ref_addr)
        return "ref address: " + hex_string_64(shown.number());
    // Adjusted means that the reader has already added the unit's offset: 0x2d in a unit at 0x100
    // prints as 0x12d.
    if (shown.is_reference())
        return string_printf("constant ref: 0x%lx (adjusted)", shown.number());
    // Only DW_FORM_sdata is shown as signed; a DW_FORM_data1 of 0xff prints as 255.
    if (shown.is_constant())
        return "constant: " + (shown.form == DW_FORM_sdata ? signed_decimal_string(shown.constant_or(0))
                                                           : unsigned_decimal_string(shown.number()));
    if (shown.form == DW_FORM_exprloc)
        return string_printf("expression: size %u", shown.block().size());
    if (shown.is_block())
        return string_printf("block: size %d", shown.block().size());
    if (shown.is_string())
        return string_printf("string: \"%s\" (%s canonicalized)", text_or_empty(shown.string()),
                             shown.canonical_string ? "is" : "not");
    // The type unit is null when the signature was not among the known ones.
    if (shown.is_signature())
        return shown.type_unit() ? string_printf("signatured type, offset: 0x%x", shown.type_unit()->offset)
                                 : "signatured type, offset: unknown";
    if (shown.form == DW_FORM_sec_offset)
        return "section offset: " + unsigned_decimal_string(shown.number());
    return shown.number() ? "flag: TRUE" : "flag: FALSE";
}

void dump_die_1(ui_file& stream, int level, int max_level, const die_record* die)
{
    const int indent = 4 * level;
    print_die_summary(stream, indent, die);
    if (!die->child)
        return;

    // Levels count from 0, so a limit of 2 prints the top DIE and its children, and the children
    // say that theirs are left out.
    const bool shows_children = level + 1 < max_level;
    unfiltered_fprintf(stream, "%s  Children:%s\n", spaces_string(indent),
                       shows_children ? "" : " [not printed, max nesting level reached]");
    if (shows_children)
        for (const die_record* child : die->children())
            dump_die_1(stream, level + 1, max_level, child);
}

} // namespace

void print_die_summary(ui_file& stream, int indent, const die_record* die)
{
    const std::string margin = spaces_string(indent);
    unfiltered_fprintf(stream, "%sDie: %s (abbrev %d, offset 0x%x)\n", margin, printable_tag(die->tag),
                       die->abbreviation_number, die->offset);
    // The top DIE of a unit has no parent.
    if (die->parent)
        unfiltered_fprintf(stream, "%s  parent at offset: 0x%x\n", margin, die->parent->offset);
    unfiltered_fprintf(stream, "%s  has children: %s\n", margin, die->child ? "TRUE" : "FALSE");
    unfiltered_fprintf(stream, "%s  attributes:\n", margin);
    // Only the DIE's own attributes, not those of its specification or abstract origin.
    for (const attribute& shown : die->attributes)
        unfiltered_fprintf(stream, "%s    %s (%s) %s\n", margin, printable_attribute(shown.name),
                           printable_form(shown.form), attribute_value_text(shown));
}

void dump_die_tree(const die_record* die, int max_level)
{
    // dump_die_1() prints its DIE before it looks at the limit, so a limit of 0 has to be caught
    // here.
    if (max_level > 0)
        dump_die_1(*std_log_stream, 0, max_level, die);
}

} // namespace kiv
