// Process record and replay: a log of what each executed instruction changed, by which the program can be run
// backwards and forwards again without running it.
#pragma once

#include "common/basic_types.h"
#include "target/record.h"
#include "target/signals.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct regcache;
struct target_vector;

enum class record_type : uint8_t { end = 0, reg = 1, mem = 2 };

// A value slot holds what executing the entry puts in place: before the instruction right after recording, after it
// once the instruction has been undone. Executing swaps the slot with what is live.
struct record_entry {
    record_type type = record_type::end;
    uint16_t regnum = 0;         // reg
    core_addr address = 0;       // mem
    bool not_accessible = false; // mem: replay could not reach it
    std::vector<byte> value;     // reg, mem
    kiv_signal signal = KIV_SIGNAL_0; // end: with which the program was resumed from here
    uint64_t insn_num = 0;            // end
};

using record_list_type = std::list<record_entry>;

// The log, whose first entry is an end of instruction 0 that is never dropped, and the cursor: the last entry while
// recording, the entry at which the program stands while replaying.
struct record_log_state {
    record_list_type entries{record_entry{}};
    record_list_type::iterator cursor = entries.begin();
    int insn_num = 0;        // instructions in the log
    uint64_t insn_count = 0; // the number of the last one recorded
    record_list_type building; // the instruction under construction
};

extern record_log_state record_log;
extern unsigned record_insn_max_num; // 0, or the unsigned setting's "unlimited", is no limit
extern bool record_stop_at_limit;
extern int record_debug;

// The appenders with which an architecture's recording hook describes the instruction about to execute.
int record_arch_list_add_reg(regcache* cache, int regnum);
int record_arch_list_add_mem(core_addr address, int length); // -1 when the memory cannot be read
int record_arch_list_add_end();

// Records the instruction at the pc, to be executed after a resume with that signal; 1, or an error.
int record_message(regcache* cache, kiv_signal signal);

bool record_is_replaying();
void record_list_release_following(record_list_type::iterator entry);

// The record target that is on the stack, if any.
target_vector* record_target_pushed();

// Swaps the entry's value with what is live; memory that cannot be reached marks the entry.
void record_exec_insn(regcache* cache, record_entry& entry);

// Opens the record target over the open core file and replays the log that the file holds.
void record_restore_open(std::string_view args, bool from_tty);
// Reads the log of the open core file into the empty log.
void record_restore();

} // namespace kiv
