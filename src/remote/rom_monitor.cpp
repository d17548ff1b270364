/*
 * Debugs a board through the text prompt of its ROM monitor, by typing commands on a serial line
 * and reading the answers. A monitor_ops record supplies command templates, delimiters and flags
 * for one kind of monitor; monitor_target_init fills a target vector with the shared operations,
 * and monitor_target_open connects and sets up the single global connection state they all use. An
 * operation formats a command, sends it, reads past its echo, picks values out of the answer and
 * reads on to the prompt. That last step matters: a prompt left unread would be taken for the end
 * of the next answer.
 */
#include "remote/rom_monitor.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/target_info.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/pattern_match.h"
#include "common/scope_guard.h"
#include "remote/protocol.h"
#include "remote/srec.h"
#include "ruk/file.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/exec.h"
#include "target/target.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "utility/byte_order.h"
#include "utility/regex/regex.h"
#include "utility/text.h"

#include <cerrno>
#include <optional>

namespace kiv {

bool hash_mark_download = false;
// Any nonzero value logs the dialogue with the monitor: what is sent, what is awaited and what is
// read.
int monitor_debug = 0;

namespace {

// The monitor knows no processes or threads, so this made-up id stands for the one program on the
// board.
constexpr ptid monitor_ptid{42000, 0, 42000};

// The state of the one connection. monitor_target_open replaces it as a whole, so nothing carries
// over from an earlier session; an empty line handle means that no connection is open.
struct monitor_connection {
    monitor_ops* ops = nullptr;
    serial_handle line;
    std::string device;
    std::vector<core_addr> breakpoints; // 0 for a free slot
    // Compiled from the strings in ops when the connection opens. An empty one means that this
    // monitor has no such delimiter, and the code that would wait for it skips that step.
    std::optional<regex_pattern> register_pattern, getmem_delim, setmem_delim, setreg_delim;
    int timeout = 30;
    // Set by monitor_create_inferior and cleared by the first resume of a monitor with run_first,
    // which sends "run" in place of a step or continue.
    bool first_resume = false;
    // Remembers which line-end character came last, so that monitor_read_char can drop the second
    // half of a pair.
    enum class folding { other, after_nl, after_cr, after_both } fold = folding::other;
    bool waiting = false; // for the program to stop
    int interrupts = 0;   // Ctrl-Cs since the wait began or the user chose to go on waiting
} monitor;

void trace(std::string_view text)
{
    if (monitor_debug)
        log_printf("%s", text);
}

void monitor_stop(ptid);

// A Ctrl-C quits, except while the program runs: then the first asks the monitor to stop it, and a second offers to
// give up. The signal catcher only raises the flag.
void honour_interrupt()
{
    if (!quit_flag)
        return;
    if (!monitor.waiting)
        raise_quit();
    // Lowered before anything else is done, so that one Ctrl-C is not handled twice by the reads
    // that follow.
    quit_flag = 0;
    // The first Ctrl-C finds 0 and sends the stop request. The second finds 1 and goes on to the
    // question below. After a "no" the count is 0 again, so a third asks the monitor to stop once
    // more.
    if (monitor.interrupts++ == 0) {
        if (monitor_debug || remote_debug)
            log_printf("monitor_interrupt called\n");
        monitor_stop(inferior_ptid);
        return;
    }
    monitor.interrupts = 0;
    // The question needs the debugger's terminal settings; if the user chooses to wait on, the
    // program's are put back below.
    target_terminal_ours();
    if (query_user("Interrupted while waiting for the program.\nGive up (and stop debugging it)? ")) {
        // The target is taken down before the quit unwinds, so the session ends without a target
        // that is still waiting.
        target_mourn_inferior();
        raise_quit();
    }
    target_terminal_inferior();
}

// Makes control characters visible in logs and error messages. The backslash is doubled as well,
// so that a real "\n" typed as two characters can be told from a line end.
std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\v': out += "\\v"; break;
        default:
            // Plain char may be signed. Without the casts, byte 0x80 would be widened as a
            // negative number and print as ffffff80 instead of "\x80".
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                string_appendf(out, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
    return out;
}

// Commands are templates whose conversions take typed arguments.
std::string format_command(std::string_view format, std::initializer_list<format_argument> arguments)
{
    std::string text(format);
    // "%A" stands for an address and is rewritten as "%x" before formatting: "dump %A %x" with
    // 0x1000 and 16 becomes "dump 1000 10". The search can restart at the front each time, because
    // the replacement contains no "%A".
    for (std::size_t at; (at = text.find("%A")) != std::string::npos;)
        text.replace(at, 2, "%x");
    return format_arguments(text, arguments);
}

void send_noecho_text(const std::string& text)
{
    if (monitor_debug)
        log_printf("sent[%s]\n", printable(text));
    // A failed write is reported but does not throw, so the caller goes on to its read.
    if (serial_write(*monitor.line, text) != 0)
        unfiltered_fprintf(*std_err_stream, "serial_write failed: %s\n", system_error_text(errno));
}

// A read that failed: the time-out, or the system's reason.
[[noreturn]] void read_failed(int status)
{
    if (status == serial_timeout)
        throw_formatted_error("Timeout reading from remote system.");
    // The message is built from errno, so nothing that may change errno can come between the
    // failed read and this call.
    raise_error_with_errno("remote-monitor");
}

// Returns the next character with the line ends folded if the monitor asks for that. It does not
// return failures: a time-out or an error throws, so callers need not test for negative values.
int monitor_read_char(int timeout)
{
    for (;;) {
        int c = serial_read_char(*monitor.line, timeout);
        if (c >= 0) {
            // Only seven bits count, which drops a parity bit: 0x8d is read as 0x0d, a carriage
            // return.
            c &= 0x7f;
            if (monitor_debug || remote_debug)
                print_exchange_trace("read -->", std::string(1, static_cast<char>(c)), "<--");
        }
        if (monitor.ops->flags & fold_newlines) {
            using folding = monitor_connection::folding;
            // With fold_newlines, any line end arrives as one '\r'. In "\r\n\r\n" the first '\r'
            // is returned and its '\n' dropped, which sets after_both; the next '\r' then starts a
            // new line end, so the caller sees two. "\n\r" works the same way, with its '\n'
            // turned into '\r'.
            if ((c == '\r' && monitor.fold == folding::after_nl) ||
                (c == '\n' && monitor.fold == folding::after_cr)) {
                monitor.fold = folding::after_both;
                continue;
            }
            if (c == '\n') {
                monitor.fold = folding::after_nl;
                c = '\r';
            } else
                monitor.fold = c == '\r' ? folding::after_cr : folding::other;
        }
        if (c >= 0)
            return c;
        // A Ctrl-C that interrupted the read: the reader decides what it means.
        if (c == serial_error && errno == EINTR && quit_flag) {
            // Coming back from here means that the wait goes on, so the read is tried again; a
            // quit leaves by exception.
            honour_interrupt();
            continue;
        }
        read_failed(c);
    }
}

// Reads until the text has come; with a buffer, what came is kept. -1 when the buffer overflowed.
int monitor_expect(std::string_view text, std::string* kept = nullptr, std::size_t size = 0)
{
    if (monitor_debug)
        log_printf("MON Expecting '%s'\n", printable(text));
    std::size_t matched = 0;
    std::string seen; // the characters of the current match attempt
    while (matched < text.size()) {
        honour_interrupt();
        const int c = monitor_read_char(monitor.timeout);
        if (kept && c != 0) {
            // Keeps at most size - 1 characters: with a size of 512, the 512th is refused. The
            // rest of the answer is then still on the line.
            if (size - kept->size() < 2)
                return -1;
            *kept += static_cast<char>(c);
        }
        // A Ctrl-C in the expected text matches whatever character comes, so a command containing
        // one is not held to a particular echo of it.
        if (c == text[matched] || text[matched] == '\x03') {
            seen += static_cast<char>(c);
            matched++;
            continue;
        }
        // Restart at the longest prefix of the text that ends what came.
        seen += static_cast<char>(c);
        // Starting again from nothing could miss a match that overlaps the failed one. When "aab"
        // is expected and "aaab" comes, the third 'a' fails against 'b', but the last two
        // characters are still the prefix "aa". The match resumes at 2, and the 'b' completes it.
        matched = 0;
        for (std::size_t length = std::min(seen.size(), text.size() - 1); length > 0; length--)
            if (std::string_view(seen).substr(seen.size() - length) == text.substr(0, length)) {
                matched = length;
                break;
            }
        // Only the matched prefix is kept, so this string never grows beyond the length of the
        // expected text.
        seen = std::string(text.substr(0, matched));
    }
    return kept ? static_cast<int>(kept->size()) : 0;
}

// What is kept includes the prompt itself, at its end.
int monitor_expect_prompt(std::string* kept = nullptr, std::size_t size = 0)
{
    trace("MON Expecting prompt\n");
    return monitor_expect(monitor.ops->prompt, kept, size);
}

// Reads until the pattern matches what came; the text read.
std::string monitor_expect_pattern(const regex_pattern& pattern)
{
    trace("MON Expecting regexp\n");
    std::string buffer;
    for (;;) {
        honour_interrupt();
        // Bounds the memory for a monitor that talks at length. The older half is dropped, and the
        // latest 1024 characters stay available for a match.
        if (buffer.size() >= 2048)
            buffer.erase(0, 1024);
        buffer += static_cast<char>(monitor_read_char(monitor.timeout));
        // Searched after each character, so reading stops as soon as the pattern first matches and
        // what follows stays on the line for the next reader.
        if (pattern_search(pattern, buffer) >= 0)
            return buffer;
    }
}

// For commands whose echo is absent or is read past by a later wait. Where an echo does come, the
// caller must not read a value before that wait, or it would read its own command.
void monitor_send_noecho(std::string_view format, std::initializer_list<format_argument> arguments = {})
{
    send_noecho_text(format_command(format, arguments));
}

void monitor_send(std::string_view format, std::initializer_list<format_argument> arguments = {})
{
    const std::string text = format_command(format, arguments);
    send_noecho_text(text);
    trace("ExpectEcho\n");
    // Reads past the echo so that the digits of the command are not taken for the answer. With
    // fold_newlines, a '\r' echoed as "\r\n" still matches, and the next read drops the '\n'.
    monitor_expect(text);
}

// A null string gives an empty result, which callers treat as "no such delimiter". A pattern that
// does not compile throws.
std::optional<regex_pattern> compile(const char* text)
{
    if (!text)
        return std::nullopt;
    regex_pattern pattern;
    if (const regex_error failure = regex_compile(text, 0, pattern); failure != regex_error::none)
        throw_formatted_error("compile_pattern: Can't compile pattern string `%s': %s!", text, regerror(failure));
    regex_compile_fastmap(pattern);
    return pattern;
}

// A routine in ops takes precedence over the table. Null means that the monitor does not have the
// register; in the table, a null entry, an empty name and an index out of range all count as that.
const char* register_name(int regnum)
{
    if (monitor.ops->register_name_routine)
        return monitor.ops->register_name_routine(regnum);
    const std::vector<const char*>& names = monitor.ops->register_names;
    if (regnum < 0 || static_cast<std::size_t>(regnum) >= names.size() || !names[regnum] || !*names[regnum])
        return nullptr;
    return names[regnum];
}

core_addr strip(core_addr address)
{
    return monitor.ops->flags & strip_address_bits ? kivarch_addr_bits_remove(target_kivarch, address) : address;
}

// Up to `count` digits, blanks skipped; the first other character ends them and is not kept.
std::string read_hex_digits(int count)
{
    std::string digits;
    while (static_cast<int>(digits.size()) < count) {
        const int c = monitor_read_char(monitor.timeout);
        if (c == ' ')
            continue;
        // The character that ends the digits has been taken from the line and is lost to later
        // waits. When the count is reached first, nothing more is read: a count of 4 on "12 34 56"
        // returns "1234" and leaves " 56".
        if (!is_hex_digit(static_cast<char>(c)))
            break;
        digits += static_cast<char>(c);
    }
    return digits;
}

// Blanks, then "0x".
bool read_hex_prefix()
{
    int c;
    do
        c = monitor_read_char(monitor.timeout);
    while (c == ' ');
    // The second character is read only if the first was '0'. On failure, then, one or two
    // characters are gone, and callers give up with an error instead of trying to go on.
    return c == '0' && monitor_read_char(monitor.timeout) == 'x';
}

// Walks the dump match by match: the pattern's first group is the register's name and the second
// its value, so "R0=12 R1=34" supplies R0 and then R1. The pattern must be set before the call.
void parse_register_dump(regcache* cache, std::string_view dump)
{
    trace("MON Parsing  register dump\n");
    regex_registers groups;
    while (!dump.empty()) {
        const int at = pattern_search(*monitor.register_pattern, dump, &groups);
        // An end of 0 means an empty match at the front. Nothing would be removed from the dump,
        // and the loop would never finish.
        if (at < 0 || groups.size() < 3 || groups[0].end <= 0)
            return;
        const std::string_view name = dump.substr(groups[1].start, groups[1].end - groups[1].start);
        const std::string_view value = dump.substr(groups[2].start, groups[2].end - groups[2].start);
        monitor.ops->supply_register(cache, name, value);
        dump.remove_prefix(static_cast<std::size_t>(groups[0].end));
    }
}

void dump_registers(regcache* cache)
{
    if (monitor.ops->dump_registers_routine) {
        monitor.ops->dump_registers_routine(cache);
        return;
    }
    // A monitor without a command for single registers must provide a dump routine, or both a dump
    // command and a pattern to read it with.
    if (!monitor.ops->dump_registers_command || !monitor.register_pattern)
        KIV_INTERNAL_ERROR("failed internal consistency check");
    monitor_dump_register_block(cache, monitor.ops->dump_registers_command);
}

// Follows the monitor's answer step by step: delimiter, optional "0x", digits, terminator, then
// the prompt. Each part is optional in ops, but their order here has to be the order in which the
// monitor prints them.
void fetch_register(regcache* cache, int regnum)
{
    const char* name = register_name(regnum);
    if (monitor_debug)
        log_printf("MON fetchreg %d '%s'\n", regnum, name ? name : "(null name)");
    const int size = register_size(target_kivarch, regnum);
    if (!name) {
        if (monitor_debug)
            log_printf("No register known for %d\n", regnum);
        // A register that the monitor does not know is supplied as zeros, so the cache holds a
        // value for it and does not ask again.
        const std::vector<byte> zeros(static_cast<std::size_t>(size));
        regcache_raw_supply(cache, regnum, zeros);
        return;
    }
    const monitor_register_commands& getreg = monitor.ops->getreg;
    monitor_send(getreg.command, {std::string_view(name)});
    if (getreg.resp_delim) {
        trace("EXP getreg.resp_delim\n");
        monitor_expect(getreg.resp_delim);
        // Such a monitor answers with an even register and its odd neighbour together. Asked for
        // register 5, it prints 4 first, so a second delimiter has to pass before the wanted
        // value.
        if ((monitor.ops->flags & paired_registers) && regnum < 32 && regnum % 2 == 1)
            monitor_expect(getreg.resp_delim);
    }
    if ((monitor.ops->flags & hex_prefix) && !read_hex_prefix())
        throw_formatted_error("Bad value returned from monitor while fetching register %x.", regnum);
    const std::string digits = read_hex_digits(2 * size);
    if (monitor_debug)
        log_printf("REGVAL '%s'\n", digits);
    if (getreg.term) {
        trace("EXP getreg.term\n");
        monitor_expect(getreg.term);
    }
    if (getreg.term_cmd) {
        trace("EMIT getreg.term.cmd\n");
        monitor_send(getreg.term_cmd);
    }
    // With a terminator and no closing command there is no wait for the prompt, so the terminator
    // has to cover the prompt by itself.
    if (!getreg.term || getreg.term_cmd)
        monitor_expect_prompt();
    // Supplied after the dialogue is over: if the digits turn out to be unusable, the error leaves
    // the line at a prompt.
    monitor_supply_register(cache, regnum, digits);
}

void monitor_fetch_registers(target_vector*, regcache* cache, int regno)
{
    trace("MON fetchregs\n");
    // Without a command for single registers, any request fetches them all through a dump,
    // whatever regno says.
    if (!monitor.ops->getreg.command) {
        dump_registers(cache);
        return;
    }
    // A negative regno stands for all registers, here and in monitor_store_registers.
    if (regno >= 0) {
        fetch_register(cache, regno);
        return;
    }
    for (int n = 0; n < kivarch_num_regs(target_kivarch); n++)
        fetch_register(cache, n);
}

void store_register(regcache* cache, int regnum)
{
    const char* name = register_name(regnum);
    if (!name) {
        trace("MON Cannot store unknown register\n");
        return;
    }
    const ulongest value = regcache_raw_read_unsigned(cache, regnum).value;
    if (monitor_debug)
        log_printf("MON storeg %d %0*llx\n", regnum, 2 * register_size(target_kivarch, regnum),
                   static_cast<unsigned long long>(value));
    const monitor_ops& ops = *monitor.ops;
    const std::string_view text_name = name;
    // Three forms of the command: value before name, name alone, or name before value. With the
    // name alone, the value is typed later, when the monitor asks for it.
    if (ops.flags & value_before_name)
        monitor_send(ops.setreg.command, {value, text_name});
    else if (ops.flags & interactive_setreg)
        monitor_send(ops.setreg.command, {text_name});
    else
        monitor_send(ops.setreg.command, {text_name, value});
    if (monitor.setreg_delim) {
        trace("EXP setreg.resp_delim\n");
        monitor_expect_pattern(*monitor.setreg_delim);
        // No wait for the echo is needed, since the wait that follows reads past it on its way.
        if (ops.flags & interactive_setreg)
            monitor_send_noecho("%llx\r", {static_cast<unsigned long long>(value)});
    }
    if (ops.setreg.term) {
        trace("EXP setreg.term\n");
        monitor_expect(ops.setreg.term);
        if (ops.flags & interactive_setreg)
            monitor_send_noecho("%llx\r", {static_cast<unsigned long long>(value)});
        monitor_expect_prompt();
    } else
        monitor_expect_prompt();
    // Some monitors stay in their register editing mode after a change. The closing command leaves
    // it and brings a prompt of its own, which has to be read as well.
    if (ops.setreg.term_cmd) {
        trace("EXP setreg_termcmd\n");
        monitor_send(ops.setreg.term_cmd);
        monitor_expect_prompt();
    }
}

void monitor_store_registers(target_vector*, regcache* cache, int regno)
{
    if (regno >= 0) {
        store_register(cache, regno);
        return;
    }
    for (int n = 0; n < kivarch_num_regs(target_kivarch); n++)
        store_register(cache, n);
}

// The monitor's answer goes through printable, so that stray control characters show up in the
// message.
[[noreturn]] void memory_error(std::string_view routine, core_addr address, std::string_view message,
                               std::string_view answer)
{
    throw_formatted_error("%s (%s): %s: %s", routine, format_target_address(target_kivarch, address), message,
                          printable(answer));
}

ulongest hex_value(std::string_view digits)
{
    ulongest value = 0;
    unpack_hex_number(digits, value);
    return value;
}

// Reads one unit of 4, 2 or 1 bytes and returns its size; the caller asks again for the rest. Six
// bytes at 0x1002 give a 2-byte read first and then, on the next call, a 4-byte read at 0x1004, if
// the monitor has both commands.
int read_memory_single(core_addr address, std::span<byte> buffer)
{
    trace("MON read single\n");
    const monitor_memory_commands& getmem = monitor.ops->getmem;
    int unit = 1;
    const char* command = getmem.byte_command;
    if (address % 4 == 0 && buffer.size() >= 4 && getmem.long_command)
        unit = 4, command = getmem.long_command;
    else if (address % 2 == 0 && buffer.size() >= 2 && getmem.word_command)
        unit = 2, command = getmem.word_command;
    monitor_send(command, {address});
    if (monitor.getmem_delim) {
        trace("EXP getmem.resp_delim\n");
        monitor_expect_pattern(*monitor.getmem_delim);
    }
    if ((monitor.ops->flags & hex_prefix) && !read_hex_prefix())
        memory_error("monitor_read_memory_single", address, "bad response from monitor", "");
    const std::string digits = read_hex_digits(2 * unit);
    if (static_cast<int>(digits.size()) < 2 * unit)
        memory_error("monitor_read_memory_single", address, "bad response from monitor", digits);
    if (getmem.term) {
        monitor_expect(getmem.term);
        if (getmem.term_cmd) {
            monitor_send(getmem.term_cmd);
            monitor_expect_prompt();
        }
    } else
        monitor_expect_prompt();
    if (digits.empty())
        memory_error("monitor_read_memory_single", address, "bad value from monitor", digits);
    // The monitor prints the unit as a number, while the buffer wants memory order: "12345678" is
    // stored as 12 34 56 78 on a big-endian target and as 78 56 34 12 on a little-endian one.
    store_unsigned(buffer.data(), static_cast<std::size_t>(unit), kivarch_byte_order(target_kivarch),
                   hex_value(digits));
    return unit;
}

// A dump of whole 16-byte lines, in pairs of digits from `dump_address` on: those before `address` are passed over.
// The line ends the dump; the bytes it gave are the count.
int read_dump_line(core_addr address, core_addr dump_address, std::string_view rest, std::span<byte> buffer,
                   const std::string& answer)
{
    std::size_t got = 0;
    while (!rest.empty() && rest[0] != '\n' && rest[0] != '\r' && got < buffer.size()) {
        if (is_hex_digit(rest[0]) && rest.size() >= 2 && is_hex_digit(rest[1])) {
            // For address 0x1004 in a line that starts at 0x1000, the first four pairs only
            // advance dump_address; the fifth is the first one stored.
            if (dump_address >= address)
                buffer[got++] = static_cast<byte>(hex_digit_value(rest[0]) * 16 + hex_digit_value(rest[1]));
            dump_address++;
            rest.remove_prefix(2);
        } else
            rest.remove_prefix(1);
    }
    // A line shorter than asked for is a partial read and not an error; a line without a single
    // wanted byte is.
    if (got == 0)
        memory_error("monitor_read_memory", address, "Failed to read via monitor", answer);
    return static_cast<int>(got);
}

// A dump of one value a byte, separated by anything but a line end; the whole buffer must come before the line ends.
void scan_dumped_bytes(core_addr address, std::string_view rest, std::span<byte> buffer, const std::string& answer)
{
    trace("MON scanning bytes\n");
    for (byte& value : buffer) {
        while (!rest.empty() && !is_hex_digit(rest[0])) {
            if (rest[0] == '\n' || rest[0] == '\r')
                memory_error("monitor_read_memory", address, "badly terminated response from monitor", answer);
            rest.remove_prefix(1);
        }
        if (rest.empty())
            memory_error("monitor_read_memory", address, "badly terminated response from monitor", answer);
        std::size_t digits = 0;
        // The whole run of digits is one value, so "12 34 56" fills three bytes. Here the
        // separators matter, unlike in read_dump_line, which takes the digits in pairs.
        while (digits < rest.size() && is_hex_digit(rest[digits]))
            digits++;
        value = static_cast<byte>(hex_value(rest.substr(0, digits)));
        rest.remove_prefix(digits);
    }
}

// Reads at most 16 bytes and returns how many, so longer transfers take several calls. The reply
// is collected as text first and then picked apart.
int read_memory(core_addr address, std::span<byte> buffer)
{
    if (buffer.empty()) {
        trace("Zero length call to monitor_read_memory\n");
        return 0;
    }
    if (monitor_debug)
        log_printf("MON read block ta(%s) ha(%s) %d\n", format_target_address(target_kivarch, address),
                   host_address_string(buffer.data()), static_cast<int>(buffer.size()));
    address = strip(address);
    const monitor_ops& ops = *monitor.ops;
    if (ops.flags & getmem_one_unit)
        return read_memory_single(address, buffer);

    std::size_t length = std::min<std::size_t>(buffer.size(), 16);
    // The request is cut so that it does not cross a 16-byte line. For 32 bytes at 0x100c the
    // length is first 16; the boundary is 0x1010, and 4 bytes remain for this call.
    const core_addr boundary = (address + 16) & ~core_addr(15);
    if (address + length > boundary && boundary > address)
        length = boundary - address;
    // Unless the monitor starts its dump exactly where asked, the line begins at the multiple of
    // 16 below, and read_dump_line needs that address to know which pairs to pass over.
    core_addr dump_address = ops.flags & exact_dump_address ? address : address & ~core_addr(15);
    const auto count = static_cast<core_addr>(length);
    // The second argument differs by monitor: for 12 bytes at 0x1004, one gets the end 0x1010 and
    // another the count 12. A monitor that prints whole lines gets just the start of the line.
    if (ops.flags & getmem_takes_range)
        monitor_send(ops.getmem.byte_command, {address, address + count});
    else if (ops.flags & getmem_16_byte_lines)
        monitor_send(ops.getmem.byte_command, {dump_address});
    else
        monitor_send(ops.getmem.byte_command, {address, count});

    std::string answer;
    if (ops.getmem.term) {
        if (monitor_expect(ops.getmem.term, &answer, 512) <= 0)
            memory_error("monitor_read_memory", address, "excessive response from monitor", answer);
        if (ops.getmem.term_cmd) {
            // Sent without waiting for the echo, because the wait for the prompt reads past it.
            send_noecho_text(ops.getmem.term_cmd);
            monitor_expect_prompt();
        }
    } else if (monitor_expect_prompt(&answer, 512) < 0)
        memory_error("monitor_read_memory", address, "excessive response from monitor", answer);

    std::string_view rest = answer;
    if (monitor.getmem_delim) {
        if (monitor_debug)
            log_printf("MON getmem.resp_delim %s\n", ops.getmem.resp_delim);
        regex_registers groups;
        if (pattern_search(*monitor.getmem_delim, rest, &groups) < 0)
            memory_error("monitor_read_memory", address, "bad response from monitor", answer);
        // What stands before the data, such as an address column, may contain hex digits too and
        // would otherwise be read as memory contents.
        rest.remove_prefix(static_cast<std::size_t>(groups[0].end));
    }
    if (monitor_debug)
        log_printf("MON scanning  %d ,%s '%s'\n", static_cast<int>(length), host_address_string(rest.data()), rest);
    if (ops.flags & getmem_16_byte_lines)
        return read_dump_line(address, dump_address, rest, buffer.first(length), answer);
    scan_dumped_bytes(address, rest, buffer.first(length), answer);
    return static_cast<int>(length);
}

// Typed into the monitor's editing mode for memory: one value a line, each answered by the prompt.
int write_memory_block(core_addr address, std::span<const byte> data)
{
    if (data.empty())
        return 0;
    const monitor_ops& ops = *monitor.ops;
    const kiv::byte_order order = kivarch_byte_order(target_kivarch);
    std::size_t written = 0;
    // Eight-byte lines are used only for more than 8 bytes in a multiple of 8: 16 bytes take two
    // lines, while 12 bytes go as twelve lines of one byte.
    if (data.size() > 8 && data.size() % 8 == 0 && ops.setmem.longlong_command) {
        monitor_send(ops.setmem.longlong_command, {address});
        monitor_expect_prompt();
        for (; written + 8 <= data.size(); written += 8) {
            const ulongest value = load_unsigned(data.data() + written, 8, order);
            monitor_send("%llx\r", {static_cast<unsigned long long>(value)});
            // The prompt after each value shows that the monitor has taken it and is ready for the
            // next one.
            monitor_expect_prompt();
        }
    } else {
        if (!ops.setmem.byte_command)
            throw_formatted_error("This monitor cannot write memory.");
        monitor_send(ops.setmem.byte_command, {address});
        monitor_expect_prompt();
        for (; written < data.size(); written++) {
            monitor_send("%x\r", {static_cast<unsigned>(data[written])});
            monitor_expect_prompt();
        }
    }
    if (ops.getreg.term_cmd) {
        monitor_send(ops.getreg.term_cmd);
        monitor_expect_prompt();
    }
    return static_cast<int>(written);
}

// Returns how many bytes were written, which may be fewer than given; the caller comes back with
// the rest. Without block_writes, one call writes one unit or one filled run.
int write_memory(core_addr address, std::span<const byte> data)
{
    if (monitor.ops->flags & block_writes)
        return write_memory_block(address, data);
    if (data.empty())
        return 0;
    const monitor_ops& ops = *monitor.ops;
    if (monitor_debug)
        log_printf("MON write %d %s\n", static_cast<int>(data.size()), format_target_address(target_kivarch, address));
    address = strip(address);
    if (ops.fill_command) {
        std::size_t zeros = 0;
        while (zeros < data.size() && data[zeros] == 0)
            zeros++;
        // Leading zeros are written with the fill command once there are at least five. The call
        // then returns after the run, and the data behind it is left for the next call.
        if (zeros > 4) {
            if (monitor_debug)
                log_printf("MON FILL %d\n", static_cast<int>(zeros));
            const auto count = static_cast<core_addr>(zeros);
            // The end address is the last byte filled: 8 zeros at 0x2000 are sent as 2000 to 2007,
            // or as a count of 8 where the monitor takes that.
            if (ops.flags & fill_takes_end_address)
                monitor_send(ops.fill_command, {address, address + count - 1, 0});
            else
                monitor_send(ops.fill_command, {address, count, 0});
            monitor_expect_prompt();
            return static_cast<int>(zeros);
        }
    }
    int unit = 1;
    const char* command = ops.setmem.byte_command;
    // As in the single read, the widest unit that the alignment, the remaining length and the
    // monitor's commands allow.
    if (address % 4 == 0 && data.size() >= 4 && ops.setmem.long_command)
        unit = 4, command = ops.setmem.long_command;
    else if (address % 2 == 0 && data.size() >= 2 && ops.setmem.word_command)
        unit = 2, command = ops.setmem.word_command;
    if (!command)
        throw_formatted_error("This monitor cannot write memory.");
    // Loaded in the target's byte order, because the monitor is given a number and stores it in
    // that order itself.
    const auto value = static_cast<unsigned>(
        load_unsigned(data.data(), static_cast<std::size_t>(unit), kivarch_byte_order(target_kivarch)));
    if (unit == 4 && monitor_debug) {
        // The unit as the debugger's own machine holds it, beside the value the monitor is given. That machine is
        // a big-endian PowerPC, whatever this build happens to run on, so the trace never depends on the host.
        log_printf("Hostval(%08x) val(%08x)\n",
                   static_cast<unsigned>(load_unsigned(data.data(), 4, kiv::byte_order::big)), value);
    }
    if (ops.flags & no_echo_on_setmem)
        monitor_send_noecho(command, {address, value});
    else if (ops.flags & interactive_setmem) {
        // Only the address goes out at first. The monitor then shows the present contents, and the
        // new value is typed once its delimiter or terminator has appeared.
        monitor_send_noecho(command, {address});
        if (monitor.setmem_delim) {
            trace("EXP setmem.resp_delim");
            monitor_expect_pattern(*monitor.setmem_delim);
            monitor_send_noecho("%x\r", {value});
        }
        if (ops.setmem.term) {
            trace("EXP setmem.term");
            monitor_expect(ops.setmem.term);
            monitor_send_noecho("%x\r", {value});
        }
        if (ops.setmem.term_cmd)
            monitor_send(ops.setmem.term_cmd);
    } else
        monitor_send(command, {address, value});
    // Shared by all the forms above; it also reads past echoes that were not waited for.
    monitor_expect_prompt();
    return unit;
}

int monitor_xfer_memory(core_addr address, std::span<byte> buffer, bool write, target_vector*)
{
    try {
        return write ? write_memory(address, buffer) : read_memory(address, buffer);
    } catch (const error_exception&) {
        // Set for callers that look at errno after a failed transfer; the error itself travels on
        // unchanged.
        errno = EIO;
        throw;
    }
}

void monitor_close(bool)
{
    // The line may be gone already, because a failed open closes and resets it.
    if (monitor.line)
        serial_close_handle(*monitor.line);
    monitor.line.reset();
    monitor.breakpoints.clear();
    delete_thread_silent(monitor_ptid);
    if (inferior* inf = find_inferior_pid(monitor_ptid.pid))
        exit_inferior_silent(inf->pid);
}

void monitor_detach(target_vector*, std::string_view, bool from_tty)
{
    pop_target();
    if (from_tty)
        filtered_printf("Ending remote %s debugging\n", top_target()->to_shortname);
}

void monitor_resume(target_vector*, ptid, bool step, kiv_signal)
{
    trace("MON resume\n");
    const monitor_ops& ops = *monitor.ops;
    // The first resume of such a monitor sends "run" even when a step was asked for, since the
    // program has not been started yet.
    if ((ops.flags & run_first) && monitor.first_resume) {
        monitor.first_resume = false;
        monitor_send("run\r");
    } else if (step)
        monitor_send(ops.step_command);
    else if (ops.continue_hook)
        ops.continue_hook();
    else
        monitor_send(ops.continue_command);
}

// A monitor may need a serial break, a command, or both. Neither an echo nor the prompt is read
// here: the caller, or the wait in progress, picks them up.
void monitor_stop(ptid)
{
    trace("MON stop\n");
    if (monitor.ops->flags & break_to_stop)
        serial_break(*monitor.line);
    if (monitor.ops->stop_command)
        monitor_send_noecho(monitor.ops->stop_command);
}

ptid monitor_wait(target_vector*, ptid, wait_status_record& status, int)
{
    status = {.kind = TARGET_WAITKIND_EXITED};
    // The program may run for any length of time, so the usual limit must not end the wait.
    const int saved = std::exchange(monitor.timeout, -1);
    // Puts the time-out back even when the wait is left by an exception, such as the user's
    // decision to give up.
    struct restore_timeout {
        int saved;
        ~restore_timeout() { monitor.timeout = saved; }
    } restore{saved};
    trace("MON wait\n");
    // Tells honour_interrupt that a Ctrl-C is now meant for the program; the guard takes this back
    // on any way out.
    const scoped_restore interruptible(monitor.waiting, true);
    monitor.interrupts = 0;
    std::string buffer;
    bool filtered = false;
    // A monitor with its own filter reads the line itself and fills in the status, which is then
    // left as the filter set it.
    if (monitor.ops->wait_filter) {
        honour_interrupt();
        monitor.ops->wait_filter(buffer, 2048, status);
        filtered = true;
    }
    while (!filtered) {
        honour_interrupt();
        const int got = monitor_expect_prompt(&buffer, 2048);
        if (got > 0)
            break;
        unfiltered_fprintf(*std_err_stream, "monitor_wait:  excessive response from monitor: %s.\n", buffer);
        if (got == 0)
            break;
        // After an overflow the text is printed and dropped, and the loop reads on, because the
        // prompt that marks the stop is still to come.
        buffer.clear();
    }
    // A 0x0f in the text marks the next character as program output. Both are stepped over
    // together, so 0x0f 'H' 0x0f 'i' prints "Hi".
    if (monitor_debug || remote_debug || (monitor.ops->flags & show_program_output))
        for (std::size_t i = 0; i + 1 < buffer.size(); i++)
            if (buffer[i] == '\x0f')
                filtered_putchar(buffer[++i]);
    // Restored here already, so that the register fetch below runs with the normal limit.
    monitor.timeout = saved;
    trace("Wait fetching registers after stop\n");
    monitor_fetch_registers(nullptr, get_current_regcache(), -1);
    // The prompt does not say why the program stopped, so the stop is reported as a trap.
    if (!filtered)
        status = {.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_TRAP};
    return inferior_ptid;
}

int monitor_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    const monitor_ops& ops = *monitor.ops;
    if (monitor_debug)
        log_printf("MON inst bkpt %s\n", format_target_address(arch, placement->placed_address));
    if (!ops.set_break)
        throw_formatted_error("No set_break defined for this monitor");
    core_addr address = strip(placement->placed_address);
    // Used for its length alone; the monitor plants the breakpoint by itself.
    const std::span<const byte> instruction = kivarch_breakpoint_from_pc(arch, address);
    // The stripped address is stored back, because monitor_remove_breakpoint looks for exactly
    // this value in the table.
    placement->placed_address = address;
    placement->placed_size = static_cast<int>(instruction.size());
    // The first free slot is taken. Its index matters later: monitors that clear by number are
    // given the index, so the table must follow the order in which the monitor numbers its
    // breakpoints.
    for (core_addr& slot : monitor.breakpoints)
        if (slot == 0) {
            slot = address;
            monitor_send(ops.set_break, {address});
            monitor_expect_prompt();
            return 0;
        }
    throw_formatted_error("Too many breakpoints (> %d) for monitor.", static_cast<int>(monitor.breakpoints.size()));
}

int monitor_remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    const monitor_ops& ops = *monitor.ops;
    const core_addr address = placement->placed_address;
    if (monitor_debug)
        log_printf("MON rmbkpt %s\n", format_target_address(arch, address));
    if (!ops.clr_break)
        throw_formatted_error("No clr_break defined for this monitor");
    for (std::size_t i = 0; i < monitor.breakpoints.size(); i++)
        if (monitor.breakpoints[i] == address) {
            monitor.breakpoints[i] = 0;
            if (ops.flags & clear_break_by_address)
                monitor_send(ops.clr_break, {address});
            else
                monitor_send(ops.clr_break, {static_cast<int>(i) + ((ops.flags & breakpoints_from_one) ? 1 : 0)});
            monitor_expect_prompt();
            return 0;
        }
    unfiltered_fprintf(*std_err_stream, "Can't find breakpoint associated with %s\n",
                       format_target_address(arch, address));
    return 1;
}

bool srec_acknowledged()
{
    const monitor_ops& ops = *monitor.ops;
    // A single '+' accepts the record; any other character is a refusal.
    if (ops.flags & srec_ack_plus)
        return monitor_read_char(monitor.timeout) == '+';
    if (ops.flags & srec_ack_spinner) {
        // The spinner's four characters carry no verdict. They are read only to clear them from
        // the line.
        for (int i = 0; i < 4; i++)
            monitor_read_char(1);
        return true;
    }
    return true;
}

void monitor_load(std::string_view args, bool)
{
    trace("MON load\n");
    const monitor_ops& ops = *monitor.ops;
    // A monitor with its own download routine handles everything, the arguments included.
    if (ops.load_routine) {
        ops.load_routine(*monitor.line, args, hash_mark_download);
        return;
    }
    std::string name(skip_spaces(args));
    core_addr offset = 0;
    if (const auto blank = name.find(' '); blank != std::string::npos) {
        const std::string_view rest = skip_spaces(std::string_view(name).substr(blank));
        ulongest value = 0;
        // The text after the first blank counts as an offset only if it is "0x" followed by hex
        // digits to the end: "prog.srec 0x100" loads prog.srec at offset 0x100. Otherwise the
        // whole text stays the file name, blanks included.
        if (rest.starts_with("0x") && unpack_hex_number(rest.substr(2), value).empty() && rest.size() > 2) {
            offset = static_cast<core_addr>(value);
            name.resize(blank);
        }
    }
    monitor_send(ops.load_command);
    // The records must not start before the monitor has announced that it is ready for them.
    if (ops.load_response)
        monitor_expect(ops.load_response);
    srec_download(*monitor.line, name, offset, 32, 63, hash_mark_download,
                  ops.flags & srec_ack ? srec_acknowledged : nullptr);
    monitor_expect_prompt();
    // The next resume then starts at the program's entry point.
    if (current_program_space->exec_file)
        regcache_write_pc(get_current_regcache(), static_cast<core_addr>(current_program_space->exec_file->start_address));
}

// Nothing runs yet: this only prepares the first resume and sets the program counter. The monitor
// has no way to pass arguments, so they are refused.
void monitor_create_inferior(target_vector*, std::string_view, std::string_view args, std::span<const std::string>,
                             bool)
{
    if (!skip_spaces(args).empty())
        throw_formatted_error("Args are not supported by the monitor.");
    monitor.first_resume = true;
    clear_proceed_status();
    if (current_program_space->exec_file)
        regcache_write_pc(get_current_regcache(), static_cast<core_addr>(current_program_space->exec_file->start_address));
}

void monitor_rcmd(std::string_view command, ui_file& output)
{
    if (!monitor.line)
        throw_formatted_error("monitor target not open.");
    // The user's text is an argument and not the template, so a percent sign in it is sent as
    // typed.
    monitor_send("%s\r", {command});
    std::string answer;
    monitor_expect_prompt(&answer, 1000);
    output.write(answer);
}

} // namespace

// Reads one hex value, stores it in the target's byte order and returns the text behind it, so
// that a caller can go on with the next value. Blanks between digits are skipped: "1234 5678" is
// the one value 0x12345678. A line end finishes the value and returns an empty rest.
std::string_view monitor_supply_register(regcache* cache, int regnum, std::string_view text)
{
    ulongest value = 0;
    bool consumed = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const char c = rest.front();
        if (c == ' ' || c == '\t') {
            rest.remove_prefix(1);
            continue;
        }
        if (c == '\r' || c == '\n') {
            rest = {};
            break;
        }
        // Passes over the prefix: in "0x1f" the '0' adds nothing, the 'x' is skipped, and the
        // result is 31.
        if (c == 'x') {
            consumed = true;
            rest.remove_prefix(1);
            continue;
        }
        if (!is_hex_digit(c))
            break;
        value = (value << 4) | static_cast<ulongest>(hex_digit_value(c));
        consumed = true;
        rest.remove_prefix(1);
    }
    if (monitor_debug)
        log_printf("Supplying Register %d %s\n", regnum, text);
    // A value of 0 is valid if something was read for it; the flag tells "0" from text without any
    // digits.
    if (value == 0 && !consumed)
        throw_formatted_error("monitor_supply_register (%d):  bad value from monitor: %s.", regnum, text);
    std::vector<byte> bytes(static_cast<std::size_t>(register_size(target_kivarch, regnum)));
    store_unsigned(bytes.data(), bytes.size(), kivarch_byte_order(target_kivarch), value);
    regcache_raw_supply(cache, regnum, bytes);
    return rest;
}

// Reads the line directly for binary protocols: all eight bits are kept, line ends are not folded,
// and an interrupted read fails instead of being tried again.
int monitor_read_byte()
{
    const int c = serial_read_char(*monitor.line, monitor.timeout);
    if (c < 0)
        read_failed(c);
    return c;
}

// Also meant for a monitor's own dump routine, which may call it once for each block of registers.
// register_pattern must be set, since the parser uses it without a test.
int monitor_dump_register_block(regcache* cache, const char* command)
{
    monitor_send(command);
    std::string buffer;
    monitor_expect_prompt(&buffer, 2048);
    parse_register_dump(cache, buffer);
    return 1;
}

const std::string& monitor_device_name()
{
    return monitor.device;
}

void monitor_target_init(target_vector& record)
{
    // The whole record is assigned, so whatever the caller had put there is lost. Names such as
    // to_shortname, which monitor_target_open prints, have to be filled in afterwards.
    record = {
        .to_close = monitor_close,
        .to_detach = monitor_detach,
        .to_resume = monitor_resume,
        .to_wait = monitor_wait,
        .to_fetch_registers = monitor_fetch_registers,
        .to_store_registers = monitor_store_registers,
        .to_prepare_to_store = [](regcache*) {},
        .to_xfer_memory = monitor_xfer_memory,
        .to_files_info = [](target_vector*) {
            filtered_printf("\tAttached to %s at %d baud.\n", monitor.device, baud_rate);
        },
        .to_insert_breakpoint = monitor_insert_breakpoint,
        .to_remove_breakpoint = monitor_remove_breakpoint,
        .to_kill = [](target_vector*) {},
        .to_load = monitor_load,
        .to_create_inferior = monitor_create_inferior,
        .to_mourn_inferior =
            [](target_vector*) {
                // The target leaves the stack first, and then the generic clean-up runs and the
                // made-up thread goes.
                unpush_target(monitor.ops->target);
                generic_mourn_inferior();
                delete_thread_silent(monitor_ptid);
            },
        .to_thread_alive = [](target_vector*, ptid thread) { return thread == monitor_ptid; },
        .to_pid_to_str = [](target_vector*, ptid thread) {
            return thread == monitor_ptid ? std::string("Thread <main>") : normal_pid_to_str(thread);
        },
        .to_stop = monitor_stop,
        .to_rcmd = monitor_rcmd,
        .to_log_command = serial_log_typed_command,
        .to_stratum = process_stratum,
        .to_has_all_memory = default_child_has_all_memory,
        .to_has_memory = default_child_has_memory,
        .to_has_stack = default_child_has_stack,
        .to_has_registers = default_child_has_registers,
        .to_has_execution = default_child_has_execution,
        .to_magic = target_magic,
    };
}

void monitor_target_open(std::string_view device, monitor_ops& ops, bool from_tty)
{
    // Catches a record that was not set up as a monitor_ops before its other fields are relied on.
    if (ops.magic != monitor_ops_magic)
        throw_formatted_error("Magic number of monitor_ops struct wrong.");
    device = skip_spaces(device);
    const char* name = ops.target->to_shortname;
    if (device.empty())
        throw_formatted_error("Use `target %s DEVICE-NAME' to use a serial port, or\n"
                              "`target %s HOST-NAME:PORT-NUMBER' to use a network connection.",
                              name, name);
    target_preopen(from_tty);
    // The patterns are compiled into locals while nothing has been changed yet: a bad one throws
    // and leaves an existing connection as it was.
    std::optional<regex_pattern> register_pattern = compile(ops.register_pattern);
    std::optional<regex_pattern> getmem_delim = compile(ops.getmem.resp_delim);
    std::optional<regex_pattern> setmem_delim = compile(ops.setmem.resp_delim);
    std::optional<regex_pattern> setreg_delim = compile(ops.setreg.resp_delim);
    // The earlier connection is dropped before the line is opened, since both may use the same
    // device.
    unpush_target(ops.target);

    serial_handle line = serial_open_named(device);
    if (!line)
        serial_open_failed(device);
    if (baud_rate != -1 && serial_set_baud(*line, baud_rate) != 0) {
        // Closing the line may change errno, and the message is meant to give the reason why the
        // speed could not be set.
        const int error_number = errno;
        serial_close_handle(*line);
        errno = error_number;
        raise_error_with_errno(device);
    }
    serial_make_raw(*line);
    serial_discard_input(*line);
    serial_set_stop_bits(*line, ops.stop_bits);

    // From here on the helpers that send and read can be used, as they all work on this global
    // state.
    monitor = {};
    monitor.ops = &ops;
    monitor.line = std::move(line);
    monitor.device = std::string(device);
    monitor.register_pattern = std::move(register_pattern);
    monitor.getmem_delim = std::move(getmem_delim);
    monitor.setmem_delim = std::move(setmem_delim);
    monitor.setreg_delim = std::move(setreg_delim);

    // A failure from here on closes the line again.
    try {
        // The board may be running a program, so it is first brought back to its prompt.
        if (ops.stop_command) {
            monitor_stop(monitor_ptid);
            if (!(ops.flags & no_echo_on_open)) {
                trace("EXP Open echo\n");
                monitor_expect_prompt();
            }
        }
        // One command at a time: the next is sent only after the prompt, as the monitor may not
        // listen while it works on the last.
        for (const char* command : ops.init_commands) {
            if (ops.flags & no_echo_on_open)
                monitor_send_noecho(command);
            else
                monitor_send(command);
            monitor_expect_prompt();
        }
        serial_discard_input(*monitor.line);
        // The size of the table is the limit on breakpoints, 8 if ops gives no number. It stays
        // empty for a monitor that cannot set any.
        if (ops.set_break)
            monitor.breakpoints.assign(static_cast<std::size_t>(ops.num_breakpoints ? ops.num_breakpoints : 8), 0);
        // Brings the monitor's own list in line with the table, in which all the slots start out
        // free.
        if (ops.clear_all_breaks_command) {
            monitor_send(ops.clear_all_breaks_command);
            monitor_expect_prompt();
        }
    } catch (const exception&) {
        serial_close_handle(*monitor.line);
        // The reset handle tells monitor_close and monitor_rcmd that there is no connection.
        monitor.line.reset();
        throw;
    }
    if (from_tty)
        filtered_printf("Remote target %s connected to %s\n", name, device);

    // The target is pushed only after the opening dialogue has succeeded, so a board that does not
    // answer never becomes the current target.
    push_target(ops.target);
    init_thread_list();
    inferior_ptid = monitor_ptid;
    inferior_appeared(current_inferior(), monitor_ptid.pid);
    add_thread_silent(monitor_ptid);
    // An empty line makes the monitor print a new prompt. Only the echo is read here, which leaves
    // that prompt for the wait that reports the first stop.
    monitor_send(ops.line_term);
    init_wait_for_inferior();
    start_remote(from_tty);
}

void _initialize_rom_monitor()
{
    add_setshow_boolean_cmd(hash_mark_download, {.name = "hash",
                                                 .set_doc = "Set display of activity while downloading a file.",
                                                 .show_doc = "Show display of activity while downloading a file.",
                                                 .help_doc = "When enabled, a hashmark '#' is displayed."});
    add_setshow_zinteger_cmd(monitor_debug,
                             {.name = "monitor",
                              .lists = debug_settings,
                              .set_doc = "Set debugging of remote monitor communication.",
                              .show_doc = "Show debugging of remote monitor communication.",
                              .help_doc = "When enabled, communication between KIV and the remote monitor\n"
                                          "is displayed."});
}

} // namespace kiv
