// Making, cloning and pruning program spaces and their address spaces, switching between them, and "maintenance info
// program-spaces".
#include "run/program_space.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/internal.h"
#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "run/thread.h"
#include "symtab/objfile.h"
#include "symtab/shared_library.h"
#include "symtab/symbol_file.h"
#include "target/exec.h"
#include "target/target.h"
#include "ui/ui_out.h"

namespace kiv {

namespace {

// Raised before use, so the first space is number 1. It is never lowered, and the number of a
// pruned space is not given out again.
int highest_program_space_number = 0;
// Unlike the counter above, this one starts again when update_address_spaces renumbers everything.
int highest_address_space_number = 0;

// The other modules clean up the current space only.
void release_program_space(program_space* pspace)
{
    // The scope guard below returns to the space that was current on entry. If that were this one,
    // the caller would erase the space the debugger stands in.
    KIV_ASSERT(pspace != current_program_space);
    const scoped_restore_current_program_space keep_program_space;
    set_current_program_space(pspace);
    forget_program_space_breakpoints(pspace);
    no_shared_libraries();
    exec_close();
    free_all_objfiles();
    // Setting the breakpoints again as the object files went may have given them locations here once more.
    forget_program_space_breakpoints(pspace);
    pspace->module_data.clear();
}

void print_program_space_row(ui_out& out, const program_space& pspace)
{
    const ui_out_tuple row(out);
    if (&pspace == current_program_space)
        out.field_string("current", "*");
    else
        out.field_skip("current");
    out.field_int("id", pspace.number);
    if (pspace.exec_file)
        out.field_string("exec", pspace.exec_file->filename);
    else
        out.field_skip("exec");
    // The first match takes the long lead-in and leaves ", " for the rest: inferiors 1 and 2 give
    // "Bound inferiors: ID 1 (...), ID 2 (...)". A space without inferiors prints nothing here.
    std::string_view lead_in = "\n\tBound inferiors: ";
    for (const inferior& inf : inferior_list)
        if (inf.pspace == &pspace)
            out.text(string_printf("%sID %d (%s)", std::exchange(lead_in, ", "), inf.number,
                                   target_pid_to_str(ptid_from_pid(inf.pid))));
    out.text("\n");
}

void maintenance_info_program_spaces_command(std::string_view args, bool)
{
    // Drops the unused spaces first, so that the table shows just the current one and those with
    // an inferior.
    prune_program_spaces();
    // The argument is an expression, so "1+1" asks for space 2.
    const longest requested = args.empty() ? 0 : parse_and_eval_long(args);
    std::vector<const program_space*> listed;
    for (const program_space& pspace : program_spaces)
        if (args.empty() || pspace.number == requested)
            listed.push_back(&pspace);
    // Can happen only with an argument, as pruning always leaves the current space. The rows are
    // collected beforehand because the table wants their number when it is opened.
    if (listed.empty())
        throw_formatted_error("program space ID %d not known.", requested);

    ui_out& out = *current_uiout;
    const ui_out_table table(out, 3, listed.size(), "pspaces");
    out.table_header(1, ui_align::left, "current", "");
    out.table_header(4, ui_align::left, "id", "Id");
    out.table_header(17, ui_align::left, "exec", "Executable");
    out.table_body();
    for (const program_space* pspace : listed)
        print_program_space_row(out, *pspace);
}

} // namespace

void initialize_progspace()
{
    add_cmd("program-spaces", command_class::internals, maintenance_info_program_spaces_command,
            "Info about currently known program spaces.", maintenanceinfolist);
    // Calls new_address_space directly: maybe_new_address_space may read the front of the list,
    // which is still empty at this point.
    current_program_space = add_program_space(new_address_space());
}

std::shared_ptr<address_space> new_address_space()
{
    return std::make_shared<address_space>(address_space{++highest_address_space_number});
}

std::shared_ptr<address_space> maybe_new_address_space()
{
    return kivarch_has_shared_address_space(target_kivarch) ? program_spaces.front().aspace : new_address_space();
}

void update_address_spaces()
{
    // All spaces are replaced below, so numbering starts over: three program spaces get 1, 2 and
    // 3, or all share number 1 if the architecture has one address space.
    highest_address_space_number = 0;
    const auto shared = kivarch_has_shared_address_space(target_kivarch) ? new_address_space() : nullptr;
    for (program_space& pspace : program_spaces)
        pspace.aspace = shared ? shared : new_address_space();
    // Each inferior holds its own pointer and would keep the old space alive, so it is renewed
    // after the program spaces have theirs.
    for (inferior& inf : inferior_list)
        inf.aspace = kivarch_has_global_solist(target_kivarch) ? maybe_new_address_space() : inf.pspace->aspace;
    registers_changed(); // the caches borrow the old spaces
}

// Puts the new space at the front and does not make it current; switching is left to the caller.
program_space* add_program_space(std::shared_ptr<address_space> aspace)
{
    program_space& pspace = program_spaces.emplace_front();
    pspace.number = ++highest_program_space_number;
    pspace.aspace = std::move(aspace);
    return &pspace;
}

int number_of_program_spaces()
{
    return program_spaces.size();
}

void clone_program_space(program_space* destination, program_space* source)
{
    const scoped_restore_current_program_space keep_program_space;
    // The two loaders below work on the current space, so the destination has to be current while
    // they run. The files are opened again by name and not shared with the source.
    set_current_program_space(destination);
    const ruk_reports_once reports; // the program's file is mostly its symbols' file too
    if (source->exec_file)
        exec_file_load(source->exec_file->filename, false);
    if (const objfile* symbols = symfile_objfile(source))
        symbol_file_add_main(symbols->name, false);
}

void prune_program_spaces()
{
    for (auto pspace = program_spaces.begin(); pspace != program_spaces.end();) {
        if (&*pspace == current_program_space || find_inferior_for_program_space(&*pspace)) {
            ++pspace;
        } else {
            // Released while still in the list, then erased. The iterator goes on from what erase
            // returns, since the old one is no longer valid.
            release_program_space(&*pspace);
            pspace = program_spaces.erase(pspace);
        }
    }
}

void set_current_program_space(program_space* pspace)
{
    // Returning early keeps the frame cache, which would otherwise be thrown away for nothing.
    if (pspace == current_program_space)
        return;
    KIV_ASSERT(pspace != nullptr);
    current_program_space = pspace;
    // The cached frames were worked out with the symbols of the space just left.
    reinit_frame_cache();
}

void switch_to_program_space_and_thread(program_space* pspace)
{
    const inferior* inf = find_inferior_for_program_space(pspace);
    const thread_record* thread = inf ? any_live_thread_of_process(inf->pid) : nullptr;
    switch_to_thread(thread ? thread->ptid : null_ptid);
    // Set explicitly and last, so that this space becomes current even if it has no inferior or no
    // live thread and null_ptid was selected above.
    set_current_program_space(pspace);
}

} // namespace kiv
