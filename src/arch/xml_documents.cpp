/*
 * Keeps a fixed table of DTD texts and finds one by its exact file name. The parser asks for its
 * default DTD this way, and again when a document or a DTD refers to an external entity, so the
 * names also serve as system identifiers. The texts are literals, so a view that is handed out
 * stays valid for the whole run.
 */
#include "arch/xml_documents.h"

namespace kiv {

namespace {

struct builtin_document {
    // Compared with the system identifier as written, case included.
    std::string_view file_name;
    std::string_view text;
};

// A default written here reaches a reader like an attribute of the document: a reg without them
// arrives with type "int" and save-restore "yes". kiv-target.dtd pulls in the second entry through
// its xinclude entity, so renaming "xinclude.dtd" means changing that reference too. Each text
// starts with a newline, so none can open with an XML declaration, which has to come first.
constexpr builtin_document xml_builtin_documents[] = {
    {"kiv-target.dtd", R"(
<!ELEMENT target (architecture?, osabi?, compatible*, feature*)>
<!ATTLIST target version CDATA #FIXED "1.0">

<!ELEMENT architecture (#PCDATA)>
<!ELEMENT osabi (#PCDATA)>
<!ELEMENT compatible (#PCDATA)>

<!ELEMENT feature ((vector | flags | struct | union)*, reg*)>
<!ATTLIST feature name ID #REQUIRED>

<!ELEMENT reg (description*)>
<!ATTLIST reg name CDATA #REQUIRED
              bitsize CDATA #REQUIRED
              regnum CDATA #IMPLIED
              save-restore (yes | no) "yes"
              type CDATA "int"
              group CDATA #IMPLIED>

<!ELEMENT vector EMPTY>
<!ATTLIST vector id CDATA #REQUIRED type CDATA #REQUIRED count CDATA #REQUIRED>

<!ELEMENT flags (field+)>
<!ATTLIST flags id CDATA #REQUIRED size CDATA #REQUIRED>

<!ELEMENT struct (field+)>
<!ATTLIST struct id CDATA #REQUIRED size CDATA #IMPLIED>

<!ELEMENT union (field+)>
<!ATTLIST union id CDATA #REQUIRED>

<!ELEMENT field EMPTY>
<!ATTLIST field name CDATA #REQUIRED type CDATA #IMPLIED start CDATA #IMPLIED end CDATA #IMPLIED>

<!ENTITY % xinclude SYSTEM "xinclude.dtd">
%xinclude;
)"},
    {"xinclude.dtd", R"(
<!ELEMENT xi:include EMPTY>
<!ATTLIST xi:include xmlns:xi CDATA #FIXED "http://www.w3.org/2001/XInclude" href CDATA #REQUIRED>
)"},
    {"library-list.dtd", R"(
<!ELEMENT library-list (library*)>
<!ATTLIST library-list version CDATA #FIXED "1.0">

<!ELEMENT library (segment*, section*)>
<!ATTLIST library name CDATA #REQUIRED>

<!ELEMENT segment EMPTY>
<!ATTLIST segment address CDATA #REQUIRED>

<!ELEMENT section EMPTY>
<!ATTLIST section address CDATA #REQUIRED>
)"},
    {"library-list-svr4.dtd", R"(
<!ELEMENT library-list-svr4 (library*)>
<!ATTLIST library-list-svr4 version CDATA #FIXED "1.0" main-lm CDATA #IMPLIED>

<!ELEMENT library EMPTY>
<!ATTLIST library name CDATA #REQUIRED lm CDATA #REQUIRED l_addr CDATA #REQUIRED l_ld CDATA #REQUIRED>
)"},
    {"osdata.dtd", R"(
<!ELEMENT osdata (item*)>
<!ATTLIST osdata version CDATA #FIXED "1.0" type CDATA #REQUIRED>

<!ELEMENT item (column*)>

<!ELEMENT column (#PCDATA)>
<!ATTLIST column name CDATA #REQUIRED>
)"},
    {"threads.dtd", R"(
<!ELEMENT threads (thread*)>
<!ATTLIST threads version CDATA #FIXED "1.0">

<!ELEMENT thread (#PCDATA)>
<!ATTLIST thread id CDATA #REQUIRED core CDATA #IMPLIED>
)"},
    {"traceframe-info.dtd", R"(
<!ELEMENT traceframe-info (memory*)>
<!ATTLIST traceframe-info version CDATA #FIXED "1.0">

<!ELEMENT memory EMPTY>
<!ATTLIST memory start CDATA #REQUIRED length CDATA #REQUIRED>
)"},
};

} // namespace

std::optional<std::string_view> xml_builtin_document(std::string_view file_name)
{
    for (const builtin_document& document : xml_builtin_documents)
        if (document.file_name == file_name)
            return document.text;
    // Kept apart from an empty text: the parser makes an internal error of it for a default DTD,
    // and a failed parse for an entity.
    return std::nullopt;
}

} // namespace kiv
