#include "common/byte_buffer.h"

#include "arch/xml.h"
#include "utility/text.h"

namespace kiv {

void append_xml_formatted(byte_buffer& buffer, std::string_view format,
                          std::initializer_list<format_argument> arguments)
{
    for (const format_argument& argument : arguments) {
        // Up to and including the next conversion.
        std::size_t start = format.find('%');
        while (char_at(format, start + 1) == '%')
            start = format.find('%', start + 2);
        buffer += take_front(format, start);
        const std::string_view conversion = take_front(format, format.find_first_of("duxos") + 1);
        buffer += xml_escape_string(format_arguments(conversion, {argument}));
    }
    buffer += format;
}

} // namespace kiv
