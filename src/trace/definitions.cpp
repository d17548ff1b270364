// Status, tracepoint and variable lines, both ways, and the merging of a target's definitions with the debugger's own.
#include "trace/definitions.h"

#include "arch/kivarch.h"
#include "breakpoint/tracepoints.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "ui/output.h"
#include "utility/ascii.h"

#include <algorithm>
#include <ranges>
#include <climits>
#include <limits>

namespace kiv {

namespace {

// Skips the separator that the grammar expects there, whatever it is.
void skip_separator(std::string_view& text)
{
    if (!text.empty())
        text.remove_prefix(1);
}

int unpack_int(std::string_view& text)
{
    return static_cast<int>(unpack_hex_number(text));
}

struct status_key {
    std::string_view name;
    void (*apply)(std::string_view& value, std::string_view entry, trace_status& status);
};

// A count or a tracepoint's number, which cut down to fit would be another.
void read_number_into(std::string_view& value, std::string_view entry_end, int& field, std::string_view what)
{
    const std::string_view text = value.substr(0, static_cast<std::size_t>(entry_end.data() - value.data()));
    field = static_cast<int>(unpack_fitting_number(value, INT_MAX, what, text, "status"));
}

// The text up to the next ':' of the entry, decoded; the value follows.
std::string_view take_until_colon(std::string_view& value, std::string_view entry_end)
{
    const std::size_t colon = value.substr(0, entry_end.data() - value.data()).find(':');
    const std::size_t length =
        colon == std::string_view::npos ? static_cast<std::size_t>(entry_end.data() - value.data()) : colon;
    const std::string_view text = value.substr(0, length);
    value.remove_prefix(length);
    return text;
}

constexpr status_key status_keys[] = {
    {"tfull",
     [](std::string_view& value, std::string_view, trace_status& status) {
         status.stop_reason = trace_stop_reason::buffer_full;
         unpack_hex_number(value);
     }},
    {"tnotrun",
     [](std::string_view& value, std::string_view, trace_status& status) {
         status.stop_reason = trace_stop_reason::never_run;
         unpack_hex_number(value);
     }},
    {"tpasscount",
     [](std::string_view& value, std::string_view entry_end, trace_status& status) {
         status.stop_reason = trace_stop_reason::pass_count;
         read_number_into(value, entry_end, status.stopping_tracepoint, "Stopping tracepoint number");
     }},
    {"tstop",
     [](std::string_view& value, std::string_view entry_end, trace_status& status) {
         status.stop_reason = trace_stop_reason::stop_command;
         const std::string_view description = take_until_colon(value, entry_end);
         if (value.starts_with(':')) {
             status.stop_description = hex_decode_text(description);
             value.remove_prefix(1);
             unpack_hex_number(value);
         }
     }},
    {"tdisconnected",
     [](std::string_view& value, std::string_view, trace_status& status) {
         status.stop_reason = trace_stop_reason::disconnected;
         unpack_hex_number(value);
     }},
    {"terror",
     [](std::string_view& value, std::string_view entry_end, trace_status& status) {
         status.stop_reason = trace_stop_reason::error;
         status.stop_description = hex_decode_text(take_until_colon(value, entry_end));
         if (value.starts_with(':')) {
             value.remove_prefix(1);
             read_number_into(value, entry_end, status.stopping_tracepoint, "Stopping tracepoint number");
         }
     }},
    {"tframes",
     [](std::string_view& value, std::string_view entry_end, trace_status& s) {
         read_number_into(value, entry_end, s.frames, "Trace frame count");
     }},
    {"tcreated",
     [](std::string_view& value, std::string_view entry_end, trace_status& s) {
         read_number_into(value, entry_end, s.frames_created, "Created trace frame count");
     }},
    {"tfree",
     [](std::string_view& value, std::string_view entry_end, trace_status& s) {
         read_number_into(value, entry_end, s.buffer_free, "Free trace buffer size");
     }},
    {"tsize",
     [](std::string_view& value, std::string_view entry_end, trace_status& s) {
         read_number_into(value, entry_end, s.buffer_size, "Trace buffer size");
     }},
    {"disconn",
     [](std::string_view& value, std::string_view, trace_status& s) { s.disconnected = unpack_hex_number(value); }},
    {"circular",
     [](std::string_view& value, std::string_view, trace_status& s) { s.circular = unpack_hex_number(value); }},
    {"starttime", [](std::string_view& value, std::string_view,
                     trace_status& s) { s.start_time = static_cast<longest>(unpack_hex_number(value)); }},
    {"stoptime", [](std::string_view& value, std::string_view,
                    trace_status& s) { s.stop_time = static_cast<longest>(unpack_hex_number(value)); }},
    {"username",
     [](std::string_view& value, std::string_view entry_end, trace_status& s) {
         s.user_name = hex_decode_text(value.substr(0, entry_end.data() - value.data()));
     }},
    {"notes", [](std::string_view& value, std::string_view entry_end,
                 trace_status& s) { s.notes = hex_decode_text(value.substr(0, entry_end.data() - value.data())); }},
};

void parse_definition_fields(std::string_view& body, uploaded_tp& record, bool& enabled, int& step, int& pass,
                             int& type, std::string_view line)
{
    enabled = body.starts_with('E');
    skip_separator(body);
    skip_separator(body);
    step = static_cast<int>(unpack_fitting_number(body, INT_MAX, "Tracepoint step count", line));
    skip_separator(body);
    pass = static_cast<int>(unpack_fitting_number(body, INT_MAX, "Tracepoint pass count", line));
    type = bp_tracepoint;
    while (body.starts_with(':')) {
        body.remove_prefix(1);
        const char field = body.empty() ? '\0' : body.front();
        if (field == 'F') {
            body.remove_prefix(1);
            type = bp_fast_tracepoint;
            record.orig_size = unpack_int(body);
        } else if (field == 'S') {
            body.remove_prefix(1);
            type = bp_static_tracepoint;
        } else if (field == 'X') {
            body.remove_prefix(1);
            const ulongest length = unpack_hex_number(body);
            skip_separator(body);
            const std::size_t digits = static_cast<std::size_t>(std::min<ulongest>(2 * length, body.size()));
            record.cond = std::string(body.substr(0, digits));
            body.remove_prefix(digits);
        } else {
            report_warning("Unrecognized char '%c' in tracepoint definition, skipping rest", field);
            return;
        }
    }
}

// The debugger's tracepoint with the same settings and a location at the address, if any.
bp_location* matching_location(const uploaded_tp& record)
{
    if (record.address >> 32)
        return nullptr;
    for (tracepoint* t : list_all_tracepoints()) {
        if (t->type != record.type || t->step_count != record.step || t->pass_count != record.pass ||
            t->cond_string != record.cond_string)
            continue;
        for (const bp_location_ref& location : t->locations)
            if (location->address == record.address)
                return location.get();
    }
    return nullptr;
}

bool variable_name_taken(std::string_view name)
{
    return find_trace_state_variable(name) != nullptr;
}

std::string free_variable_name(const uploaded_tsv& record)
{
    const std::string base = record.name.empty() ? "__tsv" : record.name;
    std::string name = record.name.empty() ? "__tsv_0" : record.name;
    for (int counter = record.name.empty() ? 1 : 0; variable_name_taken(name); ++counter)
        name = string_printf("%s_%d", base, counter);
    return name;
}

} // namespace

// A number that names a tracepoint, a variable or an address must fit what it names: one cut down to fit would name
// another. So must a count, which cut down would be another count.
ulongest unpack_fitting_number(std::string_view& text, ulongest most, std::string_view what, std::string_view line,
                               std::string_view source)
{
    while (text.starts_with('0') && text.size() > 1 && value_of_hex_digit(text[1]) >= 0)
        text.remove_prefix(1);
    const std::size_t digits = static_cast<std::size_t>(
        std::ranges::find_if(text, [](char c) { return value_of_hex_digit(c) < 0; }) - text.begin());
    // Nor may a number be missing: read as 0, it would leave the rest of the line to be taken for the next fields.
    if (digits == 0)
        throw_formatted_error("%s missing in %s '%s'", what, source, line);
    const bool too_long = digits > 2 * sizeof(ulongest);
    const ulongest number = unpack_hex_number(text);
    if (too_long || number > most)
        throw_formatted_error("%s out of range in %s '%s'", what, source, line);
    return number;
}

ulongest unpack_hex_number(std::string_view& text)
{
    ulongest number = 0;
    while (!text.empty() && value_of_hex_digit(text.front()) >= 0) {
        number = number << 4 | static_cast<ulongest>(value_of_hex_digit(text.front()));
        text.remove_prefix(1);
    }
    return number;
}

std::string hex_encode(std::string_view text)
{
    std::string digits;
    digits.reserve(text.size() * 2);
    for (const char c : text)
        digits += string_printf("%02x", static_cast<unsigned char>(c));
    return digits;
}

std::string hex_decode_text(std::string_view digits)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = value_of_hex_digit(digits[i]), low = value_of_hex_digit(digits[i + 1]);
        if (high < 0 || low < 0)
            break;
        text += static_cast<char>(high << 4 | low);
    }
    return text;
}

void parse_status_line(std::string_view line, trace_status& status)
{
    status.running_known = true;
    status.running = line.starts_with('1');
    status.stop_reason = trace_stop_reason::unknown;
    status.stop_description.reset();
    status.frames = status.frames_created = status.buffer_free = status.buffer_size = -1;
    status.disconnected = status.circular = false;
    status.user_name.clear();
    status.notes.clear();
    status.start_time = status.stop_time = 0;

    std::string_view rest = line.substr(line.empty() ? 0 : 1);
    while (!rest.empty()) {
        rest.remove_prefix(1); // the ';'
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            throw_formatted_error("Malformed trace status, at %s\nStatus line: '%s'\n", rest, line);
        const std::size_t end_offset = std::min(rest.find(';'), rest.size());
        const std::string_view entry_end = rest.substr(end_offset);
        const std::string_view key = rest.substr(0, colon);
        const auto known = std::ranges::find_if(status_keys, [&](const status_key& row) {
            return row.name.substr(0, std::min(key.size(), row.name.size())) == key && key.size() <= row.name.size();
        });
        if (colon > end_offset || known == std::end(status_keys)) {
            rest = entry_end; // skipped, up to the next ';'
            continue;
        }
        std::string_view value = rest.substr(colon + 1);
        known->apply(value, entry_end, status);
        rest = entry_end;
    }
}

std::string status_line(const trace_status& status)
{
    std::string line = string_printf("%c;%s", status.running ? '1' : '0', stop_reason_name(status.stop_reason));
    if (status.stop_reason == trace_stop_reason::error)
        line += ":" + hex_encode(status.stop_description.value_or(""));
    line += string_printf(":%x", static_cast<std::uint32_t>(status.stopping_tracepoint));
    if (status.frames >= 0)
        line += string_printf(";tframes:%x", status.frames);
    if (status.frames_created >= 0)
        line += string_printf(";tcreated:%x", status.frames_created);
    if (status.buffer_free >= 0)
        line += string_printf(";tfree:%x", status.buffer_free);
    if (status.buffer_size >= 0)
        line += string_printf(";tsize:%x", status.buffer_size);
    if (status.disconnected)
        line += string_printf(";disconn:%x", 1);
    if (status.circular)
        line += string_printf(";circular:%x", 1);
    return line;
}

uploaded_tp& find_or_add_uploaded_tp(uploaded_tracepoints& list, int number, ulongest address)
{
    const auto [place, added] = list.places.try_emplace({number, address}, list.records.size());
    if (added) // until a definition line says otherwise, it is a plain tracepoint
        list.records.push_back(uploaded_tp{.number = number, .type = bp_tracepoint, .address = address});
    return list.records[place->second];
}

uploaded_tsv& find_or_add_uploaded_tsv(uploaded_variables& list, int number)
{
    const auto [place, added] = list.places.try_emplace(number, list.records.size());
    if (added)
        list.records.push_back(uploaded_tsv{.number = number});
    return list.records[place->second];
}

void parse_tracepoint_line(std::string_view line, uploaded_tracepoints& list)
{
    if (line.empty())
        return;
    const char piece = line.front();
    std::string_view body = line.substr(1);
    const int number = static_cast<int>(unpack_fitting_number(body, INT_MAX, "Tracepoint number", line));
    skip_separator(body);
    const ulongest address =
        unpack_fitting_number(body, std::numeric_limits<core_addr>::max(), "Tracepoint address", line);
    skip_separator(body);

    switch (piece) {
    case 'T': {
        uploaded_tp scratch;
        bool enabled;
        int step, pass, type;
        parse_definition_fields(body, scratch, enabled, step, pass, type, line);
        uploaded_tp& record = find_or_add_uploaded_tp(list, number, address);
        record.type = type;
        record.enabled = enabled;
        record.step = step;
        record.pass = pass;
        record.orig_size = scratch.orig_size;
        record.cond = std::move(scratch.cond);
        return;
    }
    case 'A': find_or_add_uploaded_tp(list, number, address).actions.emplace_back(body); return;
    case 'S': find_or_add_uploaded_tp(list, number, address).step_actions.emplace_back(body); return;
    case 'Z': {
        uploaded_tp& record = find_or_add_uploaded_tp(list, number, address);
        const bool is_at = body.starts_with("at:"), is_cond = body.starts_with("cond:"),
                   is_cmd = body.starts_with("cmd:");
        std::string_view rest = body;
        for (int separators = 0; separators < 3 && !rest.empty(); ++separators) {
            const std::size_t colon = rest.find(':');
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        std::string text = hex_decode_text(rest);
        if (is_at)
            record.at_string = std::move(text);
        else if (is_cond)
            record.cond_string = std::move(text);
        else if (is_cmd)
            record.cmd_strings.push_back(std::move(text));
        return;
    }
    case 'V': parse_tracepoint_status_line(body, nullptr, find_or_add_uploaded_tp(list, number, address)); return;
    default: report_warning("Unrecognized tracepoint piece '%c', ignoring", piece);
    }
}

void parse_tracepoint_status_line(std::string_view line, tracepoint* t, uploaded_tp& record)
{
    const std::string_view status = line;
    int& hit_count = t ? t->hit_count : record.hit_count;
    const ulongest hits = unpack_fitting_number(line, INT_MAX, "Tracepoint hit count", status, "status");
    // The hits of several statuses add up, and the sum must fit as well.
    if (longest{hit_count} + static_cast<longest>(hits) > INT_MAX)
        throw_formatted_error("Tracepoint hit count out of range in status '%s'", status);
    skip_separator(line);
    const ulongest usage = unpack_hex_number(line);
    hit_count += static_cast<int>(hits);
    (t ? t->traceframe_usage : record.traceframe_usage) += usage;
}

void parse_tsv_line(std::string_view line, uploaded_variables& list)
{
    const std::string_view whole = line;
    const int number = static_cast<int>(unpack_fitting_number(line, INT_MAX, "Trace state variable number", whole));
    skip_separator(line);
    const auto initial = static_cast<longest>(unpack_hex_number(line));
    skip_separator(line);
    const bool builtin = unpack_hex_number(line) != 0;
    skip_separator(line);
    uploaded_tsv& record = find_or_add_uploaded_tsv(list, number);
    record.initial_value = initial;
    record.builtin = builtin;
    record.name = hex_decode_text(line);
}

std::string encode_tracepoint_source(int number, ulongest address, std::string_view kind, std::string_view source,
                                     std::size_t buffer_size)
{
    if (80 + kind.size() > buffer_size)
        throw_formatted_error("Buffer too small for source encoding");
    std::string payload = string_printf("%x:%s:%s:%x:%x:", static_cast<std::uint32_t>(number), hex_minimal(address, 8),
                                        kind, 0, static_cast<std::uint32_t>(source.size()));
    if (payload.size() + 2 * source.size() >= buffer_size)
        throw_formatted_error("Source string too long for buffer");
    return payload + hex_encode(source);
}

void merge_target_tracepoints(uploaded_tracepoints& list)
{
    for (const uploaded_tp& record : list.records | std::views::reverse) {
        check_quit();
        if (bp_location* location = matching_location(record)) {
            location->inserted = true;
            auto* t = static_cast<tracepoint*>(location->owner);
            filtered_printf("Assuming tracepoint %d is same as target's tracepoint %d at %s.\n", t->number,
                            record.number, format_target_address(location->arch, location->address));
            t->number_on_target = record.number;
            continue;
        }
        const std::string where = format_target_address(get_current_arch(), static_cast<core_addr>(record.address));
        if (tracepoint* t = create_tracepoint_from_upload(record)) {
            filtered_printf("Created tracepoint %d for target's tracepoint %d at %s.\n", t->number, record.number,
                            where);
            t->number_on_target = record.number;
        } else {
            filtered_printf("Failed to create tracepoint for target's tracepoint %d at %s, skipping it.\n",
                            record.number, where);
        }
    }
    list = {};
}

void merge_target_tsvs(uploaded_variables& list)
{
    std::vector<tsv_s>& variables = all_trace_state_variables();
    for (tsv_s& variable : variables)
        variable.number = 0;
    for (const uploaded_tsv& record : list.records | std::views::reverse) {
        tsv_s* variable = record.name.empty() ? nullptr : find_trace_state_variable(record.name);
        if (variable) {
            if (info_verbose)
                filtered_printf("Assuming trace state variable $%s is same as target's variable %d.\n", variable->name,
                                record.number);
        } else {
            variable = &create_trace_state_variable(free_variable_name(record));
            variable->initial_value = record.initial_value;
            variable->builtin = record.builtin;
            if (info_verbose)
                filtered_printf("Created trace state variable $%s for target's variable %d.\n", variable->name,
                                record.number);
        }
        variable->number = record.number;
    }
    int highest = 0;
    for (const tsv_s& variable : variables)
        highest = std::max(highest, variable.number);
    for (tsv_s& variable : variables)
        if (variable.number == 0)
            variable.number = ++highest;
    list = {};
}

} // namespace kiv
