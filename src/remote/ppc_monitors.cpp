// The PPCBug and DINK32 monitors of PowerPC evaluation boards.
#include "remote/rom_monitor.h"

#include "cli/command.h"
#include "target/target.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>

namespace kiv {
namespace {

// Register 70, fpscr, has no name here: the monitors' names for it would write another register.
std::vector<const char*> register_names(const char* float_prefix, const char* pc, const char* lr, const char* ctr,
                                        const char* xer)
{
    // A std::string may keep a short text such as "fr12" inside the object itself, so a container
    // that moved its elements would leave the c_str() pointers dangling. Each call adds 64 texts
    // and removes none.
    static std::deque<std::string> texts; // the names live as long as the records, and never move
    std::vector<const char*> names;
    // The position in the vector is the register number: 0 to 31 here, 32 to 63 in the next loop,
    // then 64 to 69 in the order of the last list. A changed order would give the monitor another
    // register's name.
    for (int n = 0; n < 32; n++)
        names.push_back(texts.emplace_back("r" + std::to_string(n)).c_str());
    for (int n = 0; n < 32; n++)
        names.push_back(texts.emplace_back(float_prefix + std::to_string(n)).c_str());
    for (const char* name : {pc, "msr", "cr", lr, ctr, xer})
        names.push_back(name);
    return names;
}

// A name that the lookup does not know gives -1, and the pair is skipped without an error.
void register_from_dump(regcache* cache, std::string_view name, std::string_view value)
{
    if (const int regnum = monitor_dump_register_number(name); regnum >= 0)
        monitor_supply_register(cache, regnum, value);
}

// Group 1 is the name and group 2 the value: "R3   =0000001F" gives "R3" and "0000001F". At least
// one blank must stand before the "=" and none after it.
constexpr const char* register_pattern = "\\(\\w+\\) +=\\([0-9a-fA-F]+\\b\\)";

// Both PPCBug ports share this description; just the load command and the target differ.
// Breakpoints are cleared by address, so clr_break takes the same %x as set_break.
monitor_ops ppcbug_ops(const char* load_command, target_vector* target)
{
    return {
        .flags = clear_break_by_address | fold_newlines,
        .init_commands = {"\r"},
        .continue_command = "g\r",
        .step_command = "t\r",
        .set_break = "br %x\r",
        .clr_break = "nobr %x\r",
        .clear_all_breaks_command = "nobr\r",
        .fill_command = "bf %x:%x %x;b\r",
        .setmem = {.byte_command = "ms %x %02x\r", .word_command = "ms %x %04x\r", .long_command = "ms %x %08x\r"},
        .getmem = {.byte_command = "md %x:%x;b\r", .word_command = "md %x:%x;b\r", .long_command = "md %x:%x;b\r",
                   .resp_delim = " "},
        .setreg = {.command = "rs %s %x\r"},
        .getreg = {.command = "rs %s\r", .resp_delim = "="},
        .dump_registers_command = "rd\r",
        .register_pattern = register_pattern,
        .supply_register = register_from_dump,
        .load_command = load_command,
        .prompt = "PPC1-Bug>",
        .line_term = "\r",
        .target = target,
        .stop_bits = 1,
        .register_names = register_names("fr", "ip", "spr8", "spr9", "spr1"),
        .magic = monitor_ops_magic,
    };
}

target_vector ppcbug_target, ppcbug1_target, dink32_target;
monitor_ops ppcbug0, ppcbug1, dink32;

// Each monitor target opens the line with its own description of the board.
template <monitor_ops& ops>
void open_monitor(std::string_view device, bool from_tty)
{
    // The description is a template argument because to_open is a plain function pointer, with no
    // parameter that could carry it.
    monitor_target_open(device, ops, from_tty);
}

void add_monitor_target(target_vector& target, const char* shortname, const char* longname, const char* doc,
                        void (*open)(std::string_view, bool))
{
    // Comes before the fields below, so that nothing it writes can replace them.
    monitor_target_init(target);
    target.to_shortname = shortname;
    target.to_longname = longname;
    target.to_doc = doc;
    target.to_open = open;
    add_target(&target);
}

} // namespace

// "R3", "FR12", "IP", "SPR8": the monitors' names in a register dump.
int monitor_dump_register_number(std::string_view name)
{
    if (name.size() < 2 || name.size() > 4)
        return -1;
    // Gives -1 for no digits, for more than two and for any other character. The cast is needed
    // because std::isdigit is undefined for a negative char.
    auto digits = [](std::string_view text) {
        if (text.empty() || text.size() > 2 || !std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return -1;
        return text.size() == 1 ? text[0] - '0' : 10 * (text[0] - '0') + (text[1] - '0');
    };
    if (name.starts_with("FR")) {
        const int n = digits(name.substr(2));
        // The floating-point registers follow the 32 general ones: "FR12" gives 32 + 12 = 44. The
        // test keeps a bad number at -1 instead of turning it into 31.
        return n < 0 ? -1 : 32 + n;
    }
    if (name.starts_with('R'))
        return digits(name.substr(1));
    // Matched exactly, in upper case. The numbers must agree with the order in register_names:
    // "SPR8" gives 67, the place where ppcbug_ops puts "spr8".
    static constexpr std::pair<std::string_view, int> special[] = {
        {"IP", 64}, {"MSR", 65}, {"CR", 66}, {"SPR8", 67}, {"SPR9", 68}, {"SPR1", 69}, {"SPR0", 70}};
    for (const auto& [text, number] : special)
        if (name == text)
            return number;
    return -1;
}

void _initialize_ppc_monitors()
{
    ppcbug0 = ppcbug_ops("lo 0\r", &ppcbug_target);
    ppcbug1 = ppcbug_ops("lo 1\r", &ppcbug1_target);
    // The commands that set memory and registers carry the address or the name but no value, which
    // is what the two interactive flags mark. Breakpoints are cleared by a decimal number, not by
    // address as in PPCBug.
    dink32 = {
        .flags = fill_takes_end_address | getmem_takes_range | fold_newlines | srec_ack | hex_prefix |
                 paired_registers | interactive_setreg | interactive_setmem | getmem_16_byte_lines |
                 breakpoints_from_one | srec_ack_spinner,
        .init_commands = {"\r"},
        .continue_command = "go +\r",
        .step_command = "tr +\r",
        .set_break = "bp 0x%x\r",
        .clr_break = "bp %d\r",
        .setmem = {.byte_command = "mm -b %x\r", .word_command = "mm -w %x\r", .long_command = "mm %x\r",
                   .term = " ?  "},
        .getmem = {.byte_command = "md %x\r", .resp_delim = "        "},
        .setreg = {.command = "rm %s\r", .term = " ?  "},
        .getreg = {.command = "rd %s\r", .resp_delim = ": "},
        .dump_registers_command = "rd r\r",
        .register_pattern = register_pattern,
        .supply_register = register_from_dump,
        .load_command = "dl -k\r",
        .load_response = "Set Input Port : set to Keyboard Port\r",
        .prompt = "DINK32_603 >>",
        .line_term = "\r",
        .target = &dink32_target,
        .stop_bits = 1,
        .register_names = register_names("f", "srr0", "lr", "ctr", "xer"),
        .magic = monitor_ops_magic,
    };

    add_monitor_target(ppcbug_target, "ppcbug", "PowerPC PPCBug monitor on port 0",
                       "Debug via the PowerPC PPCBug monitor using port 0.\n"
                       "Specify the serial device it is connected to (e.g. /dev/ttya).",
                       open_monitor<ppcbug0>);
    add_monitor_target(ppcbug1_target, "ppcbug1", "PowerPC PPCBug monitor on port 1",
                       "Debug via the PowerPC PPCBug monitor using port 1.\n"
                       "Specify the serial device it is connected to (e.g. /dev/ttya).",
                       open_monitor<ppcbug1>);
    add_monitor_target(dink32_target, "dink32", "DINK32 monitor",
                       "Debug using the DINK32 monitor.\nSpecify the serial device it is connected to (e.g. /dev/ttya).",
                       open_monitor<dink32>);
}

} // namespace kiv
