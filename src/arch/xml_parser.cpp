/*
 * Drives expat and matches start tags against the descriptions allowed at that point, with a stack
 * that holds a scope for the document and one for each open element. A start tag checks and
 * pushes, text collects in the top scope, and an end tag looks for missing children, runs the
 * reader's handler and pops. Handlers run inside dispatch, which stores an exception and stops
 * expat; parse reports it afterwards. A built-in DTD has to be chosen before parse is called.
 */
#include "arch/xml_parser.h"

#include "arch/xml_documents.h"
#include "cli/setting.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

bool debug_xml = false;

// Expat hands attributes over as a list of names and values in turn.
const XML_Char* find_attribute_text(const XML_Char** attributes, std::string_view name)
{
    // A null name ends the list, so only the even places are tested.
    for (; *attributes; attributes += 2)
        if (attributes[0] == name)
            return attributes[1];
    return nullptr;
}

} // namespace

// The '!' makes expat join a namespace and a local name the way the descriptions spell them. The
// first scope stands for the document and lists its possible root elements. The name is kept as a
// view, so its text must outlive the parser.
xml_parser::xml_parser(std::string_view name, std::span<const xml_element_desc> elements, std::any user_data)
    : xml_parsing_context(std::move(user_data)), m_expat(XML_ParserCreateNS(nullptr, '!')),
      m_name(name), m_scopes{{.elements = elements}}
{
    if (!m_expat)
        report_out_of_memory(0);
    XML_SetUserData(expat(), this);
    XML_SetStartElementHandler(expat(), [](void* self, const XML_Char* element, const XML_Char** attributes) {
        dispatch(self, [&](xml_parser& parser) { parser.start_element(element, attributes); });
    });
    XML_SetEndElementHandler(expat(), [](void* self, const XML_Char* element) {
        dispatch(self, [&](xml_parser& parser) { parser.end_element(element); });
    });
    XML_SetCharacterDataHandler(expat(), [](void* self, const XML_Char* text, int length) {
        // Expat may deliver one run of text in several pieces, so they are joined here until the
        // end tag.
        dispatch(self, [&](xml_parser& parser) { parser.m_scopes.back().body.append(text, length); });
    });
}

void xml_parser::use_builtin_dtd(std::string_view dtd_name)
{
    std::optional<std::string_view> dtd = xml_builtin_document(dtd_name);
    if (!dtd)
        KIV_INTERNAL_ERROR("could not locate built-in DTD %s", dtd_name);
    m_default_dtd = *dtd;

    // By default expat reads no external DTD, and the attribute defaults would never be applied.
    XML_SetParamEntityParsing(expat(), XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    XML_SetExternalEntityRefHandler(expat(), fetch_external_entity);
    // Has to come before parsing starts. For a document without a DOCTYPE, expat then calls
    // fetch_external_entity with a null system identifier, which selects m_default_dtd.
    if (XML_Error error = XML_UseForeignDTD(expat(), XML_TRUE); error != XML_ERROR_NONE)
        KIV_INTERNAL_ERROR("XML_UseForeignDTD failed: %s", XML_ErrorString(error));
}

// An external entity can only be one of the built-in documents, never a file.
int xml_parser::fetch_external_entity(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                      const XML_Char* system_id, const XML_Char*)
{
    std::optional<std::string_view> text =
        system_id ? xml_builtin_document(system_id) : static_cast<xml_parser*>(XML_GetUserData(parser))->m_default_dtd;
    expat_ptr entity(text ? XML_ExternalEntityParserCreate(parser, context, nullptr) : nullptr);
    // An unknown name gives no parser, and the error status makes expat refuse the whole document.
    if (!entity)
        return XML_STATUS_ERROR;

    // The new parser inherits the handlers of the one that asked. They are cleared so that the
    // DTD's own text is not passed on as content, which include_expander would copy to its output.
    XML_SetElementHandler(entity.get(), nullptr, nullptr);
    XML_SetDoctypeDeclHandler(entity.get(), nullptr, nullptr);
    XML_SetXmlDeclHandler(entity.get(), nullptr);
    XML_SetDefaultHandler(entity.get(), nullptr);
    return XML_Parse(entity.get(), text->data(), static_cast<int>(text->size()), XML_TRUE);
}

void xml_parser::dispatch(void* self, function_ref<void(xml_parser&)> handler)
{
    xml_parser& parser = *static_cast<xml_parser*>(self);
    // Expat can still deliver an event after it is stopped, such as the end of an empty element
    // whose start handler failed. The first failure is the one that is kept.
    if (parser.m_failure)
        return;
    try {
        handler(parser);
    } catch (...) {
        parser.m_failure = std::current_exception();
        XML_StopParser(parser.expat(), XML_FALSE);
    }
}

std::span<const xml_element_desc> xml_parser::enter_unknown(std::string_view name, std::span<const xml_element_desc>)
{
    debug(string_printf("Element <%s> unknown", name));
    // With no known elements inside, what lies below is unknown as well, and nothing there can be
    // missing.
    return {};
}

void xml_parser::start_element(std::string_view name, const XML_Char** attributes)
{
    debug(string_printf("Entering element <%s>", name));
    scope_level& parent = m_scopes.back();
    auto element = std::ranges::find(parent.elements, name, &xml_element_desc::name);
    if (element == parent.elements.end()) {
        m_scopes.push_back({.elements = enter_unknown(name, parent.elements)});
        return;
    }

    // The position in the parent's list picks the bit: the third description has index 2 and so
    // bit value 4. As seen has 32 bits, a list may hold at most 32 descriptions.
    uint32_t bit = uint32_t{1} << (element - parent.elements.begin());
    if ((parent.seen & bit) && !(element->flags & XML_ELEMENT_REPEATABLE))
        fail(string_printf("Element <%s> only expected once", name));
    parent.seen |= bit;

    std::vector<kiv_xml_value> values = parse_attributes(*element, attributes);
    if (element->start)
        element->start(*this, values);
    // The push may move the scopes in memory, so parent must not be used after it.
    m_scopes.push_back({.element = &*element, .elements = element->children});
}

std::vector<kiv_xml_value> xml_parser::parse_attributes(const xml_element_desc& element, const XML_Char** attributes)
{
    std::vector<kiv_xml_value> values;
    // Walking the descriptions and not the document gives the promised order. An absent optional
    // attribute leaves no entry, so xml_find_attribute answers null for it.
    for (const xml_attribute_desc& wanted : element.attributes) {
        if (const XML_Char* text = find_attribute_text(attributes, wanted.name)) {
            debug(string_printf("Parsing attribute %s=\"%s\"", wanted.name, text));
            values.push_back({wanted.name, text, wanted.handler ? wanted.handler(*this, wanted, text) : 0});
        } else if (!(wanted.flags & XML_ATTRIBUTE_OPTIONAL))
            fail(string_printf("Required attribute \"%s\" of <%s> not specified", wanted.name, element.name));
    }
    for (; debug_xml && *attributes; attributes += 2)
        if (!xml_find_attribute(values, *attributes))
            debug(string_printf("Ignoring unknown attribute %s", *attributes));
    return values;
}

void xml_parser::end_element(std::string_view name)
{
    debug(string_printf("Leaving element <%s>", name));
    const scope_level& scope = m_scopes.back();
    // Bit i belongs to description i: with three descriptions and seen equal to 5, the one at
    // index 1 did not occur and must be optional.
    for (size_t i = 0; i < scope.elements.size(); i++)
        if (!(scope.seen >> i & 1) && !(scope.elements[i].flags & XML_ELEMENT_OPTIONAL))
            fail(string_printf("Required element <%s> is missing", scope.elements[i].name));

    // Offers an unknown end tag to the default handler, if one is set; include_expander copies the
    // tag that way.
    if (!scope.element)
        XML_DefaultCurrent(expat());
    else if (scope.element->end)
        scope.element->end(*this, trim_whitespace(scope.body));
    // The body given to the end handler is a view into this scope, so the pop comes last.
    m_scopes.pop_back();
}

// A message from fail is used as it is. Another error_exception gives way to expat's error text,
// or is thrown on if expat has none. An exception of any other type is not caught here and leaves
// parse.
std::string xml_parser::failure_text() const
{
    XML_Error expat_error = XML_GetErrorCode(expat());
    try {
        if (m_failure)
            std::rethrow_exception(m_failure);
    } catch (const error_exception& error) {
        if (error.code == error_code::xml_parse)
            return error.message;
        if (expat_error == XML_ERROR_NONE)
            throw;
    }
    return XML_ErrorString(expat_error);
}

bool xml_parser::parse(std::string_view text)
{
    // Tested here as well, to avoid formatting a copy of the whole document when debugging is off.
    if (debug_xml)
        debug(string_printf("Starting:\n%s", text));
    if (XML_Parse(expat(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK && !m_failure)
        return true;

    // Set only by fail, so an error that expat itself finds is reported without a line.
    if (m_last_line != 0)
        report_warning("while parsing %s (at line %d): %s", m_name, m_last_line, failure_text());
    else
        report_warning("while parsing %s: %s", m_name, failure_text());
    return false;
}

void xml_parser::fail(const std::string& message)
{
    // Taken before the throw, while expat still stands at the event that failed.
    m_last_line = static_cast<int>(XML_GetCurrentLineNumber(expat()));
    throw_error(error_code::xml_parse, "%s", message);
}

void xml_parser::debug(std::string_view message) const
{
    if (!debug_xml)
        return;
    if (XML_Size line = XML_GetCurrentLineNumber(expat()); line != 0)
        unfiltered_fprintf(*std_err_stream, "%s (line %d): %s\n", m_name, line, message);
    else
        unfiltered_fprintf(*std_err_stream, "%s: %s\n", m_name, message);
}

void _initialize_xml_support()
{
    add_setshow_boolean_cmd(debug_xml, {.name = "xml",
                                        .category = command_class::internals,
                                        .lists = debug_settings,
                                        .set_doc = "Set XML parser debugging.",
                                        .show_doc = "Show XML parser debugging.",
                                        .help_doc = "When set, debugging messages for XML parsers are displayed.",
                                        .show_format = "XML debugging is %s.\n"});
}

} // namespace kiv
