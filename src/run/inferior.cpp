// The list of inferiors, and the coming and going of their processes.
#include "run/inferior.h"

#include "common/errors.h"
#include "common/observers.h"
#include "run/internal.h"
#include "target/target.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

// Never destroyed: at exit, what the records refer to may be gone already.
std::list<inferior>& inferior_list = *new std::list<inferior>;
bool print_inferior_events = true;

namespace {

// Goes up with each record added and is not lowered when one is deleted: after 1 and 2, deleting 2
// makes the next one 3.
int highest_inferior_number = 0;
inferior* the_current_inferior = nullptr;

// Searches from the front, so the newest of several matches wins; null when there is none. The
// pointer stays good while the record is listed, since list nodes do not move.
inferior* find_inferior(auto test)
{
    const auto found = std::ranges::find_if(inferior_list, test);
    return found == inferior_list.end() ? nullptr : &*found;
}

void bind_to_space(inferior* inf, program_space* pspace)
{
    inf->pspace = pspace;
    inf->aspace = pspace->aspace;
}

// Matches threads by the record's pid, so it has to run before that pid is cleared.
void delete_threads_of(const inferior* inf, bool silent)
{
    iterate_over_threads([&](thread_record* thread) {
        if (thread->ptid.pid == inf->pid)
            (silent ? delete_thread_silent : delete_thread)(thread->ptid);
        return false;
    });
}

// Accepts null, so callers can pass on the result of a search unchecked. The threads go first,
// because disown_process sets the pid to 0 and they could no longer be matched.
void exit_inferior_common(inferior* inf, bool silent)
{
    if (!inf)
        return;
    delete_threads_of(inf, silent);
    disown_process(inf);
}

void announce(int pid, std::string_view fate)
{
    if (print_inferior_events)
        unfiltered_printf("[Inferior %d %s]\n", pid, fate);
}

} // namespace

void initialize_inferiors(bool announce)
{
    the_current_inferior = announce ? add_inferior(0) : add_inferior_silent(0);
    bind_to_space(the_current_inferior, current_program_space);
    register_inferior_commands();
}

inferior* current_inferior()
{
    return the_current_inferior;
}

// Moves this pointer only: the current program space and thread stay as they were, and a caller
// that needs them to agree switches them itself.
void set_current_inferior(inferior* inf)
{
    KIV_ASSERT(inf != nullptr);
    the_current_inferior = inf;
}

inferior* add_inferior_silent(int pid)
{
    inferior* inf = &inferior_list.emplace_front();
    inf->number = ++highest_inferior_number;
    environment_init_from_host(inf->environment);
    // The observers see a numbered record that has no process or program space yet; its pid, if
    // any, is set in the step after this.
    observer_notify_inferior_added(inf);
    if (pid != 0)
        inferior_appeared(inf, pid);
    return inf;
}

inferior* add_inferior(int pid)
{
    inferior* inf = add_inferior_silent(pid);
    if (print_inferior_events)
        unfiltered_printf("[New inferior %d]\n", pid);
    return inf;
}

inferior* add_inferior_with_spaces()
{
    program_space* pspace = add_program_space(maybe_new_address_space());
    inferior* inf = add_inferior(0);
    bind_to_space(inf, pspace);
    return inf;
}

void inferior_appeared(inferior* inf, int pid)
{
    inf->pid = pid;
    observer_notify_inferior_appeared(inf);
}

void disown_process(inferior* inf)
{
    // Told first, while the record still holds the pid and the vfork link that are cleared below.
    observer_notify_inferior_exit(inf);
    discard_inferior_continuations(inf);
    inf->pid = 0;
    inf->pid_is_made_up = false;
    inf->detaching = false;
    inf->exit_code.reset();
    // The link is cut at both ends, or the parent would go on pointing to a child that has let go
    // of the process.
    if (inferior* parent = std::exchange(inf->vfork_parent, nullptr))
        parent->vfork_child = nullptr;
}

void exit_inferior(int pid)
{
    exit_inferior_common(find_inferior_pid(pid), false);
    // Takes the pid from the argument, as the record's own is 0 by now.
    announce(pid, "exited");
}

void exit_inferior_silent(int pid)
{
    exit_inferior_common(find_inferior_pid(pid), true);
}

void exit_inferior_num_silent(int number)
{
    exit_inferior_common(find_inferior_id(number), true);
}

void detach_inferior(int pid)
{
    exit_inferior_common(find_inferior_pid(pid), true);
    announce(pid, "detached");
}

void discard_all_inferiors()
{
    for (inferior& inf : inferior_list)
        if (inf.pid != 0)
            exit_inferior_common(&inf, true);
}

void delete_inferior_common(inferior* inf, bool silent)
{
    // Compares addresses without reading through the pointer, so null, or a record no longer
    // listed, ends in the quiet return below.
    const auto place = std::ranges::find(inferior_list, inf, [](inferior& listed) { return &listed; });
    if (place == inferior_list.end())
        return;
    delete_threads_of(inf, silent);
    discard_inferior_continuations(inf);
    if (inf->vfork_parent)
        inf->vfork_parent->vfork_child = nullptr;
    if (inf->vfork_child)
        inf->vfork_child->vfork_parent = nullptr;

    // The observers see the record whole, but no longer listed.
    std::list<inferior> removed;
    // Splicing moves the node without copying it, so the pointer holds for the observers; the
    // record is destroyed when this function returns, and callers must not use it afterwards.
    removed.splice(removed.end(), inferior_list, place);
    observer_notify_inferior_removed(inf);
}

void delete_inferior(int pid)
{
    delete_inferior_common(find_inferior_pid(pid), false);
    announce(pid, "exited");
}

void delete_inferior_silent(int pid)
{
    delete_inferior_common(find_inferior_pid(pid), true);
}

void init_inferior_list()
{
    // Cleared before the list, whose records include the one it points to.
    the_current_inferior = nullptr;
    inferior_list.clear();
    highest_inferior_number = 0;
}

void prune_inferiors()
{
    iterate_over_inferiors([](inferior* inf) {
        if (inf->removable && inf->pid == 0 && inf != current_inferior())
            delete_inferior_common(inf, true);
        return false;
    });
    // Comes last, when the deleted records no longer refer to their spaces.
    prune_program_spaces();
}

inferior* find_inferior_id(longest number)
{
    return find_inferior([number](const inferior& inf) { return inf.number == number; });
}

bool valid_inferior_id(int number)
{
    return find_inferior_id(number) != nullptr;
}

// While a process passes from one record to another, both can hold its pid for a moment; the newer
// one is found. A pid of 0 is refused, since it would match any record without a process.
inferior* find_inferior_pid(int pid)
{
    KIV_ASSERT(pid != 0);
    return find_inferior([pid](const inferior& inf) { return inf.pid == pid; });
}

inferior* find_inferior_for_program_space(const program_space* pspace)
{
    return find_inferior([pspace](const inferior& inf) { return inf.pspace == pspace; });
}

int inferior_number_of_pid(int pid)
{
    // Screens out 0, which the search would assert on. As numbering starts at 1, a result of 0 can
    // only mean none.
    const inferior* inf = pid != 0 ? find_inferior_pid(pid) : nullptr;
    return inf ? inf->number : 0;
}

int pid_of_inferior_number(int number)
{
    const inferior* inf = find_inferior_id(number);
    // A result of 0 means that the inferior exists but has no process, unlike -1.
    return inf ? inf->pid : -1;
}

bool in_inferior_list(int pid)
{
    return inferior_number_of_pid(pid) != 0;
}

int number_of_inferiors()
{
    return inferior_list.size();
}

bool have_inferiors()
{
    return find_inferior([](const inferior& inf) { return inf.pid != 0; });
}

bool have_live_inferiors()
{
    return find_inferior([](const inferior& inf) {
        // One thread answers for its whole process; a process without a listed thread does not
        // count as live.
        const thread_record* thread = inf.pid != 0 ? any_thread_of_process(inf.pid) : nullptr;
        return thread && target_has_execution_1(thread->ptid);
    });
}

inferior* iterate_over_inferiors(function_ref<bool(inferior*)> callback)
{
    // Steps on before the call, so the callback may delete the record it is given, but not the one
    // after it, where the iterator already stands.
    for (auto next = inferior_list.begin(); next != inferior_list.end();)
        if (inferior* inf = &*next++; callback(inf))
            return inf;
    return nullptr;
}

} // namespace kiv
