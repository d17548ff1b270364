// Registers over the protocol: all at once with "g" and "G", one at a time with "p" and "P".
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/options.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/ascii.h"

#include <map>

namespace kiv {
namespace {

// The descriptions an architecture can tell apart by the size of the "g" reply alone.
struct g_packet_guess {
    int bytes;
    const target_desc* description;
};

std::map<const kivarch*, std::vector<g_packet_guess>>& g_packet_guesses()
{
    static std::map<const kivarch*, std::vector<g_packet_guess>> guesses;
    return guesses;
}

void supply_unavailable(regcache* cache, int regnum)
{
    regcache_raw_supply(cache, regnum, {});
}

const remote_register_slot& slot_of(int regnum)
{
    const remote_register_slot* slot = packet_reg_from_regnum(remote_register_layout(), regnum);
    KIV_ASSERT(slot != nullptr);
    return *slot;
}

bool fetch_register_using_p(regcache* cache, const remote_register_slot& slot)
{
    if (packet_disabled(PACKET_p) || slot.remote_number == -1)
        return false;
    remote_exchange("p" + hex_number(static_cast<ulongest>(slot.remote_number)));
    const std::string reply = remote_state.buf;
    kivarch* arch = get_regcache_arch(cache);
    switch (packet_ok(reply, PACKET_p)) {
    case packet_result::unknown: return false;
    case packet_result::error:
        throw_formatted_error("Could not fetch register \"%s\"; remote failure reply '%s'",
                              register_name_or_number(arch, slot.regnum).c_str(), reply);
    case packet_result::ok: break;
    }
    if (reply.starts_with('x')) {
        supply_unavailable(cache, slot.regnum);
        return true;
    }
    const auto size = static_cast<std::size_t>(register_size(arch, slot.regnum));
    // A value longer than the register, or a digit without its partner, is no value of it.
    if (reply.size() % 2 != 0)
        throw_formatted_error("fetch_register_using_p: early buf termination");
    if (reply.size() > 2 * size)
        throw_formatted_error("Could not fetch register \"%s\"; remote failure reply '%s'",
                              register_name_or_number(arch, slot.regnum).c_str(), reply);
    std::vector<byte> bytes = hex_to_bytes(reply, size);
    bytes.resize(size);
    regcache_raw_supply(cache, slot.regnum, bytes);
    return true;
}

bool store_register_using_p(const regcache* cache, const remote_register_slot& slot)
{
    if (packet_disabled(PACKET_P) || slot.remote_number == -1)
        return false;
    kivarch* arch = get_regcache_arch(cache);
    std::vector<byte> bytes(static_cast<std::size_t>(register_size(arch, slot.regnum)));
    regcache_raw_collect(cache, slot.regnum, bytes);
    const std::string body = "P" + hex_number(static_cast<ulongest>(slot.remote_number)) + "=" + bytes_to_hex(bytes);
    check_packet_fits(body);
    const std::string name = register_name_or_number(arch, slot.regnum);
    remote_exchange_or_fail(body, string_printf("Could not write register \"%s\"; remote failure reply 'timeout'",
                                                name));
    switch (packet_ok(remote_state.buf, PACKET_P)) {
    case packet_result::ok: return true;
    case packet_result::unknown: return false;
    case packet_result::error:
        throw_formatted_error("Could not write register \"%s\"; remote failure reply '%s'", name, remote_state.buf);
    }
    KIV_INTERNAL_ERROR("Bad result from packet_ok");
}

void store_registers_using_g(const regcache* cache)
{
    const remote_arch_layout& layout = remote_register_layout();
    kivarch* arch = get_regcache_arch(cache);
    std::vector<byte> data(static_cast<std::size_t>(layout.g_packet_size));
    for (const remote_register_slot& slot : layout.registers)
        if (slot.in_g_packet) {
            const auto size = static_cast<std::size_t>(register_size(arch, slot.regnum));
            if (static_cast<std::size_t>(slot.offset) + size <= data.size())
                regcache_raw_collect(cache, slot.regnum, std::span(data).subspan(slot.offset, size));
        }
    // Neither silence nor a stub that knows no "G" wrote anything.
    if (remote_exchange("G" + bytes_to_hex(data)) < 0 || check_packet_reply(remote_state.buf) != packet_result::ok)
        throw_formatted_error("Could not write registers; remote failure reply '%s'", remote_state.buf);
}

} // namespace

int send_g_packet()
{
    remote_connection_state& rs = remote_state;
    if (remote_exchange("g") < 0 || rs.buf.empty())
        throw_formatted_error("Remote failure reply: %s", rs.buf);
    if (rs.buf.starts_with('E'))
        throw_formatted_error("Remote failure reply: %s", rs.buf);
    // Stale replies may still be on their way; each further one must come within the timeout, and a stub that
    // sends nothing else, or sends its last one again each time it is asked, is given up.
    for (int stale = 0; !is_hex_digit(rs.buf[0]) && rs.buf[0] != 'x'; stale++) {
        if (remote_debug)
            log_printf("Bad register packet; fetching a new packet\n");
        check_quit();
        if (stale == 64 || receive_packet() < 0 || rs.buf.empty())
            throw_formatted_error("Remote failure reply: %s", rs.buf);
    }
    if (rs.buf.size() % 2 != 0)
        throw_formatted_error("Remote 'g' packet reply is of odd length: %s", rs.buf);
    return static_cast<int>(rs.buf.size() / 2);
}

void remote_fetch_registers(target_vector*, regcache* cache, int regno)
{
    select_remote_traceframe();
    select_remote_thread(inferior_ptid, true);
    const remote_arch_layout& layout = remote_register_layout();
    if (regno >= 0) {
        const remote_register_slot& slot = slot_of(regno);
        if (slot.in_g_packet) {
            send_g_packet();
            process_g_reply(cache);
            if (slot.in_g_packet)
                return;
        }
        if (!fetch_register_using_p(cache, slot))
            supply_unavailable(cache, regno);
        return;
    }
    send_g_packet();
    process_g_reply(cache);
    for (const remote_register_slot& slot : layout.registers)
        if (!slot.in_g_packet && !fetch_register_using_p(cache, slot))
            supply_unavailable(cache, slot.regnum);
}

void remote_store_registers(target_vector*, regcache* cache, int regno)
{
    select_remote_traceframe();
    select_remote_thread(inferior_ptid, true);
    const remote_arch_layout& layout = remote_register_layout();
    if (regno >= 0) {
        const remote_register_slot& slot = slot_of(regno);
        if (store_register_using_p(cache, slot))
            return;
        if (slot.in_g_packet)
            store_registers_using_g(cache);
        return;
    }
    store_registers_using_g(cache);
    for (const remote_register_slot& slot : layout.registers)
        if (!slot.in_g_packet)
            store_register_using_p(cache, slot);
}

void remote_prepare_to_store(regcache* cache)
{
    if (packet_support_of(PACKET_P) == packet_support::enabled)
        return;
    register_buffer scratch{};
    for (const remote_register_slot& slot : remote_register_layout().registers)
        if (slot.in_g_packet)
            regcache_raw_read(cache, slot.regnum, std::span(scratch).first(register_size(get_regcache_arch(cache),
                                                                                           slot.regnum)));
}

void register_remote_g_packet_guess(kivarch* arch, int bytes, const target_desc* description)
{
    KIV_ASSERT(description != nullptr);
    std::vector<g_packet_guess>& known = g_packet_guesses()[arch];
    for (const g_packet_guess& guess : known)
        if (guess.bytes == bytes)
            KIV_INTERNAL_ERROR("Duplicate g packet description added for size %d", bytes);
    known.push_back({bytes, description});
}

bool have_g_packet_guesses(const kivarch* arch)
{
    const auto found = g_packet_guesses().find(arch);
    return found != g_packet_guesses().end() && !found->second.empty();
}

const target_desc* remote_read_description(target_vector*)
{
    if (!target_has_execution_current_thread() || inferior_ptid == null_ptid || !have_g_packet_guesses(target_kivarch))
        return nullptr;
    const int bytes = send_g_packet();
    for (const g_packet_guess& guess : g_packet_guesses()[target_kivarch])
        if (guess.bytes == bytes)
            return guess.description;
    return nullptr;
}

} // namespace kiv
