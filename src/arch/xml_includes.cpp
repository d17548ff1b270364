// XInclude expansion: a document is copied as it stands, but for its include elements.

#include "arch/xml.h"
#include "arch/xml_parser.h"

namespace kiv {

namespace {

constexpr int XML_MAX_INCLUDE_DEPTH = 30;

// Depth alone is no bound: thirty documents that each include the next one twice make a thousand million.
constexpr int max_include_count = 4096;

// What the parsers of a document and of all that it includes have in common.
struct xml_include_state {
    std::string_view name;
    xml_fetch_another fetch;
    std::string output = {};
    int include_count = 0;
};

class include_expander final : public xml_parser {
public:
    include_expander(xml_include_state& state, int depth);

    void start_include(std::string_view href);
    void end_include() { m_skip_depth--; }

private:
    std::span<const xml_element_desc> enter_unknown(std::string_view, std::span<const xml_element_desc> around) override
    {
        XML_DefaultCurrent(expat());
        return around;
    }

    static include_expander& from(void* parser)
    {
        return static_cast<include_expander&>(*static_cast<xml_parser*>(parser));
    }

    xml_include_state& m_state;
    int m_depth;
    int m_skip_depth = 0; // nothing is copied while this is positive
};

void xml_include_start(xml_parsing_context& parser, xml_attributes attributes)
{
    static_cast<include_expander&>(parser).start_include(xml_find_attribute(attributes, "href")->text);
}

void xml_include_end(xml_parsing_context& parser, std::string_view)
{
    static_cast<include_expander&>(parser).end_include();
}

constexpr xml_attribute_desc include_attributes[] = {{"href"}};
constexpr xml_element_desc include_elements[] = {{.name = "http://www.w3.org/2001/XInclude!include",
                                                  .attributes = include_attributes,
                                                  .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                  .start = xml_include_start,
                                                  .end = xml_include_end}};

include_expander::include_expander(xml_include_state& state, int depth)
    : xml_parser(state.name, include_elements, {}), m_state(state), m_depth(depth)
{
    XML_SetCharacterDataHandler(expat(), nullptr);
    XML_SetDefaultHandler(expat(), [](void* self, const XML_Char* text, int length) {
        dispatch(self, [&](xml_parser&) {
            if (from(self).m_skip_depth == 0)
                from(self).m_state.output.append(text, length);
        });
    });

    // The result is one document, so every XML declaration is dropped, and the DOCTYPE of all but the first.
    XML_SetXmlDeclHandler(expat(), [](void*, const XML_Char*, const XML_Char*, int) {});
    if (depth > 0)
        XML_SetDoctypeDeclHandler(
            expat(),
            [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) { from(self).m_skip_depth++; },
            [](void* self) { from(self).m_skip_depth--; });
    use_builtin_dtd("xinclude.dtd");
}

void include_expander::start_include(std::string_view href)
{
    debug(string_printf("Processing XInclude of \"%s\"", href));
    if (m_depth > XML_MAX_INCLUDE_DEPTH)
        fail(string_printf("Maximum XInclude depth (%d) exceeded", XML_MAX_INCLUDE_DEPTH));
    if (++m_state.include_count > max_include_count || m_state.output.size() > xml_max_document_size)
        fail("Maximum XInclude size exceeded");

    std::optional<std::string> text = m_state.fetch(href);
    if (!text)
        fail(string_printf("Could not load XML document \"%s\"", href));
    if (!include_expander(m_state, m_depth + 1).parse(*text))
        fail(string_printf("Parsing \"%s\" failed", href));
    m_skip_depth++;
}

} // namespace

std::optional<std::string> xml_expand_includes(std::string_view name, std::string_view text, xml_fetch_another fetch)
{
    xml_include_state state{name, fetch};
    include_expander expander(state, 0);
    if (!expander.parse(text))
        return std::nullopt;
    expander.debug("XInclude processing succeeded.");
    return std::move(state.output);
}

} // namespace kiv
