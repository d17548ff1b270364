// Register caches.
//
// A live cache stands for the registers of a thread: reading fetches through the target, writing stores through it.
// A read-only cache is a snapshot, which never reaches the target and may also hold pseudo registers.
//
// Raw registers are numbered from 0, pseudo registers follow; together they are the cooked registers. A buffer for a
// whole register must be at least as long as the register.

#pragma once

#include "arch/arch_types.h"
#include "common/ptid.h"
#include "utility/function_ref.h"

#include <array>
#include <memory>

namespace kiv {

struct address_space;
struct regcache_layout;
struct type;
struct value;

struct regcache {
    const regcache_layout* layout;
    address_space* aspace;
    std::vector<byte> registers;
    std::vector<register_status> statuses;
    bool readonly_p;
    ptid thread;
};

using regcache_ptr = std::unique_ptr<regcache>;

// Room for any register.
using register_buffer = std::array<byte, MAX_REGISTER_SIZE>;

// The number is 0 unless the status is REG_VALID.
template <typename Integer>
struct register_integer {
    register_status status;
    Integer value;
};

type* register_type(kivarch* arch, int regnum);
int register_size(kivarch* arch, int regnum);
int register_offset(kivarch* arch, int regnum); // within a cache

// The live caches. One is valid only until the registers of its thread are next said to have changed.
regcache* get_current_regcache();
regcache* get_thread_regcache(ptid thread);
regcache* get_thread_arch_regcache(ptid thread, kivarch* arch);
regcache* get_thread_arch_aspace_regcache(ptid thread, kivarch* arch, address_space* aspace);

// Throws away the live caches of all threads, or of those that match, and the frames built on them.
void registers_changed();
void registers_changed_ptid(ptid filter);

regcache_ptr regcache_xmalloc_1(kivarch* arch, address_space* aspace, bool readonly);
regcache_ptr regcache_xmalloc(kivarch* arch, address_space* aspace); // read-only
regcache_ptr regcache_dup(regcache* source);                         // a snapshot

kivarch* get_regcache_arch(const regcache* cache);
address_space* get_regcache_aspace(const regcache* cache);

// Fills a snapshot with the registers of the "save" group.
void regcache_save(regcache* snapshot, function_ref<register_status(int regnum, std::span<byte>)> read);

// Saves, restores through the target, or copies one snapshot to another. A snapshot restored under another
// architecture gives the registers that the two have in common.
void regcache_cpy(regcache* destination, regcache* source);
void regcache_cpy_no_passthrough(regcache* destination, const regcache* source);

register_status regcache_register_status(const regcache* cache, int regnum);
void regcache_invalidate(regcache* cache, int regnum);

// For targets. Supplying an empty span marks the register unavailable; collecting never fetches.
void regcache_raw_supply(regcache* cache, int regnum, std::span<const byte> bytes);
void regcache_raw_collect(const regcache* cache, int regnum, std::span<byte> buffer);

register_status regcache_raw_read(regcache* cache, int regnum, std::span<byte> buffer);
register_integer<longest> regcache_raw_read_signed(regcache* cache, int regnum);
register_integer<ulongest> regcache_raw_read_unsigned(regcache* cache, int regnum);
register_status regcache_raw_read_part(regcache* cache, int regnum, int offset, std::span<byte> part);

void regcache_raw_write(regcache* cache, int regnum, std::span<const byte> bytes);
void regcache_raw_write_signed(regcache* cache, int regnum, longest number);
void regcache_raw_write_unsigned(regcache* cache, int regnum, ulongest number);
void regcache_raw_write_part(regcache* cache, int regnum, int offset, std::span<const byte> part);

register_status regcache_cooked_read(regcache* cache, int regnum, std::span<byte> buffer);
value* regcache_cooked_read_value(regcache* cache, int regnum);
register_integer<longest> regcache_cooked_read_signed(regcache* cache, int regnum);
register_integer<ulongest> regcache_cooked_read_unsigned(regcache* cache, int regnum);
register_status regcache_cooked_read_part(regcache* cache, int regnum, int offset, std::span<byte> part);

void regcache_cooked_write(regcache* cache, int regnum, std::span<const byte> bytes);
void regcache_cooked_write_signed(regcache* cache, int regnum, longest number);
void regcache_cooked_write_unsigned(regcache* cache, int regnum, ulongest number);
void regcache_cooked_write_part(regcache* cache, int regnum, int offset, std::span<const byte> part);

core_addr regcache_read_pc(regcache* cache);

// Also throws the frame cache away.
void regcache_write_pc(regcache* cache, core_addr pc);

} // namespace kiv
