// Reading archives: recognition, the symbol index, the long-name table, member headers and the members themselves.
#include "ruk/archive.h"

#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"
#include "utility/file_name.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

using header_bytes = std::span<const byte>;

constexpr size_t name_width = 16;
constexpr size_t date_at = 16, uid_at = 28, gid_at = 34, mode_at = 40, size_at = 48, terminator_at = 58;

ruk_archive_data& archive_data(ruk_file* archive)
{
    return static_cast<ruk_archive_data&>(*archive->format_data);
}

// What a short read means depends on whether the host failed.
bool fail_unless_system(ruk_error_type code)
{
    return ruk_get_error() == ruk_error_type::system_call ? false : ruk_fail(code);
}

std::string_view field_text(header_bytes header, size_t at, size_t width)
{
    return text_of(header.subspan(at, width));
}

// Leading blanks, then digits of BASE up to anything else; nothing without a digit.
std::optional<uint64_t> parse_number(std::string_view text, unsigned base)
{
    size_t at = text.find_first_not_of(' ');
    if (at == text.npos)
        return std::nullopt;
    uint64_t value = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] < char('0' + base); ++at, ++digits) {
        if (value > (UINT64_MAX - 9) / base)
            return std::nullopt;
        value = value * base + static_cast<uint64_t>(text[at] - '0');
    }
    return digits ? std::optional(value) : std::nullopt;
}

ruk_position round_even(ruk_position position)
{
    return position + (position & 1);
}

bool read_exactly(ruk_file* file, std::span<byte> buffer)
{
    return ruk_read(file, buffer) == std::ssize(buffer);
}

// The name that the 16 bytes of the field hold themselves.
std::string plain_name(const ruk_file* archive, std::string_view field)
{
    const size_t limit = archive->target->ar_max_namelen;
    size_t end = field.find('\0');
    if (end == field.npos)
        end = field.find('/');
    if (end == field.npos)
        end = field.find(' ');
    if (end == field.npos)
        end = limit;
    return std::string(field.substr(0, std::min(end, field.size())));
}

bool refers_to_long_name(std::string_view field, size_t limit)
{
    if (field.starts_with('/'))
        return true;
    return field.starts_with(' ') && field.substr(0, limit).find('/') == field.npos;
}

// Whether the name is "/N" or " N", and what it is then. A damaged reference fails the header.
std::optional<std::string> long_name(ruk_file* archive, std::string_view field, ruk_archive_member& member,
                                     bool& failed)
{
    const ruk_archive_data* data = ruk_archive_data_of(archive);
    if (!data || data->extended_names.empty() || !refers_to_long_name(field, archive->target->ar_max_namelen))
        return std::nullopt;
    const std::string_view rest = field.substr(1);
    const std::optional<uint64_t> index = parse_number(rest, 10);
    failed = !index || *index + 1 >= data->extended_names.size();
    if (failed)
        return std::nullopt;
    if (archive->is_thin_archive) {
        const size_t colon = rest.find(':');
        if (colon != rest.npos && colon < rest.find_first_of(' ', rest.find_first_not_of(' '))) {
            const std::optional<uint64_t> origin = parse_number(rest.substr(colon + 1), 10);
            failed = !origin || *origin > INT64_MAX;
            if (failed)
                return std::nullopt;
            member.origin = static_cast<ruk_position>(*origin);
        }
    }
    return std::string(data->extended_names.data() + *index);
}

// A header from the first bytes of FIELD: the member data without its name.
std::unique_ptr<ruk_archive_member> parse_fixed_part(std::span<const byte> header, const char* alternative)
{
    const bool ends_well = (header[terminator_at] == 0x60 && header[terminator_at + 1] == '\n') ||
                           (alternative && header[terminator_at] == byte(alternative[0]) &&
                            header[terminator_at + 1] == byte(alternative[1]));
    const std::optional<uint64_t> size = parse_number(field_text(header, size_at, 10), 10);
    if (!ends_well || !size)
        return ruk_fail_null(ruk_error_type::malformed_archive);
    auto member = std::make_unique<ruk_archive_member>();
    member->parsed_size = *size;
    member->header.assign(header.begin(), header.end());
    return member;
}

bool matches_name(header_bytes header, std::string_view name)
{
    return field_text(header, 0, name_width) == name;
}

bool slurp_bsd_armap(ruk_file* archive)
{
    std::unique_ptr<ruk_archive_member> header = ruk_generic_read_ar_hdr(archive);
    if (!header)
        return false;
    const std::optional<std::vector<byte>> bytes = ruk_read_block(archive, ruk_tell(archive), header->parsed_size);
    if (!bytes)
        return fail_unless_system(ruk_error_type::malformed_archive);
    byte_cursor in(*bytes, archive->target->header_order());
    const uint32_t entry_bytes = in.u32();
    const uint32_t count = entry_bytes / 8;
    if (!in.has(count, 8))
        return ruk_fail(ruk_error_type::wrong_format);
    byte_cursor entries = in.take(uint64_t{count} * 8);
    const uint32_t string_size = in.u32();
    const std::span<const byte> strings = in.rest().first(std::min<size_t>(string_size, in.remaining()));

    ruk_archive_data& data = archive_data(archive);
    data.symdef_names.assign(strings.begin(), strings.end());
    data.symdef_names.push_back('\0');
    data.symdefs.clear();
    std::vector<uint32_t> name_offsets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name = entries.u32();
        const uint32_t position = entries.u32();
        name_offsets.push_back(std::min<uint32_t>(name, static_cast<uint32_t>(strings.size())));
        data.symdefs.push_back({.name = nullptr, .member_position = position});
    }
    for (uint32_t i = 0; i < count; ++i)
        data.symdefs[i].name = data.symdef_names.data() + name_offsets[i];
    data.first_file_filepos = round_even(ruk_tell(archive));
    archive->has_armap = true;
    return true;
}

bool slurp_coff_armap(ruk_file* archive)
{
    std::unique_ptr<ruk_archive_member> header = ruk_generic_read_ar_hdr(archive);
    if (!header)
        return false;
    std::array<byte, 4> count_bytes;
    if (!read_exactly(archive, count_bytes))
        return fail_unless_system(ruk_error_type::malformed_archive);
    const uint32_t count = load_u32(count_bytes.data(), byte_order::big);
    const uint64_t table_size = uint64_t{count} * 4 + 4;
    if (count > 0x0fffffff || table_size > header->parsed_size)
        return ruk_fail(ruk_error_type::malformed_archive);
    const uint64_t string_size = header->parsed_size - table_size;
    const std::optional<std::vector<byte>> positions = ruk_read_block(archive, ruk_tell(archive), uint64_t{count} * 4);
    if (!positions)
        return fail_unless_system(ruk_error_type::malformed_archive);
    const std::optional<std::vector<byte>> strings = ruk_read_block(archive, ruk_tell(archive), string_size);
    if (!strings)
        return fail_unless_system(ruk_error_type::malformed_archive);

    ruk_archive_data& data = archive_data(archive);
    data.symdef_names.assign(strings->begin(), strings->end());
    data.symdef_names.push_back('\0');
    data.symdefs.clear();
    data.symdefs.reserve(count);
    size_t name_at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        data.symdefs.push_back({.name = data.symdef_names.data() + name_at,
                                .member_position = load_u32(positions->data() + 4 * i, byte_order::big)});
        name_at = std::min(name_at + std::strlen(data.symdef_names.data() + name_at) + 1, strings->size());
    }
    data.first_file_filepos = round_even(ruk_tell(archive));
    archive->has_armap = true;

    // Some tools write a second index behind the first.
    std::array<byte, ruk_archive_header_size> next;
    if (ruk_read_at(archive, data.first_file_filepos, next) && next[0] == '/' && next[1] == ' ')
        if (std::unique_ptr<ruk_archive_member> second = parse_fixed_part(next, nullptr))
            data.first_file_filepos += (static_cast<ruk_position>(second->parsed_size) + 60 + 1) & ~ruk_position{1};
    ruk_set_error(ruk_error_type::no_error);
    return true;
}

// Where a member of a thin archive lies: a relative name is relative to the archive's directory.
std::string thin_member_path(const ruk_file* archive, std::string_view name)
{
    if (is_absolute_path(name))
        return std::string(name);
    const std::string_view archive_name = archive->filename;
    const std::string_view directory =
        archive_name.substr(0, archive_name.size() - file_base_name(archive_name).size());
    return std::string(directory) + std::string(name);
}

ruk_file_ptr open_by_name(ruk_file* archive, const std::string& path)
{
    return ruk_openr(path, archive->target_defaulted ? "" : archive->target_name());
}

// The member of a thin archive, which is a file of its own or a member of a nested archive.
ruk_file_ptr open_thin_member(ruk_file* archive, const ruk_archive_member& header)
{
    const std::string path = thin_member_path(archive, header.name);
    if (header.origin <= 0) {
        ruk_file_ptr member = open_by_name(archive, path);
        return member ? std::move(member) : ruk_fail_null(ruk_error_type::malformed_archive);
    }
    return nullptr;
}

ruk_file* nested_member(ruk_file* archive, const ruk_archive_member& header)
{
    const std::string path = thin_member_path(archive, header.name);
    ruk_file* nested = nullptr;
    for (const ruk_file_ptr& each : archive->nested_archives)
        if (file_name_equal(each->filename, path))
            nested = each.get();
    if (!nested) {
        ruk_file_ptr opened = open_by_name(archive, path);
        if (!opened || !ruk_check_format(opened.get(), ruk_format::archive))
            return ruk_fail_null(ruk_error_type::malformed_archive);
        nested = opened.get();
        archive->nested_archives.insert(archive->nested_archives.begin(), std::move(opened));
    }
    ruk_file* member = ruk_get_elt_at_filepos(nested, header.origin);
    if (member)
        member->proxy_origin = ruk_tell(archive);
    return member;
}

} // namespace

ruk_archive_data* ruk_archive_data_of(const ruk_file* archive)
{
    if (!archive || archive->format != ruk_format::archive)
        return nullptr;
    return dynamic_cast<ruk_archive_data*>(archive->format_data.get());
}

const ruk_target* ruk_generic_archive_p(ruk_file* file)
{
    std::array<byte, 8> magic;
    if (!read_exactly(file, magic)) {
        fail_unless_system(ruk_error_type::wrong_format);
        return nullptr;
    }
    const std::string_view text = text_of(magic);
    const bool thin = text == ruk_thin_archive_magic;
    if (!thin && text != ruk_archive_magic && text != "!<bout>\n")
        return nullptr;

    file->is_thin_archive = thin;
    auto data = std::make_unique<ruk_archive_data>();
    data->first_file_filepos = 8;
    file->format_data = std::move(data);
    auto give_up = [&](ruk_error_type code) {
        fail_unless_system(code);
        file->format_data.reset();
        file->has_armap = false;
        file->is_thin_archive = false;
        return nullptr;
    };
    if (!file->target->archive.slurp_armap(file) || !file->target->archive.slurp_extended_name_table(file))
        return give_up(ruk_error_type::wrong_format);

    // An index without a named format says whose the archive is only through its first member.
    if (file->has_armap && file->target_defaulted) {
        if (ruk_file* first = ruk_openr_next_archived_file(file, nullptr)) {
            first->target_defaulted = false;
            if (ruk_check_format(first, ruk_format::object) && first->target != file->target)
                return give_up(ruk_error_type::wrong_object_format);
        }
    }
    ruk_set_error(ruk_error_type::no_error);
    return file->target;
}

bool ruk_slurp_armap(ruk_file* archive)
{
    std::array<byte, name_width> name;
    const ruk_position start = ruk_tell(archive);
    const int64_t got = ruk_read(archive, name);
    if (got == 0) {
        archive->has_armap = false;
        return true;
    }
    if (got != std::ssize(name) || !ruk_seek(archive, start))
        return false;

    if (matches_name(name, "/               "))
        return slurp_coff_armap(archive);
    if (matches_name(name, "__.SYMDEF       ") || matches_name(name, "__.SYMDEF/      "))
        return slurp_bsd_armap(archive);
    if (matches_name(name, "#1/20           ")) {
        std::array<byte, ruk_archive_header_size + 20> header;
        if (ruk_read_at(archive, start, header) &&
            text_of(header).substr(ruk_archive_header_size).starts_with("__.SYMDEF"))
            return ruk_seek(archive, start) && slurp_bsd_armap(archive);
        if (!ruk_seek(archive, start))
            return false;
    }
    if (matches_name(name, "/SYM64/         "))
        return ruk_fail(ruk_error_type::wrong_format);
    archive->has_armap = false;
    return true;
}

bool ruk_slurp_extended_name_table(ruk_file* archive)
{
    ruk_archive_data& data = archive_data(archive);
    if (!ruk_seek(archive, data.first_file_filepos))
        return false;
    std::array<byte, name_width> name;
    if (ruk_read(archive, name) != std::ssize(name))
        return true;
    if (!ruk_seek(archive, data.first_file_filepos))
        return false;
    if (!matches_name(name, "ARFILENAMES/    ") && !matches_name(name, "//              "))
        return true;

    std::unique_ptr<ruk_archive_member> header = ruk_generic_read_ar_hdr(archive);
    if (!header)
        return false;
    std::optional<std::vector<byte>> table = ruk_read_block(archive, ruk_tell(archive), header->parsed_size);
    if (!table)
        return fail_unless_system(ruk_error_type::malformed_archive);
    std::vector<char>& names = data.extended_names;
    names.assign(table->begin(), table->end());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == '\n') {
            names[i] = '\0';
            if (i > 0 && names[i - 1] == '/')
                names[i - 1] = '\0';
        } else if (names[i] == '\\') {
            names[i] = '/';
        }
    }
    names.push_back('\0');
    data.first_file_filepos = round_even(ruk_tell(archive));
    return true;
}

std::unique_ptr<ruk_archive_member> ruk_generic_read_ar_hdr(ruk_file* archive)
{
    return ruk_read_ar_hdr_mag(archive, nullptr);
}

std::unique_ptr<ruk_archive_member> ruk_read_ar_hdr_mag(ruk_file* archive, const char* alternative)
{
    std::array<byte, ruk_archive_header_size> header;
    if (!read_exactly(archive, header)) {
        fail_unless_system(ruk_error_type::no_more_archived_files);
        return nullptr;
    }
    std::unique_ptr<ruk_archive_member> member = parse_fixed_part(header, alternative);
    if (!member)
        return nullptr;

    const std::string_view field = field_text(header, 0, name_width);
    bool failed = false;
    if (std::optional<std::string> name = long_name(archive, field, *member, failed)) {
        member->name = std::move(*name);
    } else if (failed) {
        return ruk_fail_null(ruk_error_type::malformed_archive);
    } else if (field.starts_with("#1/") && field[3] >= '0' && field[3] <= '9') {
        const std::optional<uint64_t> length = parse_number(field.substr(3), 10);
        if (!length || *length > member->parsed_size)
            return ruk_fail_null(ruk_error_type::malformed_archive);
        std::vector<byte> name(*length);
        if (!read_exactly(archive, name)) {
            fail_unless_system(ruk_error_type::no_more_archived_files);
            return nullptr;
        }
        member->parsed_size -= *length;
        member->extra_size = static_cast<uint32_t>(*length);
        const std::string_view text = text_of(name);
        member->name = text.substr(0, text.find('\0'));
        member->header.insert(member->header.end(), name.begin(), name.end());
    } else {
        member->name = plain_name(archive, field);
    }
    return member;
}

ruk_file* ruk_look_for_in_archive_cache(ruk_file* archive, ruk_position position)
{
    ruk_archive_data* data = ruk_archive_data_of(archive);
    if (!data)
        return nullptr;
    const auto found = data->cache.find(position);
    return found == data->cache.end() ? nullptr : found->second.get();
}

bool ruk_add_to_archive_cache(ruk_file* archive, ruk_position position, ruk_file_ptr member)
{
    ruk_archive_data* data = ruk_archive_data_of(archive);
    if (!data)
        return ruk_fail(ruk_error_type::invalid_operation);
    data->cache[position] = std::move(member);
    return true;
}

ruk_file* ruk_get_elt_at_filepos(ruk_file* archive, ruk_position position)
{
    if (ruk_file* cached = ruk_look_for_in_archive_cache(archive, position))
        return cached;
    if (!ruk_archive_data_of(archive) || !ruk_seek(archive, position))
        return nullptr;
    std::unique_ptr<ruk_archive_member> header = archive->target->archive.read_ar_hdr(archive);
    if (!header)
        return nullptr;

    ruk_file_ptr member;
    if (archive->is_thin_archive) {
        if (header->origin > 0) {
            // The nested archive owns that member; this archive only finds it again.
            return nested_member(archive, *header);
        }
        member = open_thin_member(archive, *header);
        if (!member)
            return nullptr;
        member->my_archive = archive;
    } else {
        member = ruk_new_contained_file(archive);
    }
    member->proxy_origin = ruk_tell(archive);
    member->origin = archive->is_thin_archive ? 0 : member->proxy_origin;
    member->filename = header->name;
    member->member_data = std::move(header);
    member->flags |= archive->flags & (FILE_COMPRESS | FILE_DECOMPRESS);
    ruk_file* result = member.get();
    return ruk_add_to_archive_cache(archive, position, std::move(member)) ? result : nullptr;
}

ruk_file* ruk_generic_get_elt_at_index(ruk_file* archive, uint32_t symbol_index)
{
    const std::span<const ruk_archive_index_entry> index = ruk_archive_index(archive);
    if (symbol_index >= index.size())
        return ruk_fail_null(ruk_error_type::invalid_operation);
    return ruk_get_elt_at_filepos(archive, index[symbol_index].member_position);
}

ruk_file* ruk_openr_next_archived_file(ruk_file* archive, ruk_file* previous)
{
    if (archive->format != ruk_format::archive || archive->direction == ruk_direction::write)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    return archive->target->archive.openr_next_archived_file(archive, previous);
}

ruk_file* ruk_generic_openr_next_archived_file(ruk_file* archive, ruk_file* previous)
{
    ruk_archive_data* data = ruk_archive_data_of(archive);
    if (!data)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    if (!previous)
        return ruk_get_elt_at_filepos(archive, data->first_file_filepos);
    ruk_position next = previous->proxy_origin;
    if (!archive->is_thin_archive && previous->member_data)
        next += static_cast<ruk_position>(previous->member_data->parsed_size);
    return ruk_get_elt_at_filepos(archive, round_even(next));
}

std::optional<ruk_archive_member_status> ruk_archive_member_status_of(const ruk_file* member)
{
    if (!member->member_data || member->member_data->header.size() < ruk_archive_header_size)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    const header_bytes header = member->member_data->header;
    auto number = [&](size_t at, size_t width, unsigned base) {
        const std::optional<uint64_t> value = parse_number(field_text(header, at, width), base);
        return value && *value <= INT64_MAX ? static_cast<int64_t>(*value) : int64_t{-1};
    };
    return ruk_archive_member_status{.mtime = number(date_at, 12, 10),
                                     .uid = number(uid_at, 6, 10),
                                     .gid = number(gid_at, 6, 10),
                                     .mode = number(mode_at, 8, 8),
                                     .size = member->member_data->parsed_size};
}

ruk_file_status ruk_file_status_from_header(const ruk_archive_member_status& status)
{
    constexpr int64_t nanoseconds = 1'000'000'000; // a time too late for them to hold is cut to the last they do
    return {.size = static_cast<int64_t>(status.size),
            .mtime = status.mtime < 0 ? 0 : std::min(status.mtime, INT64_MAX / nanoseconds) * nanoseconds,
            .uid = status.uid,
            .gid = status.gid,
            .mode = status.mode};
}

std::optional<ruk_file_status> ruk_generic_stat_arch_elt(ruk_file* member)
{
    const std::optional<ruk_archive_member_status> status = ruk_archive_member_status_of(member);
    if (!status)
        return std::nullopt;
    return ruk_file_status_from_header(*status);
}

bool ruk_close_archive_member(ruk_file* member)
{
    ruk_archive_data* data = ruk_archive_data_of(member ? member->my_archive : nullptr);
    if (!data)
        return ruk_fail(ruk_error_type::invalid_operation);
    const auto found =
        std::ranges::find_if(data->cache, [&](const auto& entry) { return entry.second.get() == member; });
    if (found == data->cache.end())
        return ruk_fail(ruk_error_type::invalid_operation);
    ruk_file_ptr closing = std::move(found->second);
    data->cache.erase(found);
    return ruk_close(std::move(closing));
}

std::span<const ruk_archive_index_entry> ruk_archive_index(const ruk_file* archive)
{
    const ruk_archive_data* data = ruk_archive_data_of(archive);
    return data && archive->has_armap ? std::span<const ruk_archive_index_entry>(data->symdefs)
                                      : std::span<const ruk_archive_index_entry>();
}

int64_t ruk_get_next_mapent(ruk_file* archive, int64_t previous, const ruk_archive_index_entry** entry)
{
    if (!archive->has_armap) {
        ruk_set_error(ruk_error_type::invalid_operation);
        return -1;
    }
    const std::span<const ruk_archive_index_entry> index = ruk_archive_index(archive);
    const int64_t next = previous < 0 ? 0 : previous + 1;
    if (next >= std::ssize(index))
        return -1;
    *entry = &index[static_cast<size_t>(next)];
    return next;
}

} // namespace kiv
