// The parser behind arch/xml.h: it walks expat's events against a tree of element descriptions.

#pragma once

#include "arch/xml.h"
#include "common/errors.h"

#include <expat.h>

#include <exception>
#include <memory>
#include <vector>

namespace kiv {

// No document, with all that it includes, is longer.
constexpr size_t xml_max_document_size = 16 << 20;

// Good for one document.
class xml_parser : public xml_parsing_context {
public:
    xml_parser(std::string_view name, std::span<const xml_element_desc> elements, std::any user_data);
    xml_parser(const xml_parser&) = delete;
    virtual ~xml_parser() = default;

    // Makes a built-in DTD supply the attribute defaults of a document that names no DTD.
    void use_builtin_dtd(std::string_view dtd_name);

    // False, after a warning, if the document is refused.
    bool parse(std::string_view text);

    [[noreturn]] void fail(const std::string& message) override;
    void debug(std::string_view message) const override;

protected:
    XML_Parser expat() const { return m_expat.get(); }

    // Called at the start tag of an element that has no description. Answers the elements that are known inside it,
    // given those known around it.
    virtual std::span<const xml_element_desc> enter_unknown(std::string_view name,
                                                            std::span<const xml_element_desc> around);

    // Runs the handler of an event, from within expat. Nothing may be thrown through expat, so a failure is kept for
    // `parse` to report, and no further events are handled.
    static void dispatch(void* parser, function_ref<void(xml_parser&)> handler);

private:
    struct expat_deleter {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };
    using expat_ptr = std::unique_ptr<XML_ParserStruct, expat_deleter>;

    struct scope_level {
        const xml_element_desc* element = nullptr; // null for the document, and for an unknown element
        std::span<const xml_element_desc> elements = {};
        uint32_t seen = 0; // a bit for each of those that has occurred
        std::string body = {};
    };

    void start_element(std::string_view name, const XML_Char** attributes);
    void end_element(std::string_view name);
    std::vector<kiv_xml_value> parse_attributes(const xml_element_desc& element, const XML_Char** attributes);
    std::string failure_text() const;

    static int fetch_external_entity(XML_Parser parser, const XML_Char* context, const XML_Char* base,
                                     const XML_Char* system_id, const XML_Char* public_id);

    expat_ptr m_expat;
    std::string_view m_name;
    std::string_view m_default_dtd;
    std::vector<scope_level> m_scopes;
    std::exception_ptr m_failure;
    int m_last_line = 0;
};

} // namespace kiv
