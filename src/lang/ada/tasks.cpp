// The tasks of an Ada program: the runtime's registry of task control blocks, read from the program's memory, and the
// commands that list them and switch between them.
#include "lang/ada/tasks.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/number_format.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/observers.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "lang/ada/names.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/symbol.h"
#include "target/memory.h"
#include "target/target.h"
#include "target/target_vector.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/builtin_types.h"
#include "value/arrays.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <set>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Keeps, for each inferior, a list of tasks read from the run-time's registry in program memory,
// and numbers them by their place in it, from 1. refreshed_tasks is the way in: it finds the
// registry once, reads it when the list is marked stale, and add_task decodes each control block
// with a field layout kept per program space. The commands and most exported queries go through
// it, while the lookups by thread or by address search the list as last read. A stop marks the
// current inferior's list stale; a new object file also discards the registry's location and the
// layouts.
constexpr int terminated_state = 2;
constexpr int entry_caller_sleep = 5;

// The brief text goes in the table's State column, the full one in the description of a single
// task.
struct task_state_text {
    const char* brief;
    const char* full;
};

// Indexed by the state number read from the control block, so the order matters and the empty rows
// must stay. "Terminated" is row 2 and "Waiting on entry call" row 5, matching the two constants
// above.
constexpr task_state_text task_states[] = {
    {"Unactivated", "Unactivated"},
    {"Runnable", "Runnable"},
    {"Terminated", "Terminated"},
    {"Child Activation Wait", "Waiting for child activation"},
    {"Accept or Select Term", "Blocked in accept or select with terminate"},
    {"Waiting on entry call", "Waiting on entry call"},
    {"Async Select Wait", "Asynchronous Selective Wait"},
    {"Delay Sleep", "Delay Sleep"},
    {"Child Termination Wait", "Waiting for children termination"},
    {"Wait Child in Term Alt", "Waiting for children in terminate alternative"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"Asynchronous Hold", "Asynchronous Hold"},
    {"", ""},
    {"Activating", "Activating"},
    {"Selective Wait", "Blocked in selective wait statement"},
};

// A state outside the table has no text.
const task_state_text& state_text(int state)
{
    static constexpr task_state_text none{"", ""};
    // The state comes from program memory and may be any number, so it is checked against both
    // ends before it is used as an index.
    if (state < 0 || state >= static_cast<int>(std::size(task_states)))
        return none;
    return task_states[state];
}

// "unknown" means not searched for yet, while "not_found" records a search that failed, so the
// symbols are not looked up again at each refresh.
enum class registry_kind { unknown, not_found, array, list };

// Everything remembered about one inferior's tasks. The kind, address, element type and length say
// where the registry is and outlive a refresh; the tasks are valid only while list_valid is set.
struct tasks_inferior_data {
    registry_kind kind = registry_kind::unknown;
    // The address of the run-time's variable itself: the table's first slot, or the pointer to the
    // list's first task. It is not the address of a task.
    core_addr registry_address = 0;
    // The pointer type of a slot, or of the list head; its length is the distance between slots.
    type* element_type = nullptr;
    int length = 0;
    bool list_valid = false;
    // The order gives the task numbers: the element at index 0 is task 1.
    std::vector<ada_task_info> tasks;
};

// The runtime's record types and the components read from them.
struct atcb_layout {
    // Set only by a complete run of learn_runtime_types. Clearing it is enough to have the types
    // looked up again.
    bool initialized = false;
    type* atcb = nullptr;
    type* common = nullptr;
    type* low_level = nullptr;
    type* call = nullptr;
    // This and the indices below are positions in the record types above; a negative one means
    // that the run-time's record lacks the component.
    int common_field = -1;
    int entry_calls = -1;
    int nesting_level = -1;
    int state = -1;
    int parent = -1;
    int priority = -1;
    int image = -1;
    int image_length = -1;
    int activation_link = -1;
    int call_field = -1;
    int low_level_field = -1;
    int thread = -1;
    int lwp = -1;
    int self = -1;
};

// Tasks belong to an inferior, but the record layout depends on the loaded symbols, so it is kept
// per program space.
const data_key<inferior, tasks_inferior_data> inferior_tasks_key;
const data_key<program_space, atcb_layout> layout_key;

// Creates an empty entry on first use, so callers never have to deal with a missing one; its kind
// starts as unknown and its list as stale.
tasks_inferior_data& tasks_of(inferior* inf)
{
    if (tasks_inferior_data* data = inferior_tasks_key.get(inf))
        return *data;
    return inferior_tasks_key.emplace(inf);
}

atcb_layout& layout_of(program_space* space)
{
    if (atcb_layout* layout = layout_key.get(space))
        return *layout;
    return layout_key.emplace(space);
}

type* runtime_type(std::string_view name)
{
    // The encoded name is looked up as a C name, in both domains. Only a type symbol counts, so a
    // variable that happens to have the name is passed over.
    for (symbol_domain domain : {VAR_DOMAIN, STRUCT_DOMAIN})
        if (symbol* found = lookup_symbol_in_language(name, nullptr, domain, language_number::c).sym)
            if (found->aclass == LOC_TYPEDEF)
                return found->type;
    return nullptr;
}

// Finds the four record types and the positions of the components that add_task needs, and throws
// when a type is missing. The caller's layout changes only on success.
void learn_runtime_types(atcb_layout& layout)
{
    // The name with the "___XVE" suffix is preferred; the plain one is tried only when that is
    // absent.
    type* atcb = runtime_type("system__tasking__ada_task_control_block___XVE");
    if (!atcb)
        atcb = runtime_type("system__tasking__ada_task_control_block");
    if (!atcb)
        throw_formatted_error("Cannot find Ada_Task_Control_Block type. Aborting");
    type* common = runtime_type("system__tasking__common_atcb");
    if (!common)
        throw_formatted_error("Cannot find Common_ATCB type. Aborting");
    type* low_level = runtime_type("system__task_primitives__private_data");
    if (!low_level)
        throw_formatted_error("Cannot find Private_Data type. Aborting");
    type* call = runtime_type("system__tasking__entry_call_record");
    if (!call)
        throw_formatted_error("Cannot find Entry_Call_Record type. Aborting");

    // Filled in a local copy, so an error part way leaves the caller's layout uninitialized and
    // the next use starts over.
    atcb_layout learned;
    learned.atcb = check_typedef(atcb);
    learned.common = check_typedef(common);
    learned.low_level = check_typedef(low_level);
    learned.call = check_typedef(call);
    // The last argument tells whether the component may be absent. Those looked up with true are
    // tested before use; those with false are used without a test, so a new optional component
    // needs both the true and a test.
    learned.common_field = ada_get_field_index(learned.atcb, "common", false);
    learned.entry_calls = ada_get_field_index(learned.atcb, "entry_calls", true);
    learned.nesting_level = ada_get_field_index(learned.atcb, "atc_nesting_level", true);
    learned.state = ada_get_field_index(learned.common, "state", false);
    learned.parent = ada_get_field_index(learned.common, "parent", true);
    learned.priority = ada_get_field_index(learned.common, "base_priority", false);
    learned.image = ada_get_field_index(learned.common, "task_image", true);
    learned.image_length = ada_get_field_index(learned.common, "task_image_len", true);
    learned.activation_link = ada_get_field_index(learned.common, "activation_link", true);
    learned.call_field = ada_get_field_index(learned.common, "call", true);
    learned.low_level_field = ada_get_field_index(learned.common, "ll", false);
    learned.thread = ada_get_field_index(learned.low_level, "thread", false);
    learned.lwp = ada_get_field_index(learned.low_level, "lwp", true);
    // The thread library's identifier goes by either of two names; "thread_id" is tried when there
    // is no "lwp".
    if (learned.lwp < 0)
        learned.lwp = ada_get_field_index(learned.low_level, "thread_id", true);
    learned.self = ada_get_field_index(learned.call, "self", false);
    learned.initialized = true;
    layout = learned;
}

// INDEX must be a real position, so callers test optional ones first. Typedefs are stripped
// because the component is taken from the record type itself.
value* field_of(value* record, int index)
{
    return value_primitive_field(record, 0, index, check_typedef(value_type(record)));
}

// Tries three sources in turn, according to what the layout has: a text buffer with a separate
// length, a pointer to an unconstrained string, and the symbol at the control block's address.
std::string task_name(const atcb_layout& layout, value* common, core_addr task_id)
{
    constexpr std::size_t longest_name = 256;
    if (layout.image_length >= 0 && layout.image >= 0) {
        const longest length = value_as_long(field_of(common, layout.image_length));
        value* image = field_of(common, layout.image);
        const std::span<const byte> bytes = value_contents(image);
        // A negative length is raised to 0 before the cast, which would otherwise make it huge.
        // The result is also held to 256 and to the buffer: a length of 40 with an image of 32
        // bytes gives 32 characters.
        const std::size_t count = std::min({static_cast<std::size_t>(std::max<longest>(length, 0)), longest_name,
                                            bytes.size()});
        return std::string(reinterpret_cast<const char*>(bytes.data()), count);
    }
    if (layout.image >= 0) {
        value* image = field_of(common, layout.image);
        type* fat = check_typedef(value_type(image));
        // An unconstrained string is a record of two pointers, one to the characters and one to a
        // record with the bounds. Anything of another shape is refused here rather than misread.
        const int data_index = ada_get_field_index(fat, "P_ARRAY", true);
        const int bounds_index = ada_get_field_index(fat, "P_BOUNDS", true);
        if (data_index < 0 || bounds_index < 0)
            throw_formatted_error("Unknown task name format. Aborting");
        value* bounds_pointer = field_of(image, bounds_index);
        type* bounds_type = check_typedef(check_typedef(value_type(bounds_pointer))->target_type());
        if (!bounds_type->is_struct_or_union())
            throw_formatted_error("Unknown task name format. Aborting");
        value* bounds = value_ind(bounds_pointer);
        // The upper bound alone serves as the length, as suits a string indexed from 1: a bound of
        // 6 reads 6 characters, and 0 or less reads none.
        const longest upper = value_as_long(field_of(bounds, ada_get_field_index(bounds_type, "UB0", false)));
        const std::size_t count = std::min(static_cast<std::size_t>(std::max<longest>(upper, 0)), longest_name);
        std::string name(count, '\0');
        read_memory(value_as_address(field_of(image, data_index)),
                    std::span<byte>(reinterpret_cast<byte*>(name.data()), count));
        return name;
    }
    // The task's name is that of the variable that holds its control block, after the last "__".
    if (const minimal_symbol* holder = lookup_minimal_symbol_by_pc(task_id)) {
        // For a symbol "pack__worker" the last "__" is at 4, so 6 characters are dropped and
        // "worker" is left. A name without "__" is kept whole.
        std::string name = holder->name;
        if (const std::size_t separator = name.rfind("__"); separator != std::string::npos)
            name.erase(0, separator + 2);
        return name.substr(0, longest_name);
    }
    // Reached when the record has no image and no symbol covers the control block.
    return "Ravenscar task";
}

// A name is a C string in the run-time: an image that is said to be longer than its text ends at the first NUL.
std::string read_task_name(const atcb_layout& layout, value* common, core_addr task_id)
{
    std::string name = task_name(layout, common, task_id);
    if (const std::size_t end = name.find('\0'); end != std::string::npos)
        name.resize(end);
    return name;
}

// Decodes the control block at TASK_ID and appends it to the list. The push comes last, so a read
// that throws adds no half-filled task. TASK_ID must not be null.
void add_task(tasks_inferior_data& data, core_addr task_id)
{
    atcb_layout& layout = layout_of(current_program_space);
    if (!layout.initialized)
        learn_runtime_types(layout);

    value* atcb = value_at(layout.atcb, task_id);
    value* common = field_of(atcb, layout.common_field);
    ada_task_info task;
    task.task_id = task_id;
    task.name = read_task_name(layout, common, task_id);
    task.state = static_cast<int>(value_as_long(field_of(common, layout.state)));
    task.priority = static_cast<int>(value_as_long(field_of(common, layout.priority)));
    if (layout.parent >= 0)
        task.parent = value_as_address(field_of(common, layout.parent));
    // A task's outgoing entry calls are in an array indexed by its nesting level; the call at the
    // current level names the task being called.
    if (layout.entry_calls > 0 && layout.nesting_level > 0) {
        value* calls = field_of(atcb, layout.entry_calls);
        const longest level = value_as_long(field_of(atcb, layout.nesting_level));
        type* calls_type = check_typedef(value_type(calls));
        if (calls_type->code() == TYPE_CODE_ARRAY) {
            const std::optional<discrete_bounds> bounds = get_discrete_bounds(calls_type->index_type());
            // The level is read from memory, so it must lie within the array's bounds before it is
            // used as a subscript. With bounds 1 to 20, a level of 0 leaves the called task unset.
            if (bounds && level >= bounds->low && level <= bounds->high) {
                value* call = value_subscript(calls, level);
                const int called = ada_get_field_index(check_typedef(value_type(call)), "called_task", true);
                if (called >= 0)
                    task.called_task = value_as_address(field_of(call, called));
            }
        }
    }
    // This pointer is set while the task is serving a call. The record it leads to names the
    // caller in "self"; null means there is no caller to report.
    if (layout.call_field >= 0) {
        const core_addr call = value_as_address(field_of(common, layout.call_field));
        if (call != 0)
            task.caller_task = value_as_address(field_of(value_at(layout.call, call), layout.self));
    }
    // A terminated task, or one in a core file, gets no thread identity. The commands compare with
    // null_ptid to recognize such tasks.
    if (target_has_execution_current_thread() && task.state != terminated_state) {
        value* low_level = field_of(common, layout.low_level_field);
        // Not every run-time records an lwp; 0 is passed on then, and the target turns the pair
        // into its own thread identity.
        const longest lwp = layout.lwp >= 0 ? value_as_long(field_of(low_level, layout.lwp)) : 0;
        const longest thread = value_as_long(field_of(low_level, layout.thread));
        task.thread = current_target.to_ada_task_thread_ptid(static_cast<int>(lwp), static_cast<int>(thread));
    }
    data.tasks.push_back(std::move(task));
}

// Looks for the table of known tasks first and for the linked list only when there is no table.
// Minimal symbols give the address, so debug information is needed only to refine the slot type
// and the length.
void probe_registry(tasks_inferior_data& data)
{
    type* data_pointer = arch_builtin_types(get_current_arch()).builtin_data_pointer;
    if (const minimal_symbol* array = lookup_minimal_symbol("system__tasking__debug__known_tasks")) {
        data.kind = registry_kind::array;
        data.registry_address = array->address;
        // Defaults for a run-time without debug information for the table: plain data pointers and
        // 1000 slots.
        data.element_type = data_pointer;
        data.length = 1000;
        if (symbol* variable = lookup_symbol_in_language("system__tasking__debug__known_tasks", nullptr,
                                                         VAR_DOMAIN, language_number::c).sym) {
            type* array_type = check_typedef(variable->type);
            if (array_type->code() == TYPE_CODE_ARRAY
                && check_typedef(array_type->target_type())->code() == TYPE_CODE_PTR) {
                const std::optional<discrete_bounds> bounds = get_array_bounds(array_type);
                range_bounds* range = check_typedef(array_type->index_type())->bounds();
                // The declared length replaces the default only when both bounds are known: 0 to
                // 999 gives 999 - 0 + 1 = 1000 slots.
                if (bounds && range && !range->low_undefined && !range->high_undefined) {
                    data.element_type = array_type->target_type();
                    data.length = static_cast<int>(bounds->high - bounds->low + 1);
                }
            }
        }
        return;
    }
    if (const minimal_symbol* first = lookup_minimal_symbol("system__tasking__debug__first_task")) {
        data.kind = registry_kind::list;
        data.registry_address = first->address;
        data.element_type = data_pointer;
        data.length = 1;
        if (symbol* variable = lookup_symbol_in_language("system__tasking__debug__first_task", nullptr, VAR_DOMAIN,
                                                         language_number::c).sym)
            if (check_typedef(variable->type)->code() == TYPE_CODE_PTR)
                data.element_type = variable->type;
        return;
    }
    // Kept until forget_runtime resets it, so a program without the run-time is not searched at
    // every stop.
    data.kind = registry_kind::not_found;
}

// Appends every registered task to a list that the caller has emptied.
void read_registry(tasks_inferior_data& data)
{
    type* element = check_typedef(data.element_type);
    if (data.kind == registry_kind::array) {
        // The whole table is fetched with one read and then cut up: 1000 slots of 8 bytes take
        // 8000 bytes, and slot 3 starts at byte 24.
        std::vector<byte> bytes(static_cast<std::size_t>(data.length) * element->length);
        read_memory(data.registry_address, bytes);
        for (int i = 0; i < data.length; ++i) {
            const std::span<const byte> slot(bytes.data() + static_cast<std::size_t>(i) * element->length,
                                             element->length);
            // Empty slots are skipped and take no number: if only slots 0 and 2 are filled, their
            // tasks are 1 and 2.
            if (const core_addr task = extract_typed_address(slot, element))
                add_task(data, task);
        }
    } else if (data.kind == registry_kind::list) {
        // The layout is needed here before the first add_task, since without the activation link
        // the list cannot be followed.
        atcb_layout& layout = layout_of(current_program_space);
        if (!layout.initialized)
            learn_runtime_types(layout);
        if (layout.activation_link < 0)
            return;
        std::vector<byte> bytes(element->length);
        read_memory(data.registry_address, bytes);
        std::set<core_addr> seen;
        // Ends at a null link or at an address already visited, so a damaged list that loops back
        // cannot keep this running: A, B, A yields two tasks.
        for (core_addr task = extract_typed_address(bytes, element); task != 0 && seen.insert(task).second;) {
            add_task(data, task);
            value* common = field_of(value_at(layout.atcb, task), layout.common_field);
            task = value_as_address(field_of(common, layout.activation_link));
        }
    }
}

// The current inferior's task list, read again when it may have changed.
tasks_inferior_data& refreshed_tasks()
{
    // A stack is enough, so a core file can be inspected too; task_command makes its own stricter
    // check before switching.
    if (!target_has_stack())
        throw_formatted_error("Cannot inspect Ada tasks when program is not running");
    tasks_inferior_data& data = tasks_of(current_inferior());
    if (data.list_valid)
        return data;
    // Emptied before anything that may throw, so that a retry after a failed read does not append
    // to leftovers.
    data.tasks.clear();
    if (data.kind == registry_kind::unknown)
        probe_registry(data);
    if (data.kind != registry_kind::not_found)
        read_registry(data);
    // Set only after a complete read. If reading throws, the list stays stale and the next call
    // reads it again.
    data.list_valid = true;
    return data;
}

// Gives the 1-based number of a control block's address, or 0 when it is not in the list. A null
// address also gives 0, because null registry entries are never added.
int task_number_in(const tasks_inferior_data& data, core_addr task_id)
{
    for (std::size_t i = 0; i < data.tasks.size(); ++i)
        if (data.tasks[i].task_id == task_id)
            return static_cast<int>(i + 1);
    return 0;
}

void no_tasks_message(ui_out& uiout)
{
    uiout.message("Your application does not use any Ada tasks.\n");
}

[[noreturn]] void unknown_task(longest number)
{
    throw_formatted_error("Task ID %d not known.  Use the \"info tasks\" command to\n"
                          "see the IDs of currently known tasks",
                          static_cast<int>(number));
}

void print_task_table(ui_out& uiout, std::string_view argument, tasks_inferior_data& data)
{
    if (data.tasks.empty())
        return no_tasks_message(uiout);
    // The argument is an expression, so "1+1" means task 2. The value 0, which no task has, stands
    // for all of them.
    const longest wanted = argument.empty() ? 0 : parse_and_eval_long(argument);
    const bool mi = uiout.is_mi_like_p();
    // Brings the thread list up to date, as the extra thread-id column below needs the numbers of
    // the threads.
    if (mi)
        target_find_new_threads();
    const int count = static_cast<int>(data.tasks.size());
    // The row count is announced before the rows and has to agree with the loop's filter: with 5
    // tasks, 0 gives 5 rows, 3 gives one and 9 gives none.
    const int rows = wanted == 0 ? count : (wanted >= 1 && wanted <= count ? 1 : 0);
    // The column count must match the headers that follow, of which thread-id is added for MI
    // only.
    ui_out_table table(uiout, mi ? 8 : 7, rows, "tasks");
    uiout.table_header(1, ui_align::left, "current", "");
    uiout.table_header(3, ui_align::right, "id", "ID");
    uiout.table_header(9, ui_align::right, "task-id", "TID");
    if (mi)
        uiout.table_header(4, ui_align::right, "thread-id", "");
    uiout.table_header(4, ui_align::right, "parent-id", "P-ID");
    uiout.table_header(3, ui_align::right, "priority", "Pri");
    uiout.table_header(22, ui_align::left, "state", "State");
    uiout.table_header(1, ui_align::none, "name", "Name");
    uiout.table_body();

    for (int number = 1; number <= count; ++number) {
        if (wanted != 0 && wanted != number)
            continue;
        const ada_task_info& task = data.tasks[static_cast<std::size_t>(number - 1)];
        ui_out_tuple row(uiout, "");
        // The null test keeps tasks without a thread from being marked current when no thread is
        // selected.
        if (task.thread != null_ptid && task.thread == inferior_ptid)
            uiout.field_string("current", "*");
        else
            uiout.field_skip("current");
        uiout.field_int("id", number);
        uiout.field_string("task-id", string_printf("%9lx", static_cast<unsigned long>(task.task_id)));
        if (mi) {
            if (const int thread = thread_number_of_ptid(task.thread))
                uiout.field_int("thread-id", thread);
            else
                uiout.field_skip("thread-id");
        }
        if (const int parent = task_number_in(data, task.parent))
            uiout.field_int("parent-id", parent);
        else
            uiout.field_skip("parent-id");
        uiout.field_int("priority", task.priority);
        // Being in a rendezvous as the accepting side takes precedence over the state number. The
        // called task counts only in the entry-call state, since the array may hold a called task
        // at other times.
        if (task.caller_task)
            uiout.field_fmt("state", "Accepting RV with %-4d", task_number_in(data, task.caller_task));
        else if (task.state == entry_caller_sleep && task.called_task)
            uiout.field_fmt("state", "Waiting on RV with %-3d", task_number_in(data, task.called_task));
        else
            uiout.field_string("state", state_text(task.state).brief);
        uiout.field_fmt("name", "%s", task.name.empty() ? std::string("<no name>") : task.name);
        uiout.text("\n");
    }
}

void print_one_task(ui_out& uiout, std::string_view argument)
{
    // Evaluated before the list is fetched, so the list used is the one that is valid after the
    // evaluation.
    const longest number = parse_and_eval_long(argument);
    tasks_inferior_data& data = refreshed_tasks();
    if (data.tasks.empty())
        return no_tasks_message(uiout);
    if (number < 1 || number > static_cast<longest>(data.tasks.size()))
        unknown_task(number);
    const ada_task_info& task = data.tasks[static_cast<std::size_t>(number - 1)];
    uiout.message("Ada Task: %s\n", address_hex_string(task.task_id));
    if (task.name.empty())
        uiout.message("<no name>\n");
    else
        uiout.message("Name: %s\n", task.name);
    uiout.message("Thread: %#lx\n", static_cast<unsigned long>(task.thread.tid));
    uiout.message("LWP: %#lx\n", static_cast<unsigned long>(task.thread.lwp));
    if (const int parent = task_number_in(data, task.parent)) {
        uiout.message("Parent: %d", parent);
        const ada_task_info& parent_task = data.tasks[static_cast<std::size_t>(parent - 1)];
        if (!parent_task.name.empty())
            uiout.message(" (%s)", parent_task.name);
        uiout.message("\n");
    } else {
        uiout.message("No parent\n");
    }
    uiout.message("Base Priority: %d\n", task.priority);
    // Pairs a task's number with its entry, or 0 with null when the address is not in the list;
    // the name is printed only after a null test.
    auto other = [&](core_addr id) {
        const int other_number = task_number_in(data, id);
        const ada_task_info* other_task =
            other_number ? &data.tasks[static_cast<std::size_t>(other_number - 1)] : nullptr;
        return std::pair{other_number, other_task};
    };
    bool target_shown = false;
    if (task.caller_task) {
        const auto [caller, caller_task] = other(task.caller_task);
        uiout.message("State: Accepting rendezvous with %d", caller);
        if (caller_task && !caller_task->name.empty())
            uiout.message(" (%s)", caller_task->name);
        target_shown = true;
    } else if (task.state == entry_caller_sleep && task.called_task) {
        const auto [called, called_task] = other(task.called_task);
        uiout.message("State: Waiting on task %d's entry", called);
        if (called_task && !called_task->name.empty())
            uiout.message(" (%s)", called_task->name);
        target_shown = true;
    }
    // The text from the state table is used only when neither rendezvous form above has been
    // printed.
    if (!target_shown)
        uiout.message("State: %s", state_text(task.state).full);
    uiout.message("\n");
}

// Without an argument this prints the table, with one the long description of a single task.
// print_task_table's filter for one row serves the callers of print_ada_task_info.
void info_tasks_command(std::string_view args, bool)
{
    if (args.empty())
        print_ada_task_info(*current_uiout, args, current_inferior());
    else
        print_one_task(*current_uiout, args);
}

// Without an argument it reports the task whose thread is selected, which also works on a core
// file. With one it switches to that task's thread, after checking that the task exists, has not
// terminated and has a known thread.
void task_command(std::string_view args, bool)
{
    tasks_inferior_data& data = refreshed_tasks();
    if (data.tasks.empty())
        return no_tasks_message(*current_uiout);
    if (args.empty()) {
        for (std::size_t i = 0; i < data.tasks.size(); ++i)
            if (data.tasks[i].thread != null_ptid && data.tasks[i].thread == inferior_ptid) {
                current_uiout->message("[Current task is %d]\n", static_cast<int>(i + 1));
                return;
            }
        current_uiout->message("[Current task is unknown]\n");
        return;
    }
    if (!target_has_execution_current_thread())
        throw_formatted_error("Task switching not supported when debugging from core files\n"
                              "(use thread support instead)");
    const longest number = parse_and_eval_long(args);
    if (number < 1 || number > static_cast<longest>(data.tasks.size()))
        unknown_task(number);
    const ada_task_info& task = data.tasks[static_cast<std::size_t>(number - 1)];
    if (task.state == terminated_state)
        throw_formatted_error("Cannot switch to task %d: Task is no longer running", static_cast<int>(number));
    // Threads started since the last update would otherwise be missing from the search on the next
    // line.
    target_find_new_threads();
    if (task.thread == null_ptid || !find_thread_ptid(task.thread))
        throw_formatted_error("Unable to compute thread ID for task %d.\nCannot switch to this task.",
                              static_cast<int>(number));
    switch_to_thread(task.thread);
    // Selects the new thread's innermost frame, so that the location printed below is that of the
    // task switched to.
    select_frame(get_current_frame());
    current_uiout->message("[Switching to task %d]\n", static_cast<int>(number));
    print_stack_frame(get_selected_frame(), false, SRC_AND_LOC);
}

// Tasks may have been created, ended or changed state while the program ran, so each normal stop
// makes the list stale. Nothing is read until someone asks for it.
void invalidate_current_list(const std::vector<bpstat>*, bool)
{
    ada_task_list_changed(current_inferior());
}

// A new object file may bring in the run-time or its debug information, so what was learned
// without it is dropped for every program space and inferior.
void forget_runtime(objfile*)
{
    for (program_space& space : program_spaces)
        layout_of(&space).initialized = false;
    for (inferior& inf : inferior_list) {
        // Needed besides marking the list stale, because refreshed_tasks probes only when the kind
        // is unknown; an earlier "not_found" would otherwise stay.
        tasks_of(&inf).kind = registry_kind::unknown;
        ada_task_list_changed(&inf);
    }
}

} // namespace

// Searches the list as last read, without refreshing it, and gives 0 when there is none or no task
// has the thread. The thread's process must be a known inferior.
int ada_get_task_number(ptid thread)
{
    inferior* inf = find_inferior_pid(thread.pid);
    KIV_ASSERT(inf != nullptr);
    const tasks_inferior_data* data = inferior_tasks_key.get(inf);
    if (!data)
        return 0;
    for (std::size_t i = 0; i < data->tasks.size(); ++i)
        if (data->tasks[i].thread == thread)
            return static_cast<int>(i + 1);
    return 0;
}

// Refreshes the list if needed and gives the number of tasks, which is also the highest task
// number. Throws when the program has no stack to inspect.
int ada_build_task_list()
{
    return static_cast<int>(refreshed_tasks().tasks.size());
}

bool valid_task_id(int number)
{
    // Numbers below 1 are refused before the list is built, so they never cause a read or an
    // error.
    return number >= 1 && number <= ada_build_task_list();
}

// VISIT gets the stored entries themselves, so its changes last until the next refresh. It must
// not cause the list to be read again, as that would empty the vector being walked.
void iterate_over_live_ada_tasks(function_ref<void(ada_task_info&)> visit)
{
    for (ada_task_info& task : refreshed_tasks().tasks)
        if (task.state != terminated_state)
            visit(task);
}

// Does not refresh: the number is that of the last list read for INF, which need not be the
// current inferior, and 0 if the task was not in it.
int get_task_number_from_id(core_addr task_id, inferior* inf)
{
    return task_number_in(tasks_of(inf), task_id);
}

void ada_task_list_changed(inferior* inf)
{
    // The old entries stay until the next refresh, so lookups that do not refresh can still answer
    // from them.
    tasks_of(inf).list_valid = false;
}

// The table of every task, or the row of one; the list is that of the current inferior, which INF must be.
void print_ada_task_info(ui_out& uiout, std::string_view argument, inferior* inf)
{
    KIV_ASSERT(inf == current_inferior());
    print_task_table(uiout, argument, refreshed_tasks());
}

void _initialize_ada_tasks()
{
    add_info_command("tasks", info_tasks_command, "Provide information about all known Ada tasks");
    add_top_command("task", command_class::running, task_command,
                    "Use this command to switch between Ada tasks.\n"
                    "Without argument, this command simply prints the current task ID");
    // These two observers keep the cached data in step with the program: the first after it has
    // run, the second when its symbols change.
    observer_attach_normal_stop(invalidate_current_list);
    observer_attach_new_objfile(forget_runtime);
}

} // namespace kiv
