// A stopped thread with registers and memory but no program, for tests that supply the code or the architecture.
#pragma once

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "target/memory.h"

#include <map>

namespace kiv {

// Keeps registers and memory in maps and puts a minimal target over them, so that a test can place
// code and register values by hand. `SetUp` does not start the machine: a test calls
// `start_machine` itself, and from then on the debugger's register and memory accesses go through
// the maps. An entry never written reads as zeros.
class bare_machine_test : public debugger_test {
protected:
    // All but the stack pointer starts as zeros. There is no memory below `lowest_address`.
    static constexpr core_addr stack_top = 0x8000;
    static constexpr core_addr lowest_address = 0x1000;
    static inline std::map<core_addr, byte> memory;
    static inline std::map<int, register_buffer> registers;
    // Set this only after `start_machine`, which itself stores the stack pointer.
    static inline bool refuses_stores = false;

    void start_machine()
    {
        // Static because the debugger keeps using the target by its address after this function
        // has returned.
        static target_vector machine{
            .to_shortname = "bare",
            .to_longname = "bare machine",
            .to_doc = "Registers and memory, and nothing else.",
            .to_fetch_registers = [](target_vector*, regcache* cache,
                                     int regnum) { regcache_raw_supply(cache, regnum, registers[regnum]); },
            .to_store_registers =
                [](target_vector*, regcache* cache, int regnum) {
                    if (refuses_stores)
                        throw_formatted_error("Refused.");
                    regcache_raw_collect(cache, regnum, registers[regnum]);
                },
            .to_prepare_to_store = [](regcache*) {},
            .to_stratum = process_stratum,
            .to_has_memory = [](target_vector*) { return true; },
            .to_has_stack = [](target_vector*) { return true; },
            .to_has_registers = [](target_vector*) { return true; },
            .to_xfer_partial = transfer,
            .to_magic = target_magic,
        };
        add_target(&machine);
        push_target(&machine);
        inferior_ptid = ptid_from_pid(1);
        inferior_appeared(current_inferior(), 1);
        add_thread_silent(inferior_ptid);
        // Drops cached registers first, so that the write below starts from the values in the map.
        registers_changed();
        regcache_cooked_write_unsigned(get_current_regcache(), kivarch_sp_regnum(target_kivarch), stack_top);
    }

    static void store_words(core_addr address, const std::vector<uint32_t>& words)
    {
        // `exchange` yields the old address and moves on by 4: two words at 0x1000 go to 0x1000
        // and 0x1004.
        for (uint32_t word : words)
            write_memory_unsigned_integer(std::exchange(address, address + 4), 4, byte_order::big, word);
    }

    static ulongest live(int regnum) { return regcache_cooked_read_unsigned(get_current_regcache(), regnum).value; }

private:
    static longest transfer(target_vector*, const transfer_request& request)
    {
        // Only the start is checked, so a request from 0xff8 is refused whole even if it reaches
        // past 0x1000.
        if (request.object != TARGET_OBJECT_MEMORY || request.offset < lowest_address)
            return -1;
        for (size_t i = 0; i < request.length(); i++) {
            if (request.is_write())
                memory[request.offset + i] = request.write_buffer[i];
            else
                request.read_buffer[i] = memory[request.offset + i];
        }
        return request.length();
    }
};

} // namespace kiv
