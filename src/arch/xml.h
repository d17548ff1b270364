// Reading XML documents. A reader describes what it accepts as a constant tree of element descriptions; the parser
// checks the document against it and calls the reader's handlers.

#pragma once

#include "common/basic_types.h"
#include "utility/format.h"
#include "utility/function_ref.h"

#include <any>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// What a handler sees of the parse.
class xml_parsing_context {
public:
    // The object that was handed to kiv_xml_parse_quick by address.
    template <typename T>
    T& user_data() const
    {
        return *std::any_cast<T*>(m_user_data);
    }

    // Ends the parse; the message is reported with the current line.
    [[noreturn]] virtual void fail(const std::string& message) = 0;

    // Writes a line if "set debug xml" is on.
    virtual void debug(std::string_view message) const = 0;

protected:
    explicit xml_parsing_context(std::any user_data) : m_user_data(std::move(user_data)) {}
    ~xml_parsing_context() = default;

private:
    std::any m_user_data;
};

template <typename... Args>
[[noreturn]] void xml_parser_throw_error(xml_parsing_context& parser, format_text<Args...> format, const Args&... args)
{
    parser.fail(string_printf(format, args...));
    __builtin_unreachable();
}

struct xml_enum_value {
    std::string_view name;
    ulongest value;
};

enum xml_attribute_flags : unsigned { XML_ATTRIBUTE_REQUIRED = 0, XML_ATTRIBUTE_OPTIONAL = 1 };

struct xml_attribute_desc {
    std::string_view name;
    unsigned flags = XML_ATTRIBUTE_REQUIRED;
    // Turns the text into a number: xml_parse_attr_ulongest, xml_parse_attr_enum, or null for plain text.
    ulongest (*handler)(xml_parsing_context&, const xml_attribute_desc&, std::string_view text) = nullptr;
    std::span<const xml_enum_value> choices = {};
};

// An attribute that is present. Its text is valid while the handler runs.
struct kiv_xml_value {
    std::string_view name;
    std::string_view text;
    ulongest number = 0;
};

// In the order of the attribute descriptions.
using xml_attributes = std::span<const kiv_xml_value>;

enum xml_element_flags : unsigned { XML_ELEMENT_ONCE = 0, XML_ELEMENT_OPTIONAL = 1, XML_ELEMENT_REPEATABLE = 2 };

struct xml_element_desc {
    std::string_view name; // in a namespace: its name, "!" and the local name
    std::span<const xml_attribute_desc> attributes = {};
    std::span<const xml_element_desc> children = {};
    unsigned flags = XML_ELEMENT_ONCE;
    void (*start)(xml_parsing_context&, xml_attributes) = nullptr;
    void (*end)(xml_parsing_context&, std::string_view body) = nullptr; // the body is trimmed
};

// Parses a whole document. `name` is what messages call it; `dtd_name` is a built-in DTD, or empty. False, after a
// warning, if the document is refused.
bool kiv_xml_parse_quick(std::string_view name, std::string_view dtd_name, std::span<const xml_element_desc> elements,
                         std::string_view text, std::any user_data);

const kiv_xml_value* xml_find_attribute(xml_attributes attributes, std::string_view name);

ulongest xml_parse_attr_ulongest(xml_parsing_context& parser, const xml_attribute_desc& attribute,
                                 std::string_view text);
ulongest xml_parse_attr_enum(xml_parsing_context& parser, const xml_attribute_desc& attribute, std::string_view text);
ulongest xml_parse_ulongest_text(xml_parsing_context& parser, std::string_view text);

// Gives the text of an included document.
using xml_fetch_another = function_ref<std::optional<std::string>(std::string_view href)>;

// The text with its XInclude elements replaced by what they name; nothing, after a warning, on failure.
std::optional<std::string> xml_expand_includes(std::string_view name, std::string_view text, xml_fetch_another fetch);

// Nothing if the file cannot be read. The directory may be empty.
std::optional<std::string> xml_read_file_contents(std::string_view file_name, std::string_view directory = {});

} // namespace kiv
