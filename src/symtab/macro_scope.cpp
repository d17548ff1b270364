// From a source position to its place in a macro table, and the table of the user's own macros.
#include "symtab/macro_scope.h"

#include "cli/complaints.h"
#include "frame/frame.h"
#include "symtab/byte_cache.h"
#include "symtab/source_listing.h"
#include "symtab/symtab.h"

namespace kiv {

namespace {

struct user_macro_table {
    user_macro_table()
    {
        macros.allow_redefinitions = true;
        macro_set_main(&macros, "<user-defined>");
    }

    bcache texts;
    macro_set macros{texts};
};

} // namespace

std::optional<macro_position> position_for_sal(const sal_record& sal)
{
    if (!sal.symtab || !sal.symtab->macro_table || !sal.symtab->macro_table->main_source)
        return std::nullopt;
    macro_file_node* main = macro_main(sal.symtab->macro_table);
    if (macro_file_node* file = macro_find_file(main, sal.symtab->filename))
        return macro_position{file, sal.line};

    // A "#line" directive puts a file into the line table that was never included.
    complaint("symtab found for `%s', but that file\nis not covered in the compilation unit's macro information",
              sal.symtab->filename);
    return macro_position{main, -1};
}

macro_position user_macro_position()
{
    static user_macro_table user_macros;
    return {macro_main(&user_macros.macros), -1};
}

macro_position default_macro_position()
{
    frame_record* frame = get_selected_frame_if_any();
    std::optional<core_addr> pc = frame ? get_frame_pc_if_available(frame) : std::nullopt;
    return position_for_sal(pc ? find_pc_line(*pc, false) : current_source_sal()).value_or(user_macro_position());
}

std::optional<macro_def> lookup_user_then_scope(std::string_view name, macro_position scope)
{
    std::optional<macro_def> definition = macro_find_def(user_macro_position(), name);
    return definition ? definition : macro_find_def(scope, name);
}

} // namespace kiv
