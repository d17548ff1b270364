/*
 * Runs a one-shot parse of a document against a tree of element descriptions, and converts
 * attribute and body text for the handlers that the parse calls. A conversion hands back a number
 * or ends the parse by throwing, so a handler needs no error check of its own. Reading a file is a
 * separate step that yields plain text for the caller to pass on.
 */
#include "arch/xml.h"

#include "arch/xml_parser.h"
#include "common/files.h"
#include "common/number_format.h"
#include "utility/byte_cursor.h"
#include "utility/text.h"

#include <fcntl.h>

#include <array>

namespace kiv {

namespace {

std::optional<ulongest> xml_parse_unsigned(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // The call takes what it reads off the front of the text, so anything left over means trailing
    // characters: "12x" leaves "x" and gives nothing.
    std::optional<ulongest> number = parse_unsigned_with_base(text, 0);
    return text.empty() ? number : std::nullopt;
}

} // namespace

bool kiv_xml_parse_quick(std::string_view name, std::string_view dtd_name, std::span<const xml_element_desc> elements,
                         std::string_view text, std::any user_data)
{
    xml_parser parser(name, elements, std::move(user_data));
    if (!dtd_name.empty())
        parser.use_builtin_dtd(dtd_name);
    return parser.parse(text);
}

const kiv_xml_value* xml_find_attribute(xml_attributes attributes, std::string_view name)
{
    for (const kiv_xml_value& attribute : attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

ulongest xml_parse_attr_ulongest(xml_parsing_context& parser, const xml_attribute_desc& attribute,
                                 std::string_view text)
{
    if (std::optional<ulongest> number = xml_parse_unsigned(text))
        return *number;
    xml_parser_throw_error(parser, "Can't convert %s=\"%s\" to an integer", attribute.name, text);
}

ulongest xml_parse_attr_enum(xml_parsing_context& parser, const xml_attribute_desc& attribute, std::string_view text)
{
    // Case is ignored and the first match wins, so "YES" finds "yes", and choices that differ only
    // in case would hide one another.
    for (const xml_enum_value& choice : attribute.choices)
        if (equal_ignoring_case(choice.name, text))
            return choice.value;
    xml_parser_throw_error(parser, "Unknown attribute value %s=\"%s\"", attribute.name, text);
}

ulongest xml_parse_ulongest_text(xml_parsing_context& parser, std::string_view text)
{
    if (std::optional<ulongest> number = xml_parse_unsigned(text))
        return *number;
    xml_parser_throw_error(parser, "Can't convert \"%s\" to an integer", text);
}

std::optional<std::string> xml_read_file_contents(std::string_view file_name, std::string_view directory)
{
    std::string path = directory.empty() ? std::string(file_name) : string_printf("%s/%s", directory, file_name);
    file_descriptor file(may_open_as_file(path) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (!file)
        return std::nullopt;

    std::string text;
    std::array<byte, 4096> buffer;
    while (std::ptrdiff_t count = read_fully(file.get(), buffer)) {
        // A negative count is not zero, so it enters the loop too and has to be caught before it
        // is used as a length.
        if (count < 0 || text.size() > xml_max_document_size) {
            report_warning("Read error from \"%s\"", file_name);
            return std::nullopt;
        }
        text += text_of(std::span(buffer).first(count));
    }
    return text;
}

} // namespace kiv
