// C++ using directives and declarations, namespace aliases, and Fortran's "use".
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/scopes.h"
#include "lang/cxx/lookup.h"
#include "utility/text.h"

namespace kiv {
namespace {

die_record* imported_die(const die_record* die)
{
    if (const attribute* import = die_find_attribute(die, DW_AT_import))
        return follow_die_sig(die, *import);
    complaint("Tag '%s' has no DW_AT_import", printable_tag(die->tag));
    return nullptr;
}

// Fortran's "use module, new => old" imports `old` under its new name only. Returns the old names.
std::vector<std::string_view> read_renamed_imports(const die_record* die, unit_expansion& expansion)
{
    std::vector<std::string_view> excluded;
    for (die_record* child : die->children()) {
        if (child->tag != DW_TAG_imported_declaration) {
            complaint("child DW_TAG_imported_declaration expected - DIE at 0x%x [in module %s]", child->offset,
                      die->unit->module());
        } else if (const die_record* imported = imported_die(child)) {
            if (const char* name = die_name(imported)) {
                excluded.push_back(name);
                expand_die(child, expansion);
            } else {
                complaint("child DW_TAG_imported_declaration has unknown imported name - DIE at 0x%x [in module %s]",
                          child->offset, die->unit->module());
            }
        }
    }
    return excluded;
}

} // namespace

void read_using_directive(die_record* die, unit_expansion& expansion)
{
    expansion.builder.has_namespace_info = true;
    const bool may_rename = die->tag == DW_TAG_imported_module && die->unit->is(language_number::fortran);
    if (die->child && !may_rename)
        complaint("Tag '%s' has unexpected children", printable_tag(die->tag));

    const die_record* imported = imported_die(die);
    const char* name = imported ? die_name(imported) : nullptr;
    if (!name) // it is an anonymous namespace, which has its directive already
        return;

    std::string source(die_scope_prefix(imported));
    std::string_view declaration;
    if (imported->tag == DW_TAG_namespace || imported->tag == DW_TAG_module)
        source.append(source.empty() ? "" : "::").append(name);
    else
        declaration = name;

    const std::vector<std::string_view> excluded =
        may_rename ? read_renamed_imports(die, expansion) : std::vector<std::string_view>();
    cp_add_using_directive(die_scope_prefix(die), source, text_or_empty(die_name(die)), declaration, excluded,
                           die->unit->dwarf.pool());
}

} // namespace kiv
