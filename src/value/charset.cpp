// The character-set settings, and the built-in converter. Every set that it knows agrees with Unicode on the codes
// below 256, so converting is a matter of unit widths; a larger code is one that cannot be converted.

#include "value/charset.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>

namespace kiv {

namespace {

constexpr const char* latin1 = "ISO-8859-1";
constexpr const char* charset_names[] = {"auto", latin1};

const char* host_charset_setting = charset_names[0];
const char* target_charset_setting = charset_names[0];
const char* target_wide_charset_setting = charset_names[0];

constexpr encoding unicode_forms[] = {{"UTF-16BE", 2, byte_order::big},
                                      {"UTF-16LE", 2, byte_order::little},
                                      {"UTF-32BE", 4, byte_order::big},
                                      {"UTF-32LE", 4, byte_order::little}};

bool is_automatic(std::string_view setting)
{
    return setting == charset_names[0];
}

// The units that text in this encoding really has; none for a set that the converter does not know.
std::optional<encoding> find_units(const encoding& text)
{
    if (text.name == latin1 || text.name == intermediate_charset)
        return text.width >= 1 && text.width <= sizeof(ulongest) ? std::optional(text) : std::nullopt;
    const encoding* form = std::ranges::find(unicode_forms, text.name, &encoding::name);
    return form == std::end(unicode_forms) ? std::nullopt : std::optional(*form);
}

encoding units_of(const encoding& text)
{
    std::optional<encoding> units = find_units(text);
    if (!units)
        throw_formatted_error("Converting character sets: %s.", system_error_text(EINVAL));
    return *units;
}

void append_unit(std::string& output, const encoding& units, byte character)
{
    output.append(units.width, '\0');
    output[output.size() - (units.order == byte_order::little ? units.width : 1)] = character;
}

void validate_charsets(bool)
{
    kivarch* arch = get_current_arch();
    for (std::string_view target : {target_wide_charset(arch), target_charset(arch)})
        if (!find_units({target}) || !find_units({host_charset()}))
            throw_formatted_error("Cannot convert between character sets `%s' and `%s'", target, host_charset());
}

void set_both_charsets(bool from_tty)
{
    target_charset_setting = host_charset_setting;
    validate_charsets(from_tty);
}

void show_one_charset(ui_file& stream, std::string_view whose, std::string_view setting, std::string_view in_effect)
{
    filtered_fprintf(stream, "The %s character set is \"%s%s\".\n", whose,
                     is_automatic(setting) ? "auto; currently " : "", in_effect);
}

void show_host_charset(ui_file& stream, std::string_view)
{
    show_one_charset(stream, "host", host_charset_setting, host_charset());
}

void show_target_charset(ui_file& stream, std::string_view)
{
    show_one_charset(stream, "target", target_charset_setting, target_charset(get_current_arch()));
}

void show_target_wide_charset(ui_file& stream, std::string_view)
{
    show_one_charset(stream, "target wide", target_wide_charset_setting, target_wide_charset(get_current_arch()));
}

void show_all_charsets(ui_file& stream, std::string_view)
{
    show_host_charset(stream, {});
    show_target_charset(stream, {});
    show_target_wide_charset(stream, {});
}

} // namespace

std::string_view host_charset()
{
    return is_automatic(host_charset_setting) ? latin1 : host_charset_setting;
}

std::string_view target_charset(kivarch* arch)
{
    return is_automatic(target_charset_setting) ? kivarch_auto_charset(arch) : target_charset_setting;
}

std::string_view target_wide_charset(kivarch* arch)
{
    return is_automatic(target_wide_charset_setting) ? kivarch_auto_wide_charset(arch) : target_wide_charset_setting;
}

wchar_iterator::wchar_iterator(std::span<const byte> bytes, const encoding& from) : rest_(bytes), units_(units_of(from))
{}

wchar_iterator::step wchar_iterator::next()
{
    std::span<const byte> unit = rest_.first(std::min<std::size_t>(units_.width, rest_.size()));
    rest_ = rest_.subspan(unit.size());
    if (unit.size() < units_.width)
        return {unit.empty() ? WCHAR_EOF : WCHAR_INCOMPLETE, 0, unit};
    ulongest code = extract_unsigned_integer(unit, units_.order);
    return {code <= 0xff ? WCHAR_OK : WCHAR_INVALID, static_cast<byte>(code), unit};
}

void convert_between_encodings(const encoding& from, const encoding& to, std::span<const byte> bytes,
                               std::string& output, transliteration mode)
{
    encoding input_units = units_of(from), output_units = units_of(to);
    if (input_units.width == output_units.width && input_units.order == output_units.order) {
        output.append(bytes.begin(), bytes.end());
        return;
    }

    wchar_iterator characters(bytes, from);
    for (auto step = characters.next(); step.result == WCHAR_OK || step.result == WCHAR_INVALID;
         step = characters.next()) {
        if (step.result == WCHAR_OK) {
            append_unit(output, output_units, step.character);
            continue;
        }
        if (mode == TRANSLIT_NONE)
            throw_formatted_error("Could not convert character to `%s' character set", to.name);
        for (byte b : step.source)
            for (char c : string_printf("\\%.3o", b))
                append_unit(output, output_units, c);
    }
}

namespace {

// `host_character`, which was typed as a backslash and `as_typed`, in the target character set.
int to_target_character(kivarch* arch, char host_character, char as_typed)
{
    const byte source[] = {static_cast<byte>(host_character)};
    std::string converted;
    convert_between_encodings({host_charset()}, {target_charset(arch)}, source, converted, TRANSLIT_NONE);
    if (converted.size() != 1)
        throw_formatted_error("The escape sequence `\\%c' is equivalent to plain `%c', which has no equivalent\n"
                              "in the `%s' character set.",
                              as_typed, as_typed, target_charset(arch));
    return converted[0];
}

} // namespace

std::optional<int> parse_escape_sequence(kivarch* arch, std::string_view& text)
{
    if (text.empty())
        return 0;
    if (const std::size_t length = count_while(text.substr(0, 3), is_octal_digit)) {
        int code = 0;
        for (char digit : take_front(text, length))
            code = code * 8 + digit_value(digit);
        return code;
    }
    const char c = take_front(text, 1).front();
    if (c == '\n')
        return std::nullopt;
    constexpr std::string_view letters = "abfnrtv";
    const std::size_t letter = letters.find(c);
    return to_target_character(arch, letter == letters.npos ? c : "\a\b\f\n\r\t\v"[letter], c);
}

void _initialize_charset()
{
    read_argument_escape = [](std::string_view& text) { return parse_escape_sequence(get_current_arch(), text); };
    add_setshow_enum_cmd(host_charset_setting, charset_names,
                         {.name = "charset",
                          .category = command_class::support,
                          .set_doc = "Set the host and target character sets.",
                          .show_doc = "Show the host and target character sets.",
                          .help_doc = "The `host character set' is the one used by the system KIV is running on.\n"
                                      "The `target character set' is the one used by the program being debugged.\n"
                                      "You may only use supersets of ASCII for your host character set; KIV does\n"
                                      "not support any others.\n"
                                      "To see a list of the character sets KIV supports, type `set charset <TAB>'.",
                          .show_function = show_all_charsets,
                          .after_set = set_both_charsets});
    add_setshow_enum_cmd(host_charset_setting, charset_names,
                         {.name = "host-charset",
                          .category = command_class::support,
                          .set_doc = "Set the host character set.",
                          .show_doc = "Show the host character set.",
                          .help_doc =
                              "The `host character set' is the one used by the system KIV is running on.\n"
                              "You may only use supersets of ASCII for your host character set; KIV does\n"
                              "not support any others.\n"
                              "To see a list of the character sets KIV supports, type `set host-charset <TAB>'.",
                          .show_function = show_host_charset,
                          .after_set = validate_charsets});
    add_setshow_enum_cmd(target_charset_setting, charset_names,
                         {.name = "target-charset",
                          .category = command_class::support,
                          .set_doc = "Set the target character set.",
                          .show_doc = "Show the target character set.",
                          .help_doc =
                              "The `target character set' is the one used by the program being debugged.\n"
                              "KIV translates characters and strings between the host and target\n"
                              "character sets as needed.\n"
                              "To see a list of the character sets KIV supports, type `set target-charset'<TAB>",
                          .show_function = show_target_charset,
                          .after_set = validate_charsets});
    add_setshow_enum_cmd(target_wide_charset_setting, charset_names,
                         {.name = "target-wide-charset",
                          .category = command_class::support,
                          .set_doc = "Set the target wide character set.",
                          .show_doc = "Show the target wide character set.",
                          .help_doc = "The `target wide character set' is the one used by the program being debugged.\n"
                                      "In particular it is the encoding used by `wchar_t'.\n"
                                      "KIV translates characters and strings between the host and target\n"
                                      "character sets as needed.\n"
                                      "To see a list of the character sets KIV supports, type\n"
                                      "`set target-wide-charset'<TAB>",
                          .show_function = show_target_wide_charset,
                          .after_set = validate_charsets});
}

} // namespace kiv
