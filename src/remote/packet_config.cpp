/*
 * Keeps, for each optional packet of the remote protocol, what the user asked for and what is
 * known of the stub's support, and offers this and other remote settings as commands. All of it
 * rests on one table of rows. reset_packet_support sets the rows to what the user's settings
 * imply, then the qSupported features and the replies judged by packet_ok turn unknown rows into
 * enabled or disabled ones. A caller has to look at a row's support before it sends, since
 * packet_ok treats an answer to a disabled packet as an internal error. register_packet_settings
 * creates the commands.
 */
#include "remote/packet_config.h"

#include "cli/help.h"
#include "common/errors.h"
#include "common/options.h"
#include "remote/protocol.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <array>
#include <deque>
#include <charconv>
#include <utility>

namespace kiv {

// Filled by register_packet_settings and hung below "set remote" and "show remote".
// show_remote_command also walks the second list to print the settings.
command_list remote_set_list, remote_show_list;

// Holds one of the texts in interrupt_sequence_names. Readers compare the text and not the
// pointer, and treat a word they do not know as an internal error.
const char* interrupt_sequence_mode = "Ctrl-C";
bool interrupt_on_connect = false;

namespace {

// Indexed by packet_row_index, so the entries must stand in the order of that enumeration, and a
// new packet needs its place in both. The first text is the name used on the wire or in
// qSupported, the second one makes the command name: "X" is set by "binary-download-packet". The
// rows Z0 to Z4 must stay next to each other, because the Z-packet switch loops over them.
std::array<packet_support_row, PACKET_MAX> rows{{
    {"vCont", "verbose-resume"},
    {"X", "binary-download"},
    {"qSymbol", "symbol-lookup"},
    {"P", "set-register"},
    {"p", "fetch-register"},
    {"Z0", "software-breakpoint"},
    {"Z1", "hardware-breakpoint"},
    {"Z2", "write-watchpoint"},
    {"Z3", "read-watchpoint"},
    {"Z4", "access-watchpoint"},
    {"vFile:open", "hostio-open"},
    {"vFile:pread", "hostio-pread"},
    {"vFile:pwrite", "hostio-pwrite"},
    {"vFile:close", "hostio-close"},
    {"vFile:unlink", "hostio-unlink"},
    {"vFile:readlink", "hostio-readlink"},
    {"qXfer:auxv:read", "read-aux-vector"},
    {"qXfer:features:read", "target-features"},
    {"qXfer:libraries:read", "library-info"},
    {"qXfer:libraries-svr4:read", "library-info-svr4"},
    {"qXfer:memory-map:read", "memory-map"},
    {"qXfer:spu:read", "read-spu-object"},
    {"qXfer:spu:write", "write-spu-object"},
    {"qXfer:osdata:read", "osdata"},
    {"qXfer:threads:read", "threads"},
    {"qXfer:statictrace:read", "read-sdata-object"},
    {"qXfer:trace-frame-info:read", "traceframe-info"},
    {"qXfer:uib:read", "unwind-info-block"},
    {"qGetTIBAddr", "get-thread-information-block-address"},
    {"qGetTLSAddr", "get-thread-local-storage-address"},
    {"qSupported", "supported-packets"},
    {"QPassSignals", "pass-signals"},
    {"QProgramSignals", "program-signals"},
    {"qSearch:memory", "search-memory"},
    {"vAttach", "attach"},
    {"vRun", "run"},
    {"QStartNoAckMode", "noack"},
    {"vKill", "kill"},
    {"qXfer:siginfo:read", "read-siginfo-object"},
    {"qXfer:siginfo:write", "write-siginfo-object"},
    {"qAttached", "query-attached"},
    {"ConditionalTracepoints", "conditional-tracepoints"},
    {"ConditionalBreakpoints", "conditional-breakpoints"},
    {"BreakpointCommands", "breakpoint-commands"},
    {"FastTracepoints", "fast-tracepoints"},
    {"StaticTracepoints", "static-tracepoints"},
    {"InstallInTrace", "install-in-trace"},
    {"bc", "reverse-continue"},
    {"bs", "reverse-step"},
    {"TracepointSource", "TracepointSource"},
    {"QAllow", "allow"},
    {"qXfer:fdpic:read", "read-fdpic-loadmap"},
    {"QDisableRandomization", "disable-randomization"},
    {"QAgent", "agent"},
}};

// On and off settle the matter at once. Automatic leaves it unknown, until a qSupported feature or
// the first reply decides.
packet_support support_from(auto_boolean detect)
{
    switch (detect) {
    case auto_boolean::on: return packet_support::enabled;
    case auto_boolean::off: return packet_support::disabled;
    case auto_boolean::automatic: break;
    }
    return packet_support::unknown;
}

const char* support_word(packet_support support)
{
    switch (support) {
    case packet_support::enabled: return "enabled";
    case packet_support::disabled: return "disabled";
    case packet_support::unknown: return "unknown";
    }
    // Reached just for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new enumerator is not handled.
    return "internal-error";
}

void show_row(ui_file& stream, const packet_support_row& row)
{
    if (row.detect == auto_boolean::automatic)
        unfiltered_fprintf(stream, "Support for the `%s' packet is auto-detected, currently %s.\n", row.name,
                           support_word(row.support));
    else
        unfiltered_fprintf(stream, "Support for the `%s' packet is currently %s.\n", row.name,
                           support_word(row.support));
}

// The settings' callbacks know their row by their instance.
template <std::size_t N>
void after_set_row(bool)
{
    // Setting a row also discards what was learnt about the stub. Back on automatic, the row is
    // unknown and will be probed again.
    rows[N].support = support_from(rows[N].detect);
}

template <std::size_t N>
void show_row_setting(ui_file& stream, std::string_view)
{
    show_row(stream, rows[N]);
}

// Expands the indices 0 to PACKET_MAX - 1 into one pair of functions for each row. The callbacks
// are plain function pointers that cannot carry an index, so each row needs instances of its own.
template <std::size_t... N>
constexpr auto make_row_callbacks(std::index_sequence<N...>)
{
    return std::array<std::pair<void (*)(bool), void (*)(ui_file&, std::string_view)>, sizeof...(N)>{
        {{after_set_row<N>, show_row_setting<N>}...}};
}

// Lets register_packet_row pick by a run-time index what the templates need at compile time. In
// each pair, first is the after-set function and second the show function, and both must match the
// use below.
constexpr auto row_callbacks = make_row_callbacks(std::make_index_sequence<PACKET_MAX>());

// The value of the common Z-packet switch. It is copied into the five rows when it is set. A later
// change of a single row does not come back here, so the rows may differ from it.
auto_boolean z_packet_detect = auto_boolean::automatic;

int hardware_watchpoint_limit = -1;
int hardware_watchpoint_length_limit = -1;
int hardware_breakpoint_limit = -1;

// Creates the set and show commands of one row, named after its title. A legacy row also gets an
// alias made from its packet name: "P-packet" stands for "set-register-packet".
void register_packet_row(packet_row_index index, bool legacy)
{
    packet_support_row& row = rows[index];
    const std::string title = string_printf("%s-packet", row.title);
    const std::string set_doc = string_printf("Set use of remote protocol `%s' (%s) packet", row.name, row.title);
    const std::string show_doc = string_printf("Show current use of remote protocol `%s' (%s) packet", row.name,
                                               row.title);
    static std::deque<std::string> texts; // the commands' texts live as long as the commands, and never move
    const std::string& name = texts.emplace_back(title);
    add_setshow_auto_boolean_cmd(row.detect, {.name = name,
                                              .category = command_class::obscure,
                                              .lists = {&remote_set_list, &remote_show_list},
                                              .set_doc = texts.emplace_back(set_doc),
                                              .show_doc = texts.emplace_back(show_doc),
                                              .show_function = row_callbacks[index].second,
                                              .after_set = row_callbacks[index].first});
    if (legacy) {
        const std::string& alias = texts.emplace_back(string_printf("%s-packet", row.name));
        // The same alias goes into both lists, since set and show look their names up separately.
        add_alias_cmd(alias, name, command_class::obscure, false, remote_set_list);
        add_alias_cmd(alias, name, command_class::obscure, false, remote_show_list);
    }
}

// Takes a word or a number. A word changes whether the limit is fixed and keeps the size, a number
// changes the size and keeps the other. Both are worked out in local copies and stored at the very
// end, so bad syntax or a refused question leaves the limit as it was.
void set_memory_packet_size(memory_packet_limit& limit, std::string_view args)
{
    args = remove_trailing_whitespace(skip_spaces(args));
    if (args.empty())
        throw_formatted_error("Argument required (integer, `fixed' or `limited').");
    bool fixed = limit.fixed;
    int size = limit.size;
    if (args == "hard" || args == "fixed")
        fixed = true;
    else if (args == "soft" || args == "limit")
        fixed = false;
    else {
        int base = 10;
        std::string_view digits = args;
        // The prefix chooses the base as in C: "0x400" is 1024 and "0400" is 256. A lone "0" must
        // keep its only digit, so it is read as decimal.
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            base = 16, digits.remove_prefix(2);
        else if (digits.size() > 1 && digits.starts_with('0'))
            base = 8, digits.remove_prefix(1);
        unsigned long long value = 0;
        // No digits at all leaves end at the start, which also refuses "-5", as no sign is
        // accepted for an unsigned value. When the number is out of range, value stays 0, so the
        // error code has to be tested below, or a huge number would count as 0.
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        if (end == digits.data())
            throw_formatted_error("Invalid %s (bad syntax).", limit.name);
        // A size beyond any packet, however many digits it has, is the largest there is.
        const bool too_large = problem == std::errc::result_out_of_range || value > unsigned(max_packet_size) * 1024ULL;
        size = too_large ? max_packet_size : static_cast<int>(value);
    }
    // Asked just on the step from limited to fixed, where the reduction to what the target can
    // take is given up. A limit that is already fixed changes its size without a question.
    if (fixed && !limit.fixed &&
        !query_user("The target may not be able to correctly handle a %s\nof %ld bytes. Change the packet size? ",
                    limit.name, static_cast<long>(size)))
        throw_formatted_error("Packet size not changed.");
    limit.fixed = fixed;
    limit.size = size;
}

// Prints two numbers that may differ: the size as it was set, then the one that
// effective_memory_packet_size makes of it.
void show_memory_packet_size(const memory_packet_limit& limit)
{
    filtered_printf("The %s is %ld. ", limit.name, static_cast<long>(limit.size));
    const auto size = static_cast<long>(effective_memory_packet_size(limit));
    if (limit.fixed)
        filtered_printf("Packets are fixed at %ld bytes.\n", size);
    else
        filtered_printf("Packets are limited to %ld bytes.\n", size);
}

// The words that the command accepts. Each needs its branch in send_interrupt and in the show
// function below, as both raise an internal error for others.
constexpr const char* interrupt_sequence_names[] = {"Ctrl-C", "BREAK", "BREAK-g"};

bool remote_break = false;

} // namespace

// Returns the row itself and not a copy, so a change made through the reference is seen by all
// later checks of that packet.
packet_support_row& packet_row(packet_row_index index)
{
    return rows[index];
}

packet_support packet_support_of(packet_row_index index)
{
    return rows[index].support;
}

// An empty reply is the protocol's way to say that a packet is not known. "E" with exactly two hex
// digits, such as "E01", is an error, and so is text that starts with "E.". Others, such as "E0"
// or "E012", count as ok.
packet_result check_packet_reply(std::string_view reply)
{
    if (reply.empty())
        return packet_result::unknown;
    if (reply.size() == 3 && reply[0] == 'E' && is_hex_digit(reply[1]) && is_hex_digit(reply[2]))
        return packet_result::error;
    if (reply.starts_with("E."))
        return packet_result::error;
    return packet_result::ok;
}

// Judges a reply and learns from it whether the stub knows the packet. It is meant for replies to
// the packet of this row, since another reply would settle the wrong row.
packet_result packet_ok(std::string_view reply, packet_row_index index)
{
    packet_support_row& row = rows[index];
    const packet_result result = check_packet_reply(reply);
    // An error reply counts as support too: a stub that refuses a request with "E01" has
    // understood the packet.
    if (result != packet_result::unknown) {
        if (row.support == packet_support::unknown) {
            if (remote_debug)
                log_printf("Packet %s (%s) is supported\n", row.name, row.title);
            row.support = packet_support::enabled;
        } else if (row.support == packet_support::disabled)
            KIV_INTERNAL_ERROR("packet_ok: attempt to use a disabled packet");
        return result;
    }
    if (row.support == packet_support::enabled) {
        // On automatic, enabled means that the stub itself claimed or showed support before, so an
        // empty reply contradicts it. Otherwise the user has forced the packet on, and the stub
        // does not know it.
        if (row.detect == auto_boolean::automatic)
            throw_formatted_error("Protocol error: %s (%s) conflicting enabled responses.", row.name, row.title);
        throw_formatted_error("Enabled packet %s (%s) not recognized by stub", row.name, row.title);
    }
    if (row.support == packet_support::unknown) {
        if (remote_debug)
            log_printf("Packet %s (%s) is NOT supported\n", row.name, row.title);
        // Remembered, so that callers that check the support first can use another way from now
        // on. This one gets the unknown result back.
        row.support = packet_support::disabled;
    }
    return result;
}

// Drops what was learnt from a stub, as another one may support other packets. Rows that the user
// has switched on or off keep that state, the automatic ones become unknown.
void reset_packet_support()
{
    for (packet_support_row& row : rows)
        row.support = support_from(row.detect);
}

void supported_packet_feature(std::string_view feature, packet_row_index index, packet_support reported,
                              bool has_value)
{
    if (has_value) {
        report_warning("Remote qSupported response supplied an unexpected value for \"%s\".", feature);
        return;
    }
    // What the stub reports settles just an open question. A row that the user has switched on or
    // off is no longer unknown here, so the user's choice wins.
    if (rows[index].support == packet_support::unknown)
        rows[index].support = reported;
}

// Takes the packet size from the qSupported reply, as hexadecimal digits: "400" means 1024 bytes.
// Whatever is refused here leaves the negotiated size unchanged.
void packet_size_feature(std::string_view feature, packet_support reported, const std::string_view* value)
{
    if (reported != packet_support::enabled)
        return;
    if (!value || value->empty()) {
        report_warning("Remote target reported \"%s\" without a size.", feature);
        return;
    }
    ulongest size = 0;
    bool overflow = false;
    std::string_view digits = *value;
    for (; !digits.empty() && is_hex_digit(digits.front()); digits.remove_prefix(1)) {
        // Tested before the shift: from 0x10000000 on, another digit would need more than 32 bits.
        // The flag stays set, so later digits cannot hide the overflow.
        overflow |= size > 0xfffffff;
        size = (size << 4) | static_cast<ulongest>(hex_digit_value(digits.front()));
    }
    // Digits that are left over mean that the loop met a character that is not hexadecimal. The
    // upper bound makes the conversions to int below exact, so this test has to come before them.
    if (!digits.empty() || overflow || size > 0x7fffffff) {
        report_warning("Remote target reported \"%s\" with a bad size: \"%s\".", feature, *value);
        return;
    }
    if (size > ulongest(max_packet_size)) {
        report_warning("limiting remote suggested packet size (%d bytes) to %d", static_cast<int>(size),
                       max_packet_size);
        size = max_packet_size;
    }
    remote_state.negotiated_packet_size = static_cast<int>(size);
}

// Each setting by its own name and its value. The Z-packet switch stands for five rows that are shown one by one,
// and the plain commands on the list (the switches named after packets, the memory packet sizes) are no settings.
void show_remote_command(std::string_view, bool from_tty)
{
    ui_out& uiout = *current_uiout;
    ui_out_tuple show_list(uiout, "showlist");
    for (const auto& entry : remote_show_list) {
        // An alias would show the same setting twice, once as "P-packet" and once as
        // "set-register-packet".
        if (entry->alias_target || entry->type != show_cmd || entry->name == "Z-packet")
            continue;
        // Made anew for each entry, so that the name and the value printed by the entry's own show
        // function belong to one option.
        ui_out_tuple option(uiout, "option");
        uiout.field_string("name", entry->name);
        uiout.text(":  ");
        cmd_func(*entry, {}, from_tty);
    }
}

void register_packet_settings()
{
    static constexpr std::string_view remote_doc = "Remote protocol specific variables\n"
                                                   "Configure various remote-protocol specific variables such as\n"
                                                   "the packets being used";
    // "set remote" without a setting lists the commands, while "show remote" alone prints the
    // values of the settings.
    add_prefix_cmd(
        "remote", command_class::internals,
        [](std::string_view, bool) { help_list(remote_set_list, "set remote ", command_class::none, *std_out_stream); },
        remote_doc, remote_set_list, "set remote ", false, setlist);
    add_prefix_cmd("remote", command_class::internals, show_remote_command, remote_doc, remote_show_list,
                   "show remote ", false, showlist);

    // Gives each row its commands. Three rows also get the alias with the bare packet name.
    // "P-packet" and "p-packet" differ in case alone and name different rows: one writes
    // registers, the other fetches them.
    for (int index = 0; index < PACKET_MAX; index++) {
        const auto row = static_cast<packet_row_index>(index);
        register_packet_row(row, row == PACKET_X || row == PACKET_P || row == PACKET_p);
    }

    add_setshow_auto_boolean_cmd(
        z_packet_detect,
        {.name = "Z-packet",
         .category = command_class::obscure,
         .lists = {&remote_set_list, &remote_show_list},
         .set_doc = "Set use of remote protocol `Z' packets",
         .show_doc = "Show use of remote protocol `Z' packets ",
         .help_doc = "When set, KIV will attempt to use the remote breakpoint and watchpoint\npackets.",
         .show_function =
             [](ui_file& stream, std::string_view) {
                 for (int row = PACKET_Z0; row <= PACKET_Z4; row++)
                     show_row(stream, rows[row]);
             },
         .after_set =
             [](bool) {
                 // Overwrites what was set for the five rows one by one. Both fields must change
                 // together, because the support is derived from detect and is what callers look
                 // at.
                 for (int row = PACKET_Z0; row <= PACKET_Z4; row++) {
                     rows[row].detect = z_packet_detect;
                     rows[row].support = support_from(z_packet_detect);
                 }
             }});

    add_setshow_enum_cmd(
        interrupt_sequence_mode, interrupt_sequence_names,
        {.name = "interrupt-sequence",
         .category = command_class::support,
         .lists = {&remote_set_list, &remote_show_list},
         .set_doc = "Set interrupt sequence to remote target.",
         .show_doc = "Show interrupt sequence to remote target.",
         .help_doc = "Valid value is \"Ctrl-C\", \"BREAK\" or \"BREAK-g\". The default is \"Ctrl-C\".",
         .show_function = [](ui_file& stream, std::string_view) {
             const std::string_view mode = interrupt_sequence_mode;
             if (mode == "Ctrl-C")
                 unfiltered_fprintf(stream, "Send the ASCII ETX character (Ctrl-c) to the remote target to interrupt "
                                            "the execution of the program.\n");
             else if (mode == "BREAK")
                 unfiltered_fprintf(stream, "send a break signal to the remote target to interrupt the execution of "
                                            "the program.\n");
             else if (mode == "BREAK-g")
                 unfiltered_fprintf(stream, "Send a break signal and 'g' a.k.a. Magic SysRq g to the remote target to "
                                            "interrupt the execution of Linux kernel.\n");
             else
                 KIV_INTERNAL_ERROR("Invalid value for interrupt_sequence_mode: %s.", mode);
         }});
    add_setshow_boolean_cmd(interrupt_on_connect,
                            {.name = "interrupt-on-connect",
                             .category = command_class::support,
                             .lists = {&remote_set_list, &remote_show_list},
                             .set_doc = "Set whether interrupt-sequence is sent to remote target when kiv "
                                        "connects to.",
                             .show_doc = "Show whether interrupt-sequence is sent to remote target when kiv "
                                         "connects to.",
                             .help_doc = "If set, interrupt sequence is sent to remote target."});
    // The older switch writes straight into interrupt_sequence_mode: on selects "BREAK", off
    // selects "Ctrl-C", even if "BREAK-g" was set before. It does not follow changes made by the
    // newer command, and its show function prints nothing.
    const setting_commands remotebreak = add_setshow_boolean_cmd(
        remote_break, {.name = "remotebreak",
                       .set_doc = "Set whether to send break if interrupted.",
                       .show_doc = "Show whether to send break if interrupted.",
                       .help_doc = "If set, a break, instead of a cntrl-c, is sent to the remote target.",
                       .show_function = [](ui_file&, std::string_view) {},
                       .after_set = [](bool) { interrupt_sequence_mode = remote_break ? "BREAK" : "Ctrl-C"; }});
    deprecate_cmd(remotebreak.set, "set remote interrupt-sequence");

    // A plain command and not a setting, because its argument may be a number or a word. The
    // parsing is shared, and the lambda just picks the limit.
    add_cmd(
        "memory-read-packet-size", command_class::none,
        [](std::string_view args, bool) { set_memory_packet_size(memory_read_packet_limit, args); },
        "Set the maximum number of bytes per memory-read packet.\n"
        "Specify the number of bytes in a packet or 0 (zero) for the\n"
        "default packet size.  The actual limit is further reduced\n"
        "dependent on the target.  Specify ``fixed'' to disable the\n"
        "further restriction and ``limit'' to enable that restriction.",
        remote_set_list);
    add_cmd(
        "memory-write-packet-size", command_class::none,
        [](std::string_view args, bool) { set_memory_packet_size(memory_write_packet_limit, args); },
        "Set the maximum number of bytes per memory-write packet.\n"
        "Specify the number of bytes in a packet or 0 (zero) for the\n"
        "default packet size.  The actual limit is further reduced\n"
        "dependent on the target.  Specify ``fixed'' to disable the\n"
        "further restriction and ``limit'' to enable that restriction.",
        remote_set_list);
    add_cmd(
        "memory-read-packet-size", command_class::none,
        [](std::string_view, bool) { show_memory_packet_size(memory_read_packet_limit); },
        "Show the maximum number of bytes per memory-read packet.", remote_show_list);
    add_cmd(
        "memory-write-packet-size", command_class::none,
        [](std::string_view, bool) { show_memory_packet_size(memory_write_packet_limit); },
        "Show the maximum number of bytes per memory-write packet.", remote_show_list);
    // An older name at the top level for the write limit. It works on the same object as
    // "memory-write-packet-size", so a change by either is seen by both. No replacement is named
    // in the deprecation.
    deprecate_cmd(add_cmd(
                      "remotewritesize", command_class::none,
                      [](std::string_view args, bool) { set_memory_packet_size(memory_write_packet_limit, args); },
                      "Set the maximum number of bytes per memory write packet (deprecated).", setlist),
                  std::nullopt);
    add_cmd(
        "remotewritesize", command_class::none,
        [](std::string_view, bool) { show_memory_packet_size(memory_write_packet_limit); },
        "Show the maximum number of bytes per memory write packet (deprecated).", showlist);

    add_setshow_zinteger_cmd(hardware_watchpoint_limit,
                             {.name = "hardware-watchpoint-limit",
                              .lists = {&remote_set_list, &remote_show_list},
                              .set_doc = "Set the maximum number of target hardware watchpoints.",
                              .show_doc = "Show the maximum number of target hardware watchpoints.",
                              .help_doc = "Specify a negative limit for unlimited."});
    add_setshow_zinteger_cmd(hardware_watchpoint_length_limit,
                             {.name = "hardware-watchpoint-length-limit",
                              .lists = {&remote_set_list, &remote_show_list},
                              .set_doc = "Set the maximum length (in bytes) of a target hardware watchpoint.",
                              .show_doc = "Show the maximum length (in bytes) of a target hardware watchpoint.",
                              .help_doc = "Specify a negative limit for unlimited."});
    add_setshow_zinteger_cmd(hardware_breakpoint_limit,
                             {.name = "hardware-breakpoint-limit",
                              .lists = {&remote_set_list, &remote_show_list},
                              .set_doc = "Set the maximum number of target hardware breakpoints.",
                              .show_doc = "Show the maximum number of target hardware breakpoints.",
                              .help_doc = "Specify a negative limit for unlimited."});
    // Names no lists, unlike the limits above, so it is not placed among the "remote" commands.
    add_setshow_integer_cmd(remote_address_size,
                            {.name = "remoteaddresssize",
                             .category = command_class::obscure,
                             .set_doc = "Set the maximum size of the address (in bits) in a memory packet.",
                             .show_doc = "Show the maximum size of the address (in bits) in a memory packet."});
}

// The three limits are returned as the user set them. A negative value, which is the default,
// means unlimited, so callers must test for it before they compare a count or a length.
int remote_hardware_watchpoint_limit()
{
    return hardware_watchpoint_limit;
}
int remote_hardware_watchpoint_length_limit()
{
    return hardware_watchpoint_length_limit;
}
int remote_hardware_breakpoint_limit()
{
    return hardware_breakpoint_limit;
}

} // namespace kiv
