// Building XML documents piecewise.
#pragma once

#include "utility/format.h"

namespace kiv {

using byte_buffer = std::string;

// The text with the five characters that XML reserves written as entities.
std::string xml_escape_string(std::string_view text);

void append_xml_formatted(byte_buffer& buffer, std::string_view format,
                          std::initializer_list<format_argument> arguments);

// The format is markup and is copied; every text argument is escaped.
template <class... Args>
void byte_buffer_xml_printf(byte_buffer& buffer, format_text<Args...> format, const Args&... args)
{
    append_xml_formatted(buffer, format.text, {format_argument(args)...});
}

} // namespace kiv
