// Reading, writing, copying and merging object attributes.
//
// The section is the letter 'A' and a subsection for each vendor: its length, the vendor's name, and parts that each
// have a tag, a length and attributes. Only the parts about the whole file are used.
#include "ruk/elf/attributes.h"

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/report.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr byte format_version = 'A';
constexpr uint32_t first_attribute_tag = 2;
constexpr size_t length_size = 4;
constexpr ruk_elf_attr_vendor vendors[] = {OBJ_ATTR_PROC, OBJ_ATTR_GNU};

const char* vendor_name(const ruk_file* file, ruk_elf_attr_vendor vendor)
{
    return vendor == OBJ_ATTR_GNU ? "gnu" : elf_backend(file).attributes_vendor;
}

unsigned argument_type(const ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag)
{
    if (const auto own_rule = elf_backend(file).attribute_arg_type; own_rule && vendor == OBJ_ATTR_PROC)
        return own_rule(tag);
    if (tag == Tag_compatibility)
        return ruk_elf_obj_attr::has_integer | ruk_elf_obj_attr::has_string;
    return tag % 2 ? ruk_elf_obj_attr::has_string : ruk_elf_obj_attr::has_integer;
}

ruk_elf_obj_attr& add_attribute(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag)
{
    ruk_elf_vendor_attributes& all = elf_data(file).attributes[vendor];
    auto place = tag < ruk_elf_known_attribute_count ? all.find(tag) : all.end();
    if (place == all.end())
        place = all.emplace(tag, ruk_elf_obj_attr());
    place->second.type = argument_type(file, vendor, tag);
    return place->second;
}

ruk_elf_obj_attr get_attribute(const ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag)
{
    const ruk_elf_vendor_attributes& all = elf_data(file).attributes[vendor];
    const auto place = all.lower_bound(tag);
    return place != all.end() && place->first == tag ? place->second : ruk_elf_obj_attr();
}

// What follows a length field whose count began at START; nothing when the length is too small for itself.
std::optional<byte_cursor> take_counted(byte_cursor& in, size_t start)
{
    const uint32_t length = in.u32();
    const size_t header_size = in.offset() - start;
    if (!in.ok() || length < header_size)
        return std::nullopt;
    return in.take(std::min(length - header_size, in.remaining()));
}

void parse_file_attributes(ruk_file* file, ruk_elf_attr_vendor vendor, byte_cursor in)
{
    while (!in.at_end()) {
        const auto tag = static_cast<uint32_t>(in.uleb128());
        ruk_elf_obj_attr read = {.type = argument_type(file, vendor, tag), .string = {}};
        if (read.type & ruk_elf_obj_attr::has_integer)
            read.integer = static_cast<uint32_t>(in.uleb128());
        if (read.type & ruk_elf_obj_attr::has_string)
            read.string = in.string();
        if (in.ok())
            add_attribute(file, vendor, tag) = std::move(read);
    }
}

bool parse_subsection(ruk_file* file, byte_cursor in)
{
    const std::string_view name = in.string();
    const auto* vendor = std::ranges::find_if(vendors, [&](auto each) {
        const char* known = vendor_name(file, each);
        return known && name == known;
    });
    while (vendor != std::end(vendors) && !in.at_end()) {
        const size_t start = in.offset();
        const uint64_t tag = in.uleb128();
        const std::optional<byte_cursor> part = take_counted(in, start);
        if (!part)
            return false;
        if (tag == Tag_File)
            parse_file_attributes(file, *vendor, *part);
    }
    return true;
}

void append_uleb128(std::vector<byte>& out, uint32_t number)
{
    for (; number >= 0x80; number >>= 7)
        out.push_back(static_cast<byte>(number | 0x80));
    out.push_back(static_cast<byte>(number));
}

void append_string(std::vector<byte>& out, std::string_view string)
{
    out.insert(out.end(), string.begin(), string.end());
    out.push_back(0);
}

// An attribute that has its default value is left out.
void append_attribute(std::vector<byte>& out, uint32_t tag, const ruk_elf_obj_attr& attribute)
{
    const bool has_integer = attribute.type & ruk_elf_obj_attr::has_integer;
    const bool has_string = attribute.type & ruk_elf_obj_attr::has_string;
    const std::string string = attribute.string.value_or("");
    if (!(has_integer && attribute.integer != 0) && !(has_string && !string.empty()) &&
        !(attribute.type & ruk_elf_obj_attr::no_default))
        return;
    append_uleb128(out, tag);
    if (has_integer)
        append_uleb128(out, attribute.integer);
    if (has_string)
        append_string(out, string);
}

std::vector<byte> encode_attributes(const ruk_file* file, ruk_elf_attr_vendor vendor)
{
    std::vector<byte> out;
    const auto order = elf_backend(file).attribute_order;
    for (uint32_t step = first_attribute_tag; step < ruk_elf_known_attribute_count; ++step) {
        const uint32_t tag = order ? order(step) : step;
        append_attribute(out, tag, get_attribute(file, vendor, tag));
    }
    for (const auto& [tag, attribute] : elf_data(file).attributes[vendor])
        if (tag >= ruk_elf_known_attribute_count)
            append_attribute(out, tag, attribute);
    return out;
}

} // namespace

uint32_t ruk_elf_get_obj_attr_int(const ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag)
{
    return find_elf_data(file) ? get_attribute(file, vendor, tag).integer : 0;
}

void ruk_elf_add_obj_attr_int(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, uint32_t value)
{
    add_attribute(file, vendor, tag).integer = value;
}

void ruk_elf_add_obj_attr_string(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, std::string_view string)
{
    add_attribute(file, vendor, tag).string = string;
}

void ruk_elf_add_obj_attr_int_string(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, uint32_t value,
                                     std::string_view string)
{
    ruk_elf_obj_attr& attribute = add_attribute(file, vendor, tag);
    attribute.integer = value;
    attribute.string = string;
}

void ruk_elf_parse_attributes(ruk_file* file, std::span<const byte> section)
{
    byte_cursor in = elf_cursor(file, section);
    if (in.u8() != format_version)
        return;
    while (const std::optional<byte_cursor> subsection = take_counted(in, in.offset()))
        if (!parse_subsection(file, *subsection))
            break;
}

uint32_t ruk_elf_obj_attr_size(const ruk_file* file)
{
    return static_cast<uint32_t>(ruk_elf_obj_attr_contents(file).size());
}

void ruk_elf_set_obj_attr_contents(const ruk_file* file, std::span<byte> contents)
{
    const std::vector<byte> bytes = ruk_elf_obj_attr_contents(file);
    if (bytes.size() != contents.size())
        RUK_ABORT(); // the attributes changed after the section was sized
    std::ranges::copy(bytes, contents.begin());
}

std::vector<byte> ruk_elf_obj_attr_contents(const ruk_file* file)
{
    const byte_order order = elf_cursor(file, {}).order();
    std::vector<byte> out;
    for (ruk_elf_attr_vendor vendor : vendors) {
        const char* name = vendor_name(file, vendor);
        const std::vector<byte> attributes = encode_attributes(file, vendor);
        if (!name || (attributes.empty() && vendor != OBJ_ATTR_PROC))
            continue;
        if (out.empty())
            out.push_back(format_version);
        const size_t part_size = 1 + length_size + attributes.size();
        ruk_elf_append(out, order, length_size, length_size + std::string_view(name).size() + 1 + part_size);
        append_string(out, name);
        out.push_back(Tag_File);
        ruk_elf_append(out, order, length_size, part_size);
        out.insert(out.end(), attributes.begin(), attributes.end());
    }
    return out;
}

void ruk_elf_copy_obj_attributes(const ruk_file* input, ruk_file* output)
{
    for (ruk_elf_attr_vendor vendor : vendors) {
        ruk_elf_vendor_attributes& to = elf_data(output).attributes[vendor];
        for (uint32_t tag = first_attribute_tag; tag < ruk_elf_known_attribute_count; ++tag) {
            const ruk_elf_obj_attr from = get_attribute(input, vendor, tag);
            auto slot = to.find(tag);
            if (slot == to.end()) {
                if (from.type == 0 && from.integer == 0 && !from.string)
                    continue;
                slot = to.emplace(tag, ruk_elf_obj_attr());
            }
            slot->second.type = from.type;
            slot->second.integer = from.integer;
            if (from.string && !from.string->empty())
                slot->second.string = from.string;
        }
        for (auto [tag, from] : elf_data(input).attributes[vendor]) {
            if (tag < ruk_elf_known_attribute_count)
                continue;
            switch (from.type & (ruk_elf_obj_attr::has_integer | ruk_elf_obj_attr::has_string)) {
            case ruk_elf_obj_attr::has_integer: ruk_elf_add_obj_attr_int(output, vendor, tag, from.integer); break;
            case ruk_elf_obj_attr::has_string:
                ruk_elf_add_obj_attr_string(output, vendor, tag, from.string.value_or(""));
                break;
            case ruk_elf_obj_attr::has_integer | ruk_elf_obj_attr::has_string:
                ruk_elf_add_obj_attr_int_string(output, vendor, tag, from.integer, from.string.value_or(""));
                break;
            default: RUK_ABORT(); // every attribute that is read or added has a kind of value
            }
        }
    }
}

bool ruk_elf_merge_object_attributes(const ruk_file* input, const ruk_file* output)
{
    for (ruk_elf_attr_vendor vendor : vendors) {
        const ruk_elf_obj_attr in = get_attribute(input, vendor, Tag_compatibility);
        const ruk_elf_obj_attr out = get_attribute(output, vendor, Tag_compatibility);
        if (in.integer != 0 && in.string != "gnu") {
            ruk_error_handler(
                "error: %s: Object has vendor-specific contents that must be processed by the '%s' toolchain",
                ruk_display_name(input), in.string.value_or(""));
            return false;
        }
        if (in.integer != out.integer || (in.integer != 0 && in.string != out.string)) {
            ruk_error_handler("error: %s: Object tag '%d, %s' is incompatible with tag '%d, %s'",
                              ruk_display_name(input), in.integer, in.string.value_or(""), out.integer,
                              out.string.value_or(""));
            return false;
        }
    }
    return true;
}

namespace {

// Asks the back end of FILE whether an attribute of the processor that it has, and knows nothing of, may pass.
bool unknown_attribute_passes(const ruk_file* file, uint32_t tag)
{
    const auto handler = elf_backend(file).attribute_unknown_handler;
    return !handler || handler(const_cast<ruk_file*>(file), tag);
}

bool has_value(const ruk_elf_obj_attr& attribute)
{
    return attribute.integer != 0 || attribute.string.has_value();
}

bool same_value(const ruk_elf_obj_attr& a, const ruk_elf_obj_attr& b)
{
    return a.integer == b.integer && a.string == b.string;
}

} // namespace

bool ruk_elf_merge_unknown_attribute(const ruk_file* input, ruk_file* output, uint32_t tag)
{
    RUK_ASSERT(tag < ruk_elf_known_attribute_count);
    const ruk_elf_obj_attr in = get_attribute(input, OBJ_ATTR_PROC, tag);
    const ruk_elf_obj_attr out = get_attribute(output, OBJ_ATTR_PROC, tag);
    const ruk_file* reported = has_value(out) ? output : has_value(in) ? input : nullptr;
    if (!reported)
        return true;
    const bool passes = unknown_attribute_passes(reported, tag);
    if (!same_value(in, out)) {
        ruk_elf_vendor_attributes& all = elf_data(output).attributes[OBJ_ATTR_PROC];
        if (const auto slot = all.find(tag); slot != all.end()) {
            slot->second.integer = 0;
            slot->second.string.reset();
        }
    }
    return passes;
}

bool ruk_elf_merge_unknown_attribute_list(const ruk_file* input, ruk_file* output)
{
    const ruk_elf_vendor_attributes& from = elf_data(input).attributes[OBJ_ATTR_PROC];
    ruk_elf_vendor_attributes& to = elf_data(output).attributes[OBJ_ATTR_PROC];
    bool all_pass = true;
    const auto report = [&](const ruk_file* file, uint32_t tag) {
        all_pass = all_pass && unknown_attribute_passes(file, tag); // once one objects, no other is asked
    };
    auto in = from.lower_bound(ruk_elf_known_attribute_count);
    auto out = to.lower_bound(ruk_elf_known_attribute_count);
    while (in != from.end() || out != to.end()) {
        if (out == to.end() || (in != from.end() && in->first < out->first)) {
            report(input, in->first);
            ++in;
        } else if (in == from.end() || out->first < in->first) {
            report(output, out->first);
            out = to.erase(out);
        } else {
            report(output, out->first);
            out = same_value(in->second, out->second) ? std::next(out) : to.erase(out);
            ++in;
        }
    }
    return all_pass;
}

} // namespace kiv
