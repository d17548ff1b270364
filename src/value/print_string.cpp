// Printing characters and strings with their quotes, escapes and repeated runs, and reading strings from the target.

#include "value/print_string.h"

#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "lang/language.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "value/charset.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

// Reads strings from target memory and turns target characters into quoted, escaped text.
// val_print_string fetches the bytes with read_target_string and hands them to the current
// language's printer, then reports any read error after the text. print_generic_string decodes
// bytes one step at a time, groups equal neighbours into runs and passes them to string_layout,
// which adds the quotes and commas and leaves the escapes to literal_text. The text is gathered in
// the intermediate character set and converted to the host's in one go at the end. Lengths are
// counted in characters in some places and in bytes in others, with the character width linking
// the two.
bool is_nul(std::span<const byte> character)
{
    return std::ranges::all_of(character, [](byte b) { return b == 0; });
}

// The size test must come first, as last() needs at least `width` bytes. Only the final `width`
// bytes are looked at, so the caller has to pass whole characters.
bool ends_in_nul(std::span<const byte> bytes, unsigned width)
{
    return bytes.size() >= width && is_nul(bytes.last(width));
}

encoding encoding_of(type* character_type, std::string_view charset)
{
    return {charset, check_typedef(character_type)->length, type_byte_order(character_type)};
}

// The text of a literal, gathered in the intermediate character set.
class literal_text {
public:
    explicit literal_text(const encoding& source) : source_(source) {}

    void append(std::string_view text)
    {
        // Text added here, such as a closing quote, separates an earlier numeric escape from what
        // follows, so a digit after it needs no escape.
        text_ += text;
        after_number_ = false;
    }

    // A digit just after a numeric escape would read as part of it, so it is escaped too.
    void emit_escaped_char(const wchar_iterator::step& step, char quote)
    {
        char c = step.character;
        // The flag holds for one character only, so it is cleared here and set again if this
        // character is itself written as a number. Byte 1 followed by '7' gives \001\067, and a
        // further 'x' is then written plainly.
        bool after_number = std::exchange(after_number_, false);
        if (step.result == WCHAR_OK && is_print(c) && !(after_number && is_digit(c))) {
            // A quote of 0 matches no printable character, which is how add_incomplete_sequence
            // leaves both kinds of quote unescaped.
            if (c == quote || c == '\\')
                text_ += '\\';
            text_ += c;
        } else if (step.result == WCHAR_OK && c >= '\a' && c <= '\r') {
            // The control characters 7 to 13 are consecutive and the letters stand in the same
            // order: a newline is 10, so index 3 picks 'n'.
            text_ += {'\\', "abtnvfr"[c - '\a']};
        } else {
            emit_numeric_escapes(step.source);
        }
    }

    void print(ui_file& stream) const
    {
        std::string host_text;
        convert_between_encodings({intermediate_charset}, {host_charset()},
                                  {reinterpret_cast<const byte*>(text_.data()), text_.size()}, host_text,
                                  TRANSLIT_ESCAPE);
        filtered_fputs(host_text, stream);
    }

private:
    void emit_numeric_escapes(std::span<const byte> bytes)
    {
        for (; bytes.size() >= source_.width; bytes = bytes.subspan(source_.width)) {
            ulongest code = extract_unsigned_integer(bytes.first(source_.width), source_.order);
            // Up to 0777 a code fits three octal digits; above that it is written in hex. With
            // two-byte little-endian characters, the bytes e9 00 give \351 and 3c 04 give \x43c.
            if (code <= 0777)
                string_appendf(text_, "\\%.3o", code);
            else
                string_appendf(text_, "\\x%x", static_cast<std::uint32_t>(code));
        }
        // A sequence cut short can leave fewer bytes than one character. They are shown one by
        // one: 41 42 out of a four-byte character gives \101\102.
        for (byte leftover : bytes)
            string_appendf(text_, "\\%.3o", leftover);
        after_number_ = true;
    }

    encoding source_;
    std::string text_;
    bool after_number_ = false;
};

// Lays a string out as quoted runs and repeat blocks, separated by commas.
class string_layout {
public:
    string_layout(const encoding& source, char quote, bool escape_quotes)
        : text_(source), quote_(quote), delimiter_(escape_quotes ? std::string{'\\', quote} : std::string{quote})
    {}

    void add_character(const wchar_iterator::step& step)
    {
        // Quotes open lazily, at the first character of a run. Nothing goes before the first run,
        // while one that follows a block gets a comma, as in '\000' <repeats 20 times>, "ab".
        if (state_ != state::in_quotes)
            text_.append((state_ == state::empty ? "" : ", ") + delimiter_);
        state_ = state::in_quotes;
        text_.emit_escaped_char(step, quote_);
    }

    void add_repeat_block(const wchar_iterator::step& step, std::size_t count)
    {
        // Must come before the state test below, since it moves an open run to after_block and so
        // brings in the comma: "ab", '\000' <repeats 20 times>.
        close_quotes();
        text_.append(state_ == state::empty ? "'" : ", '");
        text_.emit_escaped_char(step, '\'');
        text_.append(string_printf("' <repeats %u times>", count));
        state_ = state::after_block;
    }

    void add_incomplete_sequence(const wchar_iterator::step& step)
    {
        if (close_quotes())
            text_.append(",");
        text_.append(" <incomplete sequence ");
        text_.emit_escaped_char(step, 0);
        text_.append(">");
    }

    void print(ui_file& stream, bool with_ellipsis)
    {
        // The closing quote goes before the ellipsis, so the dots stand outside the string, as in
        // "abc"..., and can't be taken for its characters.
        close_quotes();
        text_.append(with_ellipsis ? "..." : "");
        text_.print(stream);
    }

private:
    enum class state { empty, in_quotes, after_block };

    bool close_quotes()
    {
        if (state_ != state::in_quotes)
            return false;
        text_.append(delimiter_);
        state_ = state::after_block;
        return true;
    }

    literal_text text_;
    char quote_;
    std::string delimiter_;
    state state_ = state::empty;
};

// Appends as many whole characters of the range as can be read. Returns the error that stopped it, or 0.
int read_memory_partially(core_addr address, std::size_t length, unsigned width, std::vector<byte>& bytes)
{
    std::size_t start = bytes.size();
    bytes.resize(start + length);
    // Taken after the resize, which may move the storage. Whatever earlier calls put before
    // `start` stays untouched.
    std::span<byte> room = std::span(bytes).subspan(start);
    if (target_read_memory(address, room) == 0)
        return 0;
    // The whole range could not be read at once, so go byte by byte to find how far it is
    // readable.
    for (std::size_t done = 0; done < length; ++done) {
        if (int error = target_read_memory(address + done, room.subspan(done, 1))) {
            // Drop the bytes of a character that was only partly read: with a width of 4 and a
            // failure at byte 10, 8 bytes are kept.
            bytes.resize(start + done - done % width);
            return error;
        }
    }
    return 0;
}

void print_read_error(ui_file& stream, kivarch* arch, core_addr address, int error)
{
    if (error == target_io_error)
        filtered_fprintf(stream, "<Address %s out of bounds>", format_target_address(arch, address));
    else
        filtered_fprintf(stream, "<Error reading address %s: %s>", format_target_address(arch, address),
                         system_error_text(error));
}

} // namespace

void emit_generic_char(int character, type* character_type, ui_file& stream, char quote, std::string_view charset)
{
    encoding source = encoding_of(character_type, charset);
    std::vector<byte> bytes(source.width);
    // The number is first laid out as the target would store it, so that a single character passes
    // through the same decoding as a string. pack_long throws for a type that is neither an
    // integer nor an address kind.
    pack_long(bytes, character_type, character);

    literal_text text(source);
    wchar_iterator characters(bytes, source);
    for (wchar_iterator::step step = characters.next(); step.result != WCHAR_EOF; step = characters.next())
        text.emit_escaped_char(step, quote);
    text.print(stream);
}

void print_generic_string(ui_file& stream, type* character_type, std::span<const byte> bytes, std::string_view charset,
                          string_style style, const value_print_settings& settings)
{
    encoding source = encoding_of(character_type, charset);
    // One final NUL is dropped at most, so 'a' NUL NUL prints as "a\000". When an ellipsis is
    // forced the string goes on past these bytes, and a NUL at their end is not its terminator.
    if (style.c_terminator && !style.force_ellipsis && ends_in_nul(bytes, source.width))
        bytes = bytes.first(bytes.size() - source.width);
    // string_layout opens its quotes at the first character, so with no characters it would print
    // none.
    if (bytes.empty()) {
        filtered_fputs("\"\"", stream);
        return;
    }

    string_layout layout(source, style.quote, settings.inspect);
    wchar_iterator characters(bytes, source);
    // One step is read ahead. It shows where a run ends and, after the loop, whether anything was
    // left unprinted.
    wchar_iterator::step next = characters.next();
    for (ulongest printed = 0; next.result != WCHAR_EOF && printed < settings.elements;) {
        check_quit();
        wchar_iterator::step first = std::exchange(next, characters.next());
        std::size_t run = 1;
        // Only characters that decode properly are grouped; invalid sequences stay single even
        // when they are alike.
        for (; first.result == WCHAR_OK && next.result == WCHAR_OK && next.character == first.character; ++run)
            next = characters.next();

        if (first.result == WCHAR_INCOMPLETE)
            layout.add_incomplete_sequence(first);
        else if (run > settings.repeats)
            layout.add_repeat_block(first, run);
        else
            for (std::size_t i = 0; i < run; ++i)
                layout.add_character(first);
        // A folded run counts as `repeats` elements, however long it is: 300 equal characters at a
        // threshold of 10 use up 10 of the limit.
        printed += std::min<ulongest>(run, settings.repeats);
    }
    layout.print(stream, style.force_ellipsis || next.result != WCHAR_EOF);
}

std::span<const byte> string_up_to_nul(std::span<const byte> bytes, unsigned width)
{
    // Steps by whole characters, so zero bytes that straddle two of them don't count: 61 00 00 62
    // has no NUL at width 2. A width of 0 would never advance, so it skips the loop and returns
    // everything.
    for (std::size_t end = width; width > 0 && end <= bytes.size(); end += width)
        if (ends_in_nul(bytes.first(end), width))
            return bytes.first(end);
    return bytes;
}

target_characters read_target_string(core_addr address, std::optional<unsigned> length, unsigned width,
                                     unsigned fetch_limit)
{
    // A string that ends at its NUL is read in small pieces, since what lies beyond it may be a device. None goes on
    // past the end of the address space, round to its start.
    const unsigned piece = length ? 4096 : 8;
    target_characters string;
    if (!width)
        return string;
    // Counted in whole characters: 10 bytes before the end leave room for 2 characters of width 4.
    const ulongest room = (address_space_end - address) / width;
    // The smallest of the three bounds wins. The minimum is taken in the wide type and can't
    // exceed fetch_limit, so it fits an unsigned.
    for (unsigned wanted = std::min<ulongest>({length.value_or(fetch_limit), fetch_limit, room});
         wanted && !string.error;) {
        check_quit();
        std::size_t start = string.bytes.size();
        unsigned count = std::min(wanted, piece);
        string.error = read_memory_partially(address + start, std::size_t{count} * width, width, string.bytes);
        wanted -= count;

        // Searching just the new piece is enough, since earlier ones held no NUL. `start` is a
        // multiple of the width, which keeps the search aligned to characters.
        std::span<const byte> added = string_up_to_nul(std::span(string.bytes).subspan(start), width);
        // A NUL ends the string even when the read failed after it. If "hi" and its NUL were read
        // and byte 5 of the piece failed, 3 bytes are kept and the error is cleared, because the
        // string is complete. With a given length, NULs are ordinary characters.
        if (!length && ends_in_nul(added, width)) {
            string.bytes.resize(start + added.size());
            string.error = 0;
            break;
        }
    }
    return string;
}

int val_print_string(type* character_type, std::string_view charset, core_addr address, std::optional<unsigned> length,
                     ui_file& stream, const value_print_settings& settings)
{
    // At least 1, since the width is a divisor below.
    unsigned width = std::max(check_typedef(character_type)->length, 1u);
    target_characters string = read_target_string(address, length, width, settings.elements);
    std::size_t count = string.bytes.size() / width;
    core_addr end = address + string.bytes.size();
    // Beyond the last address `end` would wrap round to the start of memory, so the peek below
    // must not happen there.
    const bool at_end_of_memory = ulongest{address} + string.bytes.size() >= address_space_end;

    bool goes_on = false;
    if (length) {
        goes_on = string.error || count < *length;
    } else if (!ends_in_nul(string.bytes, width) && !at_end_of_memory) {
        // No NUL was found within the limit, so look at one more character. At a limit of 200, a
        // string of exactly 200 characters has its NUL next and gets no ellipsis. A failed peek
        // adds none either.
        std::vector<byte> following(width);
        goes_on = target_read_memory(end, following) == 0 && !is_nul(following);
    }

    // An empty string without an error still prints its quotes, but when the very first character
    // can't be read the error message stands alone.
    if (!string.error || count > 0)
        current_language->la_print_string(stream, character_type, string.bytes, charset, goes_on, settings);
    if (string.error)
        print_read_error(stream, get_type_arch(character_type), end, string.error);
    // Includes the terminating NUL when one was read.
    return count;
}

} // namespace kiv
