/*
 * Turns unprintable bytes into backslash escapes for strings, for names shown at the console and
 * for the log of exchanges with a device. Strings and names share one routine for a single
 * character, while protocol bytes have their own set of letters and use hexadecimal. The log keeps
 * its line state between calls, so that pieces of one exchange join up.
 */
#include "ui/escapes.h"

#include "common/errors.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// The counterpart in `to` of the character in `from`, or zero.
char translate(char c, std::string_view from, std::string_view to)
{
    return char_at(to, from.find(c));
}

void append_escaped_char(std::string& out, char c, char quote)
{
    // A control character without a letter falls through to three octal digits: a vertical tab,
    // 11, becomes \013.
    if (const char letter = translate(c, "\a\b\t\n\f\r\033", "abtnfre"))
        out.append({'\\', letter});
    else if (c < ' ' || (c >= 127 && (c < 160 || print_sevenbit_strings)))
        string_appendf(out, "\\%.3o", c);
    else if (c == '\\' || c == quote)
        out.append({'\\', c});
    else
        out += c;
}

} // namespace

std::string escaped_string(std::string_view text, char quote)
{
    std::string escaped;
    for (char c : text)
        append_escaped_char(escaped, c, quote);
    return escaped;
}

std::string with_visible_controls(std::string_view text)
{
    const auto is_hidden = [](char c) { return (c < ' ' && c != '\t') || c == 127; };
    if (std::ranges::none_of(text, is_hidden))
        return std::string(text);
    std::string shown;
    for (char c : text) {
        // Zero as the quote means that no quotation mark is escaped; a backslash is not hidden, so
        // it stays single.
        if (is_hidden(c))
            append_escaped_char(shown, c, '\0');
        else
            shown += c;
    }
    return shown;
}

void print_escaped_string_filtered(std::string_view text, char quote, ui_file& stream)
{
    filtered_fputs(escaped_string(text, quote), stream);
}

std::string escaped_protocol_byte(unsigned char c)
{
    if (const char letter = translate(static_cast<char>(c), "\\\b\f\n\r\t\v", "\\bfnrtv"))
        return {'\\', letter};
    return is_print(c) ? string_printf("%c", c) : string_printf("\\x%02x", c);
}

void print_exchange_trace(std::string_view prefix, std::string_view text, std::string_view suffix)
{
    exchange_trace_state& log = exchange_trace;
    ui_file& out = *std_log_stream;
    // A newline that opens this piece completes a carriage return that ended the last one, and
    // belongs on the same line.
    if (text.starts_with('\n'))
        log.after_carriage_return = false;
    // The unfinished line is closed with its own suffix, not the new one, before the new prefix
    // starts another.
    if (!log.at_line_start && (log.after_carriage_return || prefix != log.prefix)) {
        unfiltered_fputs(log.suffix, out);
        unfiltered_fputs("\n", out);
        unfiltered_fputs(prefix, out);
    }
    if (std::exchange(log.at_line_start, false))
        unfiltered_fputs(prefix, out);
    log.prefix = prefix;
    log.suffix = suffix;
    for (const char c : text) {
        unfiltered_fputs(escaped_protocol_byte(static_cast<unsigned char>(c)), out);
        if (c == '\n')
            log.at_line_start = true;
        log.after_carriage_return = c == '\r';
    }
    // A newline anywhere in the text ends the line, but only after the whole piece is written.
    if (log.at_line_start) {
        unfiltered_fputs(suffix, out);
        unfiltered_fputs("\n", out);
    }
}

} // namespace kiv
