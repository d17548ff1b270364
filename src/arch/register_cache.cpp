/*
 * Reads and writes a thread's registers through a cache, and saves and restores them as snapshots.
 * A per-architecture layout gives every register its size and byte offset, and a cache keeps those
 * bytes beside one status per register. Raw access fetches from the target and stores to it;
 * cooked access uses it for raw registers and has the architecture compute or write the others.
 * The integer, part and value routines rest on these whole-register calls. Fetches and stores run
 * with the cache's own thread selected, so a live cache must have that field set before its first
 * use.
 */
#include "arch/register_cache.h"

#include "arch/kivarch.h"
#include "arch/register_groups.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "run/thread.h"
#include "target/target.h"
#include "value/type.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

// Registers are packed in order of number, so a live cache is the first part of a snapshot.
struct regcache_layout {
    explicit regcache_layout(kivarch* described);

    bool is_raw(int regnum) const { return regnum >= 0 && regnum < nr_raw_registers; }
    bool is_cooked(int regnum) const { return regnum >= 0 && regnum < nr_cooked_registers; }
    // The extra last offset lets this work for the final register too. With lengths 4, 8 and 2 the
    // offsets are 0, 4, 12 and 14, so register 1 has size 12 - 4 = 8 and register 2 has size 14 -
    // 12 = 2.
    size_t size(int regnum) const { return offsets[regnum + 1] - offsets[regnum]; }

    // Must stay ahead of the two counts: members are initialized in order of declaration, and the
    // initializers of both counts read it.
    kivarch* arch;
    int nr_raw_registers;
    int nr_cooked_registers;
    std::vector<type*> types;
    std::vector<size_t> offsets = {0}; // one more than there are registers
};

regcache_layout::regcache_layout(kivarch* described)
    : arch(described), nr_raw_registers(kivarch_num_regs(arch)), nr_cooked_registers(kivarch_num_cooked_regs(arch))
{
    for (int regnum = 0; regnum < nr_cooked_registers; regnum++) {
        type* held = kivarch_register_type(arch, regnum);
        // This bound is what lets the rest of the code read any register into a register_buffer
        // without measuring it first.
        KIV_ASSERT(held->length <= MAX_REGISTER_SIZE);
        types.push_back(held);
        offsets.push_back(offsets.back() + held->length);
    }
}

namespace {

using read_routine = register_status(regcache*, int regnum, std::span<byte>);
using write_routine = void(regcache*, int regnum, std::span<const byte>);

const data_key<kivarch, regcache_layout> layout_key;

const regcache_layout& layout_of(kivarch* arch)
{
    // Callers keep pointers to the layout, and regcache_cpy compares those pointers to tell
    // whether two caches agree, so an architecture must keep one layout object for as long as its
    // caches exist.
    return layout_key.get_or_create(arch, arch);
}

// The register's bytes in the cache.
template <typename Cache>
auto slot_of(Cache* cache, int regnum)
{
    // A live cache has bytes for raw registers only, so a pseudo register's number may be used
    // here just with a snapshot.
    return std::span(cache->registers).subspan(cache->layout->offsets[regnum], cache->layout->size(regnum));
}

// As much of a caller's buffer as the register fills.
template <typename Byte>
std::span<Byte> fit(const regcache* cache, int regnum, std::span<Byte> buffer)
{
    // The number is checked before the size is looked up, since size() indexes the offsets without
    // a check of its own.
    KIV_ASSERT(cache->layout->is_cooked(regnum) && buffer.size() >= cache->layout->size(regnum));
    return buffer.first(cache->layout->size(regnum));
}

// Sets bytes and status together. The bytes argument is looked at only for REG_VALID, so callers
// may pass an empty span or an unfilled buffer with any other status; the slot is then zeroed and
// no stale value stays behind.
void fill_slot(regcache* cache, int regnum, register_status status, std::span<const byte> bytes)
{
    if (status == REG_VALID)
        std::ranges::copy(fit(cache, regnum, bytes), slot_of(cache, regnum).begin());
    else
        std::ranges::fill(slot_of(cache, regnum), 0);
    cache->statuses[regnum] = status;
}

// Copies out what the cache holds without fetching. A register that is not REG_VALID reads as
// zeros, and the caller learns from the returned status that they are not a real value.
register_status read_slot(const regcache* cache, int regnum, std::span<byte> buffer)
{
    buffer = fit(cache, regnum, buffer);
    if (cache->statuses[regnum] == REG_VALID)
        std::ranges::copy(slot_of(cache, regnum), buffer.begin());
    else
        std::ranges::fill(buffer, 0);
    return cache->statuses[regnum];
}

// Whether a cooked register must be computed by the architecture: a snapshot may have saved it.
bool needs_computing(const regcache* cache, int regnum)
{
    KIV_ASSERT(cache->layout->is_cooked(regnum));
    // In a snapshot, a pseudo register whose status is still REG_UNKNOWN was not saved, so it is
    // computed from the snapshot's raw registers. A live cache has no slot for pseudo registers
    // and computes them on every read.
    return !cache->layout->is_raw(regnum) && !(cache->readonly_p && cache->statuses[regnum] != REG_UNKNOWN);
}

// Reads the whole register through the given routine and decodes it in the architecture's byte
// order. The integer type picks the extension: a two-byte register holding ff ff gives -1 when
// signed and 65535 when unsigned.
template <typename Integer>
register_integer<Integer> read_integer(regcache* cache, int regnum, read_routine* read)
{
    register_buffer buffer{};
    // The template argument is spelled out because an array argument does not let the compiler
    // deduce the span's element type.
    std::span<byte> bytes = fit<byte>(cache, regnum, buffer);
    register_status status = read(cache, regnum, bytes);
    if (status != REG_VALID)
        return {status, 0};
    byte_order order = kivarch_byte_order(cache->layout->arch);
    if constexpr (std::is_signed_v<Integer>)
        return {status, extract_signed_integer(bytes, order)};
    else
        return {status, extract_unsigned_integer(bytes, order)};
}

// Encodes the number to exactly the register's size before writing. For example, 0x1234 for a
// four-byte little-endian register becomes 34 12 00 00.
template <typename Integer>
void write_integer(regcache* cache, int regnum, Integer number, write_routine* write)
{
    register_buffer buffer;
    std::span<byte> bytes = fit<byte>(cache, regnum, buffer);
    byte_order order = kivarch_byte_order(cache->layout->arch);
    if constexpr (std::is_signed_v<Integer>)
        store_signed_integer(bytes, order, number);
    else
        store_unsigned_integer(bytes, order, number);
    write(cache, regnum, bytes);
}

void check_part(const regcache* cache, int regnum, int offset, size_t length)
{
    // The offset is tested for a negative value first, because adding it to the unsigned length
    // would otherwise wrap. For an 8-byte register, offset 4 with length 4 passes and offset 6
    // with length 4 does not.
    KIV_ASSERT(cache->layout->is_cooked(regnum) && offset >= 0 && offset + length <= cache->layout->size(regnum));
}

// Reads the whole register into a scratch buffer and copies the wanted bytes out. They are copied
// whatever the status, so the caller must check the result before using them.
register_status read_part(regcache* cache, int regnum, int offset, std::span<byte> part, read_routine* read)
{
    check_part(cache, regnum, offset, part.size());
    if (offset == 0 && part.empty())
        return REG_VALID;
    register_buffer whole{};
    register_status status = read(cache, regnum, whole);
    std::copy_n(whole.begin() + offset, part.size(), part.begin());
    return status;
}

// Nothing is written if the rest of the register cannot be read.
void write_part(regcache* cache, int regnum, int offset, std::span<const byte> part, read_routine* read,
                write_routine* write)
{
    check_part(cache, regnum, offset, part.size());
    if (offset == 0 && part.empty())
        return;
    register_buffer whole{};
    // A part that covers the whole register needs no read. Otherwise the current bytes are fetched
    // first so that the rest survives: writing 2 bytes at offset 4 of an 8-byte register keeps
    // bytes 0 to 3 and 6 to 7.
    if (part.size() < cache->layout->size(regnum) && read(cache, regnum, whole) != REG_VALID)
        return;
    std::ranges::copy(part, whole.begin() + offset);
    write(cache, regnum, whole);
}

// Uses one number for both caches, so it needs them to share a layout. Registers the snapshot
// cannot give as REG_VALID are left alone in the thread, not overwritten with zeros.
void restore_registers(regcache* live, regcache* snapshot)
{
    const regcache_layout& layout = *live->layout;
    register_buffer buffer;
    for (int regnum = 0; regnum < layout.nr_cooked_registers; regnum++)
        if (kivarch_register_reggroup_p(layout.arch, regnum, restore_reggroup) &&
            regcache_cooked_read(snapshot, regnum, buffer) == REG_VALID)
            regcache_cooked_write(live, regnum, buffer);
}

// A snapshot taken before a setting replaced the architecture: each register that both name alike, of the same size.
void restore_registers_by_name(regcache* live, regcache* snapshot)
{
    const regcache_layout& layout = *live->layout;
    const regcache_layout& saved = *snapshot->layout;
    register_buffer buffer;
    for (int regnum = 0; regnum < layout.nr_cooked_registers; regnum++) {
        const std::string_view name = kivarch_register_name(layout.arch, regnum);
        // Registers without a name are passed over, since an empty name would match any other
        // unnamed register.
        if (name.empty() || !kivarch_register_reggroup_p(layout.arch, regnum, restore_reggroup))
            continue;
        for (int other = 0; other < saved.nr_cooked_registers; other++) {
            // The numbers may differ between the two architectures. A 4-byte register numbered 1
            // in the snapshot and 5 in the live cache is read as 1 and written as 5; if one side
            // has 8 bytes, it is skipped.
            if (kivarch_register_name(saved.arch, other) == name && saved.size(other) == layout.size(regnum)) {
                if (regcache_cooked_read(snapshot, other, buffer) == REG_VALID)
                    regcache_cooked_write(live, regnum, buffer);
                // The search ends at the first match even if its value could not be read, so one
                // live register is written at most once.
                break;
            }
        }
    }
}

} // namespace

type* register_type(kivarch* arch, int regnum)
{
    const regcache_layout& layout = layout_of(arch);
    KIV_ASSERT(layout.is_cooked(regnum));
    return layout.types[regnum];
}

int register_size(kivarch* arch, int regnum)
{
    return static_cast<int>(register_type(arch, regnum)->length);
}

int register_offset(kivarch* arch, int regnum)
{
    const regcache_layout& layout = layout_of(arch);
    KIV_ASSERT(layout.is_cooked(regnum));
    return static_cast<int>(layout.offsets[regnum]);
}

regcache_ptr regcache_xmalloc_1(kivarch* arch, address_space* aspace, bool readonly)
{
    KIV_ASSERT(arch);
    const regcache_layout& layout = layout_of(arch);
    // Only a snapshot gets slots for pseudo registers. Since offsets[count] is the end of the last
    // register included, it is also the number of bytes needed.
    int count = readonly ? layout.nr_cooked_registers : layout.nr_raw_registers;
    return std::make_unique<regcache>(&layout, aspace, std::vector<byte>(layout.offsets[count]),
                                      std::vector(count, REG_UNKNOWN), readonly, wildcard_ptid);
}

regcache_ptr regcache_xmalloc(kivarch* arch, address_space* aspace)
{
    return regcache_xmalloc_1(arch, aspace, true);
}

// Building the snapshot from the source's own architecture gives both the same layout, which
// regcache_cpy demands when the destination is a snapshot.
regcache_ptr regcache_dup(regcache* source)
{
    regcache_ptr snapshot = regcache_xmalloc(source->layout->arch, source->aspace);
    regcache_cpy(snapshot.get(), source);
    return snapshot;
}

kivarch* get_regcache_arch(const regcache* cache)
{
    return cache->layout->arch;
}

address_space* get_regcache_aspace(const regcache* cache)
{
    return cache->aspace;
}

// Visits every cooked register, including those outside the save group, which are reset to
// REG_UNKNOWN. A snapshot that is filled again therefore keeps nothing from its earlier contents.
void regcache_save(regcache* snapshot, function_ref<register_status(int regnum, std::span<byte>)> read)
{
    KIV_ASSERT(snapshot->readonly_p);
    const regcache_layout& layout = *snapshot->layout;
    register_buffer buffer;
    for (int regnum = 0; regnum < layout.nr_cooked_registers; regnum++) {
        register_status status = REG_UNKNOWN;
        if (kivarch_register_reggroup_p(layout.arch, regnum, save_reggroup)) {
            status = read(regnum, buffer);
            // The reader must settle on a value or on unavailable, because REG_UNKNOWN in a
            // snapshot means that the register was not saved.
            KIV_ASSERT(status != REG_UNKNOWN);
        }
        fill_slot(snapshot, regnum, status, buffer);
    }
}

void regcache_cpy(regcache* destination, regcache* source)
{
    // At least one side must be a snapshot; copying between two live caches is refused, as is
    // copying a cache to itself.
    KIV_ASSERT(source != destination && (source->readonly_p || destination->readonly_p));
    const bool same_layout = source->layout == destination->layout;
    // Differing layouts are accepted only when restoring a snapshot into a live cache, where
    // registers can be matched by name.
    KIV_ASSERT(same_layout || (source->readonly_p && !destination->readonly_p));
    if (!source->readonly_p)
        regcache_save(destination,
                      [&](int regnum, std::span<byte> buffer) { return regcache_cooked_read(source, regnum, buffer); });
    else if (!destination->readonly_p)
        (same_layout ? restore_registers : restore_registers_by_name)(destination, source);
    else
        regcache_cpy_no_passthrough(destination, source);
}

// Copies bytes and statuses wholesale, without the target or the register groups. The vectors line
// up only because both sides are snapshots with the same layout.
void regcache_cpy_no_passthrough(regcache* destination, const regcache* source)
{
    KIV_ASSERT(source->layout == destination->layout && source->readonly_p && destination->readonly_p);
    destination->registers = source->registers;
    destination->statuses = source->statuses;
}

register_status regcache_register_status(const regcache* cache, int regnum)
{
    KIV_ASSERT(cache->readonly_p ? cache->layout->is_cooked(regnum) : cache->layout->is_raw(regnum));
    return cache->statuses[regnum];
}

// Changes the status alone. The old bytes stay in the slot, but reads return zeros or fetch again
// instead of showing them.
void regcache_invalidate(regcache* cache, int regnum)
{
    KIV_ASSERT(!cache->readonly_p && cache->layout->is_raw(regnum));
    cache->statuses[regnum] = REG_UNKNOWN;
}

void regcache_raw_supply(regcache* cache, int regnum, std::span<const byte> bytes)
{
    KIV_ASSERT(!cache->readonly_p && cache->layout->is_raw(regnum));
    fill_slot(cache, regnum, bytes.empty() ? REG_UNAVAILABLE : REG_VALID, bytes);
}

// Hands over the slot's bytes whatever the status, so a caller that cares whether they are current
// must look at regcache_register_status.
void regcache_raw_collect(const regcache* cache, int regnum, std::span<byte> buffer)
{
    KIV_ASSERT(cache->layout->is_raw(regnum));
    std::ranges::copy(slot_of(cache, regnum), fit(cache, regnum, buffer).begin());
}

register_status regcache_raw_read(regcache* cache, int regnum, std::span<byte> buffer)
{
    KIV_ASSERT(cache->layout->is_raw(regnum));
    // A snapshot never fetches: a register it did not save is returned as zeros with REG_UNKNOWN.
    if (!cache->readonly_p && cache->statuses[regnum] == REG_UNKNOWN) {
        scoped_restore for_this_thread(inferior_ptid, cache->thread);
        target_fetch_registers(cache, regnum);
        // If the fetch supplied nothing for this register, it is recorded as unavailable, so later
        // reads do not ask the target again until the register is invalidated.
        if (cache->statuses[regnum] == REG_UNKNOWN)
            cache->statuses[regnum] = REG_UNAVAILABLE;
    }
    return read_slot(cache, regnum, buffer);
}

void regcache_raw_write(regcache* cache, int regnum, std::span<const byte> bytes)
{
    KIV_ASSERT(!cache->readonly_p && cache->layout->is_raw(regnum));
    // For a register that the architecture says cannot be stored, the write is dropped without an
    // error and the cache keeps its old contents.
    if (kivarch_cannot_store_register(cache->layout->arch, regnum))
        return;
    // Writing the value already held skips the target. The status is tested too, because the bytes
    // of an invalidated or unavailable register prove nothing about the thread.
    if (cache->statuses[regnum] == REG_VALID && std::ranges::equal(slot_of(cache, regnum), fit(cache, regnum, bytes)))
        return;

    scoped_restore for_this_thread(inferior_ptid, cache->thread);
    // Comes before the slot is changed, so that anything the target fetches while preparing cannot
    // replace the new bytes.
    target_prepare_to_store(cache);
    fill_slot(cache, regnum, REG_VALID, bytes);

    // If the target refuses, the cache must not show a value that the program does not have.
    scope_exit forget_value([&] { regcache_invalidate(cache, regnum); });
    // The call passes no bytes, only the cache and the number, so the new value has to be in the
    // slot by now.
    target_store_registers(cache, regnum);
    // Reached only if the store did not throw; from here the new value stays REG_VALID.
    forget_value.release();
}

register_status regcache_cooked_read(regcache* cache, int regnum, std::span<byte> buffer)
{
    if (cache->layout->is_raw(regnum))
        return regcache_raw_read(cache, regnum, buffer);
    if (!needs_computing(cache, regnum))
        return read_slot(cache, regnum, buffer);

    kivarch* arch = cache->layout->arch;
    // Cutting the buffer to size and zeroing it first leaves defined contents in it even when the
    // register turns out to be unavailable.
    buffer = fit(cache, regnum, buffer);
    std::ranges::fill(buffer, 0);
    if (!kivarch_pseudo_register_read_value_p(arch))
        return kivarch_pseudo_register_read(arch, cache, regnum, buffer);

    scoped_value_mark free_values;
    value* computed = kivarch_pseudo_register_read_value(arch, cache, regnum);
    // One unavailable byte makes the whole register unavailable here. Callers that want the
    // available bytes of a computed value can use regcache_cooked_read_value.
    if (!value_entirely_available(computed))
        return REG_UNAVAILABLE;
    std::copy_n(value_contents_raw(computed).begin(), buffer.size(), buffer.begin());
    return REG_VALID;
}

// Returns the architecture's own value where it computes one, which keeps any detail it records
// about partly available contents. Otherwise it builds a value tagged with the register's number,
// so that the value can be traced back to its register.
value* regcache_cooked_read_value(regcache* cache, int regnum)
{
    kivarch* arch = cache->layout->arch;
    if (needs_computing(cache, regnum) && kivarch_pseudo_register_read_value_p(arch))
        return kivarch_pseudo_register_read_value(arch, cache, regnum);

    value* result = allocate_value(cache->layout->types[regnum]);
    value_lval_ref(result) = lval_register;
    value_regno_ref(result) = regnum;
    std::span<byte> contents = value_contents_raw(result);
    if (regcache_cooked_read(cache, regnum, contents) == REG_UNAVAILABLE)
        mark_value_bytes_unavailable(result, 0, static_cast<int>(contents.size()));
    return result;
}

void regcache_cooked_write(regcache* cache, int regnum, std::span<const byte> bytes)
{
    if (cache->layout->is_raw(regnum))
        regcache_raw_write(cache, regnum, bytes);
    else
        kivarch_pseudo_register_write(cache->layout->arch, cache, regnum, fit(cache, regnum, bytes));
}

register_integer<longest> regcache_raw_read_signed(regcache* cache, int regnum)
{
    return read_integer<longest>(cache, regnum, regcache_raw_read);
}

register_integer<ulongest> regcache_raw_read_unsigned(regcache* cache, int regnum)
{
    return read_integer<ulongest>(cache, regnum, regcache_raw_read);
}

register_integer<longest> regcache_cooked_read_signed(regcache* cache, int regnum)
{
    return read_integer<longest>(cache, regnum, regcache_cooked_read);
}

register_integer<ulongest> regcache_cooked_read_unsigned(regcache* cache, int regnum)
{
    return read_integer<ulongest>(cache, regnum, regcache_cooked_read);
}

void regcache_raw_write_signed(regcache* cache, int regnum, longest number)
{
    write_integer(cache, regnum, number, regcache_raw_write);
}

void regcache_raw_write_unsigned(regcache* cache, int regnum, ulongest number)
{
    write_integer(cache, regnum, number, regcache_raw_write);
}

void regcache_cooked_write_signed(regcache* cache, int regnum, longest number)
{
    write_integer(cache, regnum, number, regcache_cooked_write);
}

void regcache_cooked_write_unsigned(regcache* cache, int regnum, ulongest number)
{
    write_integer(cache, regnum, number, regcache_cooked_write);
}

register_status regcache_raw_read_part(regcache* cache, int regnum, int offset, std::span<byte> part)
{
    return read_part(cache, regnum, offset, part, regcache_raw_read);
}

void regcache_raw_write_part(regcache* cache, int regnum, int offset, std::span<const byte> part)
{
    write_part(cache, regnum, offset, part, regcache_raw_read, regcache_raw_write);
}

register_status regcache_cooked_read_part(regcache* cache, int regnum, int offset, std::span<byte> part)
{
    return read_part(cache, regnum, offset, part, regcache_cooked_read);
}

void regcache_cooked_write_part(regcache* cache, int regnum, int offset, std::span<const byte> part)
{
    write_part(cache, regnum, offset, part, regcache_cooked_read, regcache_cooked_write);
}

// Prefers the architecture's hook, which returns its address as it stands. Only the fallback
// through the PC register strips the bits that are not part of an address.
core_addr regcache_read_pc(regcache* cache)
{
    kivarch* arch = cache->layout->arch;
    if (kivarch_read_pc_p(arch))
        return kivarch_read_pc(arch, cache);
    if (kivarch_pc_regnum(arch) < 0)
        KIV_INTERNAL_ERROR("regcache_read_pc: Unable to find PC");

    auto [status, pc] = regcache_cooked_read_unsigned(cache, kivarch_pc_regnum(arch));
    if (status == REG_UNAVAILABLE)
        throw_error(error_code::not_available, "PC register is not available");
    return kivarch_addr_bits_remove(arch, pc);
}

void regcache_write_pc(regcache* cache, core_addr pc)
{
    kivarch* arch = cache->layout->arch;
    if (kivarch_write_pc_p(arch))
        kivarch_write_pc(arch, cache, pc);
    else if (kivarch_pc_regnum(arch) >= 0)
        regcache_cooked_write_unsigned(cache, kivarch_pc_regnum(arch), pc);
    else
        KIV_INTERNAL_ERROR("regcache_write_pc: Unable to update PC");
    // Frames were worked out from the old PC, so they are discarded whichever way the new one was
    // written.
    reinit_frame_cache();
}

} // namespace kiv
