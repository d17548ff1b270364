/*
 * Escapes text for XML and fills formats with escaped arguments. `append_xml_formatted` uses up
 * the format from the front, one conversion for each argument, and copies the markup between them
 * untouched.
 */
#include "common/byte_buffer.h"

#include "utility/text.h"

namespace kiv {

std::string xml_escape_string(std::string_view text)
{
    std::string escaped;
    // Each character is looked at once, so the "&" of a new entity is not escaped again.
    for (char c : text) {
        switch (c) {
        case '\'': escaped += "&apos;"; break;
        case '"': escaped += "&quot;"; break;
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void append_xml_formatted(byte_buffer& buffer, std::string_view format,
                          std::initializer_list<format_argument> arguments)
{
    for (const format_argument& argument : arguments) {
        // Up to and including the next conversion.
        std::size_t start = format.find('%');
        while (char_at(format, start + 1) == '%')
            start = format.find('%', start + 2);
        buffer += take_front(format, start);
        // The conversion runs to its letter, so "%02x" keeps its width.
        const std::string_view conversion = take_front(format, format.find_first_of("duxos") + 1);
        buffer += xml_escape_string(format_arguments(conversion, {argument}));
    }
    buffer += format;
}

} // namespace kiv
