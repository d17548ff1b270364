/*
 * Reads target descriptions from XML, out of a file or from the target itself. Both ways fetch the
 * main document and pass it to tdesc_parse_xml_document, which expands its includes and parses the
 * result, unless the same expanded text has been parsed before. The element tables tie each
 * element to a handler, and the handlers build the description through a shared
 * tdesc_parsing_data, which remembers the current feature and composite type. Handlers report bad
 * input with xml_parser_throw_error. The finished description belongs to a cache that is never
 * emptied, so callers get a plain pointer and must not free it.
 */
#include "arch/description_xml.h"

#include "arch/description.h"
#include "arch/osabi.h"
#include "common/errors.h"
#include "common/paths.h"
#include "ruk/architecture.h"
#include "target/transfer.h"

#include <unordered_map>
#include <utility>

namespace kiv {

namespace {

constexpr std::string_view document_name = "target description";

struct tdesc_parsing_data {
    std::unique_ptr<target_desc> description = allocate_target_description();
    // Null until the first feature starts. The handlers for registers and types use it directly,
    // because the tables allow those elements only inside a feature.
    tdesc_feature* feature = nullptr;
    // Runs on from one feature to the next, and is not reset by start_feature.
    unsigned next_regnum = 0;
    tdesc_type* composite = nullptr; // the struct, union or flags type whose fields are being read
};

// The parser carries the pointer that parse_expanded_document gave to kiv_xml_parse_quick, so the
// type here must match the one there.
tdesc_parsing_data& state_of(xml_parsing_context& parser)
{
    return parser.user_data<tdesc_parsing_data>();
}

// Empty when the attribute is absent. Handlers dereference the result directly for attributes that
// the tables do not mark optional, so making one optional means changing its handler too.
std::optional<std::string_view> text_attribute(xml_attributes attributes, std::string_view name)
{
    const kiv_xml_value* found = xml_find_attribute(attributes, name);
    return found ? std::optional(found->text) : std::nullopt;
}

std::optional<int> int_attribute(xml_attributes attributes, std::string_view name)
{
    const kiv_xml_value* found = xml_find_attribute(attributes, name);
    return found ? std::optional(static_cast<int>(found->number)) : std::nullopt;
}

void start_target(xml_parsing_context& parser, xml_attributes attributes)
{
    std::string_view version = *text_attribute(attributes, "version");
    if (version != "1.0")
        xml_parser_throw_error(parser, "Target description has unsupported version \"%s\"", version);
}

// The name is the element's text, so it is complete only when the element ends. An unknown
// architecture stops the parse, while an unknown ABI merely gives a warning and an unknown
// compatible architecture is passed over.
void end_architecture(xml_parsing_context& parser, std::string_view name)
{
    const ruk_arch_info* arch = ruk_scan_arch(name);
    if (!arch)
        xml_parser_throw_error(parser, "Target description specified unknown architecture \"%s\"", name);
    set_tdesc_architecture(state_of(parser).description.get(), arch);
}

void end_osabi(xml_parsing_context& parser, std::string_view name)
{
    kiv_osabi osabi = osabi_from_tdesc_string(name);
    if (osabi == kiv_osabi::none)
        report_warning("Target description specified unknown osabi \"%s\"", name);
    else
        set_tdesc_osabi(state_of(parser).description.get(), osabi);
}

void end_compatible(xml_parsing_context& parser, std::string_view name)
{
    // An unknown name gives null here, which tdesc_add_compatible ignores.
    tdesc_add_compatible(state_of(parser).description.get(), ruk_scan_arch(name));
}

void start_feature(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_parsing_data& state = state_of(parser);
    state.feature = tdesc_create_feature(state.description.get(), *text_attribute(attributes, "name"));
}

void start_reg(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_parsing_data& state = state_of(parser);
    std::string_view name = *text_attribute(attributes, "name");
    std::string_view type_name = text_attribute(attributes, "type").value_or("int");

    const tdesc_type* type = tdesc_named_type(state.feature, type_name);
    // A null type is accepted for "int" and "float" alone, and the real type is chosen later from
    // the register's width.
    if (!type && type_name != "int" && type_name != "float")
        xml_parser_throw_error(parser, "Register \"%s\" has unknown type \"%s\"", name, type_name);
    if (type && type->length > MAX_REGISTER_SIZE)
        xml_parser_throw_error(parser, "Register \"%s\" has an unsupported size (%d bits)", name, type->length * 8);

    // A register without a number follows the one before it: with regnum given as 10 on the third
    // of four registers, they get 0, 1, 10 and 11. Registers are saved and restored unless the
    // document says "no".
    int regnum = int_attribute(attributes, "regnum").value_or(state.next_regnum);
    tdesc_create_reg(state.feature, name, regnum, int_attribute(attributes, "save-restore").value_or(1),
                     text_attribute(attributes, "group"), *int_attribute(attributes, "bitsize"), type_name);
    // Adding an unsigned 1 avoids signed overflow after the largest int.
    state.next_regnum = regnum + 1u;
}

void start_vector(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_feature* feature = state_of(parser).feature;
    std::string_view id = *text_attribute(attributes, "id");
    std::string_view element_name = *text_attribute(attributes, "type");
    // The element must be predefined or come earlier in the same feature. The vector is created
    // after the lookup, so it cannot find itself.
    const tdesc_type* element = tdesc_named_type(feature, element_name);
    if (!element)
        xml_parser_throw_error(parser, "Vector \"%s\" references undefined type \"%s\"", id, element_name);
    tdesc_create_vector(feature, id, element, *int_attribute(attributes, "count"));
}

void start_struct(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_parsing_data& state = state_of(parser);
    state.composite = tdesc_create_struct(state.feature, *text_attribute(attributes, "id"));
    // The size decides what the struct may hold: zero, also used when none is given, allows typed
    // fields only, and another value allows bit-fields only.
    tdesc_set_struct_size(state.composite, int_attribute(attributes, "size").value_or(0));
}

void start_union(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_parsing_data& state = state_of(parser);
    // Unions share their attribute table with structs, but a size is not read here, so it stays
    // zero and the fields must have types.
    state.composite = tdesc_create_union(state.feature, *text_attribute(attributes, "id"));
}

void start_flags(xml_parsing_context& parser, xml_attributes attributes)
{
    tdesc_parsing_data& state = state_of(parser);
    state.composite =
        tdesc_create_flags(state.feature, *text_attribute(attributes, "id"), *int_attribute(attributes, "size"));
}

void add_typed_field(xml_parsing_context& parser, std::string_view name, std::string_view type_name)
{
    tdesc_parsing_data& state = state_of(parser);
    // Flags types have a size as well, so this check comes first to give the more fitting message.
    if (state.composite->kind == TDESC_TYPE_FLAGS)
        xml_parser_throw_error(parser, "Cannot add typed field \"%s\" to flags", name);
    if (state.composite->size != 0)
        xml_parser_throw_error(parser, "Explicitly sized type can not contain non-bitfield \"%s\"", name);

    // A type is not defined until its last field is, so it cannot contain itself.
    const tdesc_type* type = tdesc_named_type(state.feature, type_name);
    if (!type || type == state.composite)
        xml_parser_throw_error(parser, "Field \"%s\" references undefined type \"%s\"", name, type_name);
    tdesc_add_field(state.composite, name, type);
}

void check_bit_fits(xml_parsing_context& parser, std::string_view name, int bit)
{
    // In a composite of 4 bytes, bit 31 fits since 31 / 8 is 3, and bit 32 does not. The test for
    // negatives matters because int_attribute narrows to int, where a huge number can turn
    // negative.
    if (bit < 0 || bit / 8 >= state_of(parser).composite->size)
        xml_parser_throw_error(parser, "Bitfield \"%s\" does not fit in struct", name);
}

void add_bit_field(xml_parsing_context& parser, std::string_view name, int start, int end)
{
    tdesc_type* composite = state_of(parser).composite;
    // A flag is a single bit, so only the start is checked and stored.
    if (composite->kind == TDESC_TYPE_FLAGS) {
        check_bit_fits(parser, name, start);
        tdesc_add_flag(composite, start, name);
        return;
    }

    if (composite->size == 0)
        xml_parser_throw_error(parser, "Implicitly sized type can not contain bitfield \"%s\"", name);
    // build_struct puts a bit-field in an integer of at most 64 bits, so bit 63 is the last that
    // can be used.
    if (end > 63)
        xml_parser_throw_error(parser, "Bitfield \"%s\" goes past 64 bits (unsupported)", name);
    if (start > end)
        xml_parser_throw_error(parser, "Bitfield \"%s\" has start after end", name);
    // Both ends need the check: the start may be negative, and the end may lie beyond the declared
    // size.
    check_bit_fits(parser, name, start);
    check_bit_fits(parser, name, end);
    tdesc_add_bitfield(composite, name, start, end);
}

void start_field(xml_parsing_context& parser, xml_attributes attributes)
{
    std::string_view name = *text_attribute(attributes, "name");
    int start = int_attribute(attributes, "start").value_or(-1);
    int end = int_attribute(attributes, "end").value_or(-1);
    // A type takes precedence, and any bit positions beside it are then ignored. Without one, both
    // positions must be given, even for a flag, and -1 marks a missing one.
    if (std::optional<std::string_view> type_name = text_attribute(attributes, "type"))
        add_typed_field(parser, name, *type_name);
    else if (start != -1 && end != -1)
        add_bit_field(parser, name, start, end);
    else
        xml_parser_throw_error(parser, "Field \"%s\" has neither type nor bit position", name);
}

constexpr unsigned any_number = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE;
// The numbers match the default of 1 that start_reg uses for "save-restore".
constexpr xml_enum_value yes_or_no[] = {{"yes", 1}, {"no", 0}};

constexpr xml_attribute_desc field_attributes[] = {
    {"name"},
    {"type", XML_ATTRIBUTE_OPTIONAL},
    {"start", XML_ATTRIBUTE_OPTIONAL, xml_parse_attr_ulongest},
    {"end", XML_ATTRIBUTE_OPTIONAL, xml_parse_attr_ulongest},
};
// Repeatable but not optional, so a struct, union or flags element needs at least one field.
constexpr xml_element_desc field_elements[] = {{"field", field_attributes, {}, XML_ELEMENT_REPEATABLE, start_field}};

constexpr xml_attribute_desc reg_attributes[] = {
    {"name"},
    {"bitsize", XML_ATTRIBUTE_REQUIRED, xml_parse_attr_ulongest},
    {"regnum", XML_ATTRIBUTE_OPTIONAL, xml_parse_attr_ulongest},
    {"type", XML_ATTRIBUTE_OPTIONAL},
    {"group", XML_ATTRIBUTE_OPTIONAL},
    {"save-restore", XML_ATTRIBUTE_OPTIONAL, xml_parse_attr_enum, yes_or_no},
};
constexpr xml_attribute_desc composite_attributes[] = {{"id"},
                                                       {"size", XML_ATTRIBUTE_OPTIONAL, xml_parse_attr_ulongest}};
constexpr xml_attribute_desc flags_attributes[] = {{"id"}, {"size", XML_ATTRIBUTE_REQUIRED, xml_parse_attr_ulongest}};
constexpr xml_attribute_desc vector_attributes[] = {
    {"id"}, {"type"}, {"count", XML_ATTRIBUTE_REQUIRED, xml_parse_attr_ulongest}};
// Each table must be defined after the ones it refers to, so they run from the innermost element
// outwards.
constexpr xml_element_desc feature_elements[] = {
    {"reg", reg_attributes, {}, any_number, start_reg},
    {"struct", composite_attributes, field_elements, any_number, start_struct},
    {"union", composite_attributes, field_elements, any_number, start_union},
    {"flags", flags_attributes, field_elements, any_number, start_flags},
    {"vector", vector_attributes, {}, any_number, start_vector},
};

constexpr xml_attribute_desc feature_attributes[] = {{"name"}};
constexpr xml_element_desc target_elements[] = {
    {.name = "architecture", .flags = XML_ELEMENT_OPTIONAL, .end = end_architecture},
    {.name = "osabi", .flags = XML_ELEMENT_OPTIONAL, .end = end_osabi},
    {.name = "compatible", .flags = any_number, .end = end_compatible},
    {"feature", feature_attributes, feature_elements, any_number, start_feature},
};

constexpr xml_attribute_desc target_attributes[] = {{"version"}};
constexpr xml_element_desc tdesc_elements[] = {
    {"target", target_attributes, target_elements, XML_ELEMENT_ONCE, start_target}};

const target_desc* parse_expanded_document(const std::string& text)
{
    static std::unordered_map<std::string, std::unique_ptr<target_desc>> tdesc_xml_caches;
    // The key is the text with its includes expanded, since the same main document can include
    // different contents on another target. Equal texts yield the same pointer.
    if (auto cached = tdesc_xml_caches.find(text); cached != tdesc_xml_caches.end())
        return cached->second.get();

    tdesc_parsing_data state;
    // On failure the partial description dies with the state and nothing is cached, so the same
    // text is parsed again next time.
    if (!kiv_xml_parse_quick(document_name, "kiv-target.dtd", tdesc_elements, text, &state))
        return nullptr;
    // Only the owning pointer moves. The description stays where it is on the heap, so the
    // addresses that its registers and fields hold remain valid.
    return (tdesc_xml_caches[text] = std::move(state.description)).get();
}

} // namespace

const target_desc* tdesc_parse_xml_document(std::string_view text, xml_fetch_another fetch)
{
    std::optional<std::string> expanded = xml_expand_includes(document_name, text, fetch);
    // A failed include and a failed parse both end in null with the same warning, and the caller
    // carries on without a description.
    const target_desc* description = expanded ? parse_expanded_document(*expanded) : nullptr;
    if (!description)
        report_warning("Could not load XML target description; ignoring");
    return description;
}

const target_desc* tdesc_read_xml_file(std::string_view file_name, bool& unreadable_reported)
{
    std::optional<std::string> text = xml_read_file_contents(file_name);
    if (!text) {
        // The caller keeps the flag between calls, so a file that stays unreadable is reported
        // once. Reading it successfully clears the flag below, and a later failure is reported
        // again.
        if (!std::exchange(unreadable_reported, true))
            report_warning("Could not open \"%s\"", file_name);
        return nullptr;
    }
    unreadable_reported = false;

    // Every included document is named from this directory, even by a name that looks absolute.
    std::string directory = directory_part_copy(file_name).value_or(".");
    // An empty directory means the root here, whereas a file name without a directory part has
    // already become ".".
    return tdesc_parse_xml_document(*text, [&](std::string_view href) {
        return xml_read_file_contents(href, directory.empty() ? "/" : directory);
    });
}

const target_desc* tdesc_read_xml_target(target_vector* target)
{
    // The main document and its includes are fetched from the target in the same way, by name.
    auto tdesc_fetch_target_document = [&](std::string_view name) {
        return target_read_stralloc(target, TARGET_OBJECT_FEATURES, name);
    };
    std::optional<std::string> text = tdesc_fetch_target_document("target.xml");
    // A target that offers no "target.xml" gives null without a warning, unlike a document that
    // fails to load.
    return text ? tdesc_parse_xml_document(*text, tdesc_fetch_target_document) : nullptr;
}

} // namespace kiv
