// The sorted list of all breakpoint locations, and keeping the target in step with it.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct address_space;
struct bp_location;
struct objfile;

// Rebuilds the list after any change to a breakpoint and removes from the target what is no longer wanted. With
// `should_insert` and breakpoints always inserted, it also inserts what is missing.
void update_global_location_list(bool should_insert);
void update_global_location_list_nothrow(bool should_insert);

bool breakpoints_always_inserted();

// What a pass that puts locations into the target came to. Every location that should be there is, or some are not and
// the report says which. A pass that only left library breakpoints out has not failed, and its text goes unsaid.
class insertion_report {
public:
    enum class result {
        complete,
        failed,
        hardware_failed, // among the failures are hardware breakpoints or watchpoints
    };

    result outcome() const { return outcome_; }
    bool failed() const { return outcome_ != result::complete; }

    // A failed pass ends the command that asked for it, with an error that lists the failures and what was left out.
    // The second says that error as a catcher would, for a caller that must go on. Both take the terminal back first.
    void raise_if_failed() const;
    void print_failure() const;

    // For the pass that fills the report.
    void add(std::string_view line) { text_ += line; }
    void fail();
    void fail_in_hardware() { outcome_ = result::hardware_failed; }

private:
    result outcome_ = result::complete;
    std::string text_;
};

// Inserts every location that should be inserted, and says how that went.
[[nodiscard]] insertion_report insert_breakpoints();

// These answer 0, or non-zero when some location failed.
// Each answers 0, or the target's status for the first location that failed; all but the last two go on past it.
int remove_breakpoints();
int detach_breakpoints(int pid); // cleans the memory of a fork's child; the locations stay marked as inserted
int remove_breakpoints_pid(int pid);

// Marks the current program space's locations as not inserted, without touching memory.
void mark_breakpoints_out();

// Counts one more event against the locations that were removed while threads ran.
void breakpoint_retire_moribund();

enum class breakpoint_here { none, ordinary, permanent };

breakpoint_here breakpoint_here_p(const address_space* aspace, core_addr pc);
bool moribund_breakpoint_here_p(const address_space* aspace, core_addr pc);
bool regular_breakpoint_inserted_here_p(const address_space* aspace, core_addr pc);
bool breakpoint_inserted_here_p(const address_space* aspace, core_addr pc); // single-step breakpoints count too
bool software_breakpoint_inserted_here_p(const address_space* aspace, core_addr pc);
bool breakpoint_thread_match(const address_space* aspace, core_addr pc, ptid thread);

// Hides inserted breakpoints from a transfer at `address`; one of the two buffers is empty. `read_buffer` holds what
// memory holds and receives the hidden bytes. `write_buffer` is a copy of `written`, the caller's data: what falls
// under a breakpoint goes into its shadow, and the copy receives the breakpoint instruction. With `written` empty
// the shadows stay as they are.
void breakpoint_xfer_memory(std::span<byte> read_buffer, std::span<byte> write_buffer, std::span<const byte> written,
                            core_addr address);

// The program itself has stored these bytes at `address`, where a target that performs its stores has kept a
// breakpoint's instruction whole: they belong in the shadow, which reads, lifting and stepping past it use.
void breakpoint_take_program_store(core_addr address, std::span<const byte> stored);

// Disables the locations that lie in any shared library of the current program space.
void disable_locations_in_unloaded_libraries();

// The program took back the code of an object file that it had made at run time. The locations there wait, as for
// an unloaded shared library, for code to come back; the program may leave the bytes in place, so what is inserted
// there is taken out first.
void disable_breakpoints_in_released_code(const objfile* file);

} // namespace kiv
