// Writing archives: member headers, the long-name table, the symbol index and the members' bytes.
#include "ruk/archive.h"

#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"
#include "utility/file_name.h"
#include "utility/format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace kiv {

namespace {

// Writes an archive from the members chained on archive_head. ruk_write_archive_contents first
// gives a header to the members that lack a fitting one, then has the long-name table built, which
// also fills the headers' name fields. After that it writes the magic, the symbol index, the table
// and the members. The order matters: the index stores file positions that depend on the table's
// size, so the table is finished in memory before the index goes out ahead of it. The steps share
// the members' member_data, whose header and parsed_size serve both the position arithmetic and
// the output.
constexpr size_t name_width = 16;
// Offsets into the 60-byte header. A field runs up to the next offset, so the date has 12 bytes,
// the two ids 6 each, the mode 8 and the size 10, with two bytes left for the terminator.
constexpr size_t date_at = 16, uid_at = 28, gid_at = 34, mode_at = 40, size_at = 48, terminator_at = 58;
constexpr size_t copy_block = 8192;

// The result is a view into HEADER, so writing to it changes the header. AT plus WIDTH must stay
// within the header, as subspan does not check.
std::span<byte> field(std::span<byte> header, size_t at, size_t width)
{
    return header.subspan(at, width);
}

// All blanks except the two bytes that end a header. A field that the caller doesn't fill stays
// blank, as the date, ids and mode do for the long-name table.
std::vector<byte> blank_header()
{
    std::vector<byte> header(ruk_archive_header_size, ' ');
    header[terminator_at] = 0x60;
    header[terminator_at + 1] = '\n';
    return header;
}

// Ties the error that is pending now to MEMBER, so it must be called before anything else can set
// another error. It returns false so that callers can return its result directly.
bool input_error(const ruk_file* member)
{
    ruk_set_input_error(member, ruk_get_error());
    return false;
}

// A header of this archive's form for MEMBER.
std::unique_ptr<ruk_archive_member> make_header(ruk_file* archive, ruk_file* member)
{
    const std::optional<ruk_member_header_fields> fields = ruk_member_header_fields_of(archive, member);
    if (!fields) {
        input_error(member);
        return nullptr;
    }
    auto data = std::make_unique<ruk_archive_member>();
    data->header = blank_header();
    // This view points into data->header, which must not be resized while the fields are filled
    // in.
    std::span<byte> header = data->header;
    ruk_ar_spacepad(field(header, date_at, 12), string_printf("%-12ld", fields->mtime));
    ruk_ar_spacepad(field(header, uid_at, 6), string_printf("%ld", fields->uid));
    ruk_ar_spacepad(field(header, gid_at, 6), string_printf("%ld", fields->gid));
    ruk_ar_spacepad(field(header, mode_at, 8), string_printf("%-8lo", static_cast<uint64_t>(fields->mode)));
    if (!ruk_ar_sizepad(field(header, size_at, 10), static_cast<uint64_t>(fields->size))) {
        input_error(member);
        return nullptr;
    }
    // The copying of the contents and the positions in the index go by parsed_size, so it has to
    // agree with the size field just written.
    data->parsed_size = static_cast<uint64_t>(fields->size);
    data->name = file_base_name(member->filename);
    archive->target->archive.truncate_arname(archive, member->filename, header);
    return data;
}

// A header read from an archive of this form is written again as it was, unless the name is stored behind it, where
// its size counts the name too.
bool header_fits(const ruk_file* archive, const ruk_file* member)
{
    // A member without a source archive passes, since any header it has was not read from another
    // archive. Otherwise two archives count as having the same form when their targets use the
    // same read_ar_hdr function.
    const ruk_file* source = member->my_archive;
    return !source || (source->target->archive.read_ar_hdr == archive->target->archive.read_ar_hdr &&
                       member->member_data->extra_size == 0);
}

// Members read from an archive of another form are written with headers of this one, and have the headers that they
// were read with again once the writing ends.
class lent_headers {
public:
    lent_headers() = default;
    lent_headers(const lent_headers&) = delete;
    lent_headers& operator=(const lent_headers&) = delete;
    ~lent_headers()
    {
        // Runs on every way out of the writing, failures included. The entries are put back in the
        // order they were lent, so a member must be lent only once: lent twice, it would end up
        // with the first replacement instead of its own header.
        for (auto& [member, own] : kept)
            member->member_data = std::move(own);
    }

    void lend(ruk_file* member, std::unique_ptr<ruk_archive_member> header)
    {
        // The member's own header has to be moved out first, as the assignment below would
        // otherwise destroy it.
        kept.emplace_back(member, std::move(member->member_data));
        member->member_data = std::move(header);
    }

private:
    std::vector<std::pair<ruk_file*, std::unique_ptr<ruk_archive_member>>> kept;
};

// The name field holds the name itself, and the pad character behind it when there is room.
void put_short_name(const ruk_file* archive, std::span<byte> header, std::string_view name)
{
    // With a limit of 15 and '/' as the pad character, "a.o" becomes "a.o/" and a name of 15
    // characters gets its '/' in the last byte. With a limit of 16, a name of 16 characters fills
    // the field and gets no pad.
    const size_t limit = archive->target->ar_max_namelen;
    std::string wanted(name);
    if (name.size() < limit || (name.size() == limit && name.size() < name_width))
        wanted += archive->target->ar_pad_char;
    const std::span<byte> name_field = field(header, 0, name_width);
    // A field that already starts with the wanted text is left alone, together with whatever
    // follows it.
    if (text_of(name_field).starts_with(wanted))
        return;
    // The old contents may be longer than the new name, so the field is cleared before the copy.
    std::ranges::fill(name_field, byte(' '));
    std::ranges::copy(wanted.substr(0, name_width), name_field.begin());
}

std::string_view stored_base_name(const ruk_file* archive, const ruk_file* member)
{
    std::string_view name = file_base_name(member->filename);
    // Cut to the limit, no name is too long for its field, so in the traditional format an archive
    // that isn't thin gets an empty long-name table.
    if (archive->flags & FILE_TRADITIONAL_FORMAT)
        name = name.substr(0, archive->target->ar_max_namelen);
    return name;
}

bool copy_contents(ruk_file* archive, ruk_file* member)
{
    // The member may have been read before, for its format or its symbols, so the copy starts by
    // going back to its beginning.
    if (!ruk_seek(member, 0))
        return input_error(member);
    std::vector<byte> block(copy_block);
    // parsed_size decides how much is copied, not the end of the member. For 8193 bytes the loop
    // copies 8192 and then 1, and the odd size adds a newline at the end.
    for (uint64_t left = member->member_data->parsed_size; left > 0;) {
        const std::span<byte> part = std::span(block).first(std::min<uint64_t>(left, copy_block));
        if (ruk_read(member, part) != std::ssize(part)) {
            // A short read without a system error means that the member holds fewer bytes than its
            // header says.
            if (ruk_get_error() != ruk_error_type::system_call)
                ruk_set_error(ruk_error_type::file_truncated);
            return input_error(member);
        }
        if (!ruk_write_all(archive, part))
            return false;
        left -= part.size();
    }
    // Members start at even positions. The newline that ensures this is not counted in the
    // member's size field.
    return (member->member_data->parsed_size % 2 == 0) || ruk_write_text(archive, "\n");
}

bool write_name_table(ruk_file* archive, const std::string& table)
{
    // The table is stored like a member with the name "//". Unlike a member's, its size field
    // counts the padding newline: a table of 23 bytes is recorded as 24.
    std::vector<byte> header = blank_header();
    ruk_ar_spacepad(field(header, 0, name_width), "//");
    if (!ruk_ar_sizepad(field(header, size_at, 10), table.size() + table.size() % 2))
        return false;
    return ruk_write_all(archive, header) && ruk_write_text(archive, table) &&
           (table.size() % 2 == 0 || ruk_write_text(archive, "\n"));
}

bool is_indexed(const ruk_symbol* symbol)
{
    // A common symbol is indexed even when none of these flags is set. An undefined one is left
    // out whatever its flags, a weak reference for example, because the member does not define it.
    const bool visible = symbol->flags & (SYM_GLOBAL | SYM_WEAK | SYM_INDIRECT | SYM_UNIQUE);
    const bool common = symbol->section && symbol->section->has(ruk_section::IS_COMMON);
    return (visible || common) && symbol->section != ruk_undefined_section();
}

// For a thin archive: the path that the table stores for a member.
std::string thin_path(const ruk_file* archive, const ruk_file* member)
{
    // A member of an ordinary archive has no file of its own, so the path stored is that of the
    // archive holding it. A member of a thin archive is stored under its own path.
    const ruk_file* source = member->my_archive && !member->my_archive->is_thin_archive ? member->my_archive : member;
    // The path is made relative to the new archive only when both names are relative. If either is
    // absolute, the name is stored as it stands.
    if (!is_absolute_path(source->filename) && !is_absolute_path(archive->filename))
        return ruk_adjust_relative_path(source->filename, archive->filename);
    return source->filename;
}

} // namespace

bool ruk_generic_mkarchive(ruk_file* file)
{
    file->format_data = std::make_unique<ruk_archive_data>();
    return true;
}

bool ruk_set_archive_head(ruk_file* archive, ruk_file* first_member)
{
    archive->archive_head = first_member;
    return true;
}

void ruk_ar_spacepad(std::span<byte> field, std::string_view text)
{
    // The whole field is cleared first, so a shorter text leaves nothing of an older one behind.
    std::ranges::fill(field, byte(' '));
    std::ranges::copy(text.substr(0, field.size()), field.begin());
}

bool ruk_ar_sizepad(std::span<byte> field, uint64_t size)
{
    // A size is refused rather than cut, since a cut number would be a wrong one. In the 10-byte
    // field 9999999999 still fits, while 10000000000 fails with file_too_big and leaves the field
    // untouched.
    const std::string text = string_printf("%-10lu", size);
    if (text.size() > field.size())
        return ruk_fail(ruk_error_type::file_too_big);
    ruk_ar_spacepad(field, text);
    return true;
}

void ruk_bsd_truncate_arname(ruk_file* archive, std::string_view path, std::span<byte> header)
{
    // A name shorter than the limit is followed by the pad character, and a longer one is cut
    // without any mark. Bytes after the name are not cleared, so HEADER should come in with a
    // blank name field, as make_header passes it.
    const size_t limit = archive->target->ar_max_namelen;
    std::string name(file_base_name(path).substr(0, limit));
    if (name.size() < limit)
        name += archive->target->ar_pad_char;
    std::ranges::copy(std::string_view(name).substr(0, name_width), header.begin());
}

void ruk_dont_truncate_arname(ruk_file* archive, std::string_view path, std::span<byte> header)
{
    if (archive->flags & FILE_TRADITIONAL_FORMAT)
        return ruk_bsd_truncate_arname(archive, path, header);
    const std::string_view name = file_base_name(path);
    if (name.empty())
        RUK_ABORT();
    // A longer name leaves the field as it was. ruk_construct_extended_name_table later puts the
    // name's offset in the table there.
    if (name.size() <= archive->target->ar_max_namelen)
        put_short_name(archive, header, name);
}

std::optional<ruk_member_header_fields> ruk_member_header_fields_of(ruk_file* archive, ruk_file* member)
{
    ruk_member_header_fields fields;
    // Such a member is described by the header it was read with, through the source archive's own
    // target. The time comes in nanoseconds and is stored in seconds, and ids or a mode that the
    // header does not give come back negative and are replaced by 0 and 0644.
    if (member->my_archive && member->member_data) {
        const std::optional<ruk_file_status> status = member->my_archive->target->archive.stat_arch_elt(member);
        if (!status)
            return std::nullopt;
        fields = {.mtime = status->mtime / 1'000'000'000,
                  .uid = std::max<int64_t>(status->uid, 0),
                  .gid = std::max<int64_t>(status->gid, 0),
                  .mode = status->mode < 0 ? 0644u : static_cast<uint32_t>(status->mode),
                  .size = static_cast<uint64_t>(status->size)};
    } else if (member->flags & FILE_IN_MEMORY) {
        // The mode is not named here and so keeps its default of 0644.
        fields = {.mtime = std::time(nullptr),
                  .uid = ::getuid(),
                  .gid = ::getgid(),
                  .size = static_cast<uint64_t>(ruk_get_size(member))};
    } else {
        struct stat status;
        if (::stat(member->filename.c_str(), &status) != 0) {
            ruk_set_error(ruk_error_type::system_call);
            return std::nullopt;
        }
        fields = {.mtime = status.st_mtime,
                  .uid = status.st_uid,
                  .gid = status.st_gid,
                  .mode = status.st_mode,
                  .size = static_cast<uint64_t>(status.st_size)};
    }
    // Applied last, so that it overrides all three sources. The size stays, because readers need
    // it to find the next member.
    if (archive->flags & FILE_DETERMINISTIC_OUTPUT) {
        fields.mtime = fields.uid = fields.gid = 0;
        fields.mode = 0644;
    }
    return fields;
}

bool ruk_generic_write_ar_hdr(ruk_file* archive, ruk_file* member)
{
    // The header must hold at least 60 bytes, and no more than 60 are written even if it is
    // longer.
    const std::span<const byte> header = member->member_data->header;
    return ruk_write(archive, header.first(ruk_archive_header_size)) ==
           std::ssize(header.first(ruk_archive_header_size));
}

std::optional<std::string> ruk_construct_extended_name_table_coff(ruk_file* archive)
{
    return ruk_construct_extended_name_table(archive, true);
}

std::optional<std::string> ruk_construct_extended_name_table(ruk_file* archive, bool trailing_slash)
{
    // With "/\n" as the ending, a limit of 15 and '/' as the pad character, a first name of 20
    // characters takes 22 bytes in the table. Its header gets "/0", and the next long name gets
    // "/22".
    const size_t limit = archive->target->ar_max_namelen;
    const char* ending = trailing_slash ? "/\n" : "\n";
    std::string table;
    std::string previous;
    // Writes a reference to the table into the name field, replacing any name there. For a thin
    // archive's member that lies in an ordinary archive, the place of its header in that archive
    // follows after a colon: at offset 22 and with an origin of 1000 the field reads "/22:940".
    auto note_offset = [&](ruk_file* member, size_t offset) {
        std::string text = string_printf("%c%-ld", archive->target->ar_pad_char, static_cast<int64_t>(offset));
        if (archive->is_thin_archive && member->my_archive && member->my_archive->is_thin_archive == false &&
            member->my_archive != archive)
            string_appendf(text, ":%-ld", member->origin - static_cast<ruk_position>(ruk_archive_header_size));
        ruk_ar_spacepad(field(member->member_data->header, 0, name_width), text);
    };

    for (ruk_file* member = archive->archive_head; member; member = member->archive_next) {
        if (!member->member_data)
            continue;
        if (archive->is_thin_archive) {
            const std::string path = thin_path(archive, member);
            // Neighbouring members with the same path, such as several from one archive, share one
            // entry. The offset is found by stepping back over the last entry: after "libx.a/\n",
            // 8 bytes long, it is 8 - 6 - 2 = 0. Equal paths that are not neighbours get separate
            // entries.
            if (path == previous && !table.empty()) {
                note_offset(member, table.size() - path.size() - std::string_view(ending).size());
                continue;
            }
            previous = path;
            note_offset(member, table.size());
            table += path + ending;
            continue;
        }
        // Only names above the limit go into the table. The others are put into the header here,
        // which also brings a header kept from another archive to this target's way of padding.
        const std::string_view name = stored_base_name(archive, member);
        if (name.size() > limit) {
            note_offset(member, table.size());
            table += std::string(name) + ending;
        } else {
            put_short_name(archive, member->member_data->header, name);
        }
    }
    return table;
}

bool ruk_compute_and_write_armap(ruk_file* archive, uint32_t name_table_size)
{
    // Turns the size of the table's text into the space it takes in the file, header and padding
    // included: 23 becomes 83 and then 84. An empty table is not written at all, so 0 must stay 0.
    if (name_table_size != 0)
        name_table_size += ruk_archive_header_size;
    name_table_size += name_table_size % 2;

    // An index that an earlier writer left as a member is not carried over.
    while (archive->archive_head && std::string_view(archive->archive_head->filename) == "__.SYMDEF")
        archive->archive_head = archive->archive_head->archive_next;

    std::vector<ruk_archive_index_entry> symbols;
    symbols.reserve(1024);
    for (ruk_file* member = archive->archive_head; member; member = member->archive_next) {
        // Members that are not object files, or that have no symbols, add nothing to the index but
        // are still written to the archive.
        if (!ruk_check_format(member, ruk_format::object) || !(member->flags & FILE_HAS_SYMS))
            continue;
        const std::optional<ruk_symbol_table> table = ruk_canonicalize_symtab(member);
        if (!table)
            return false;
        // The names are used in write_armap, after free_cached_info has been called for the
        // member, so the entries hold what ruk_copy_string returns and not symbol->name itself.
        for (const ruk_symbol* symbol : *table)
            if (is_indexed(symbol))
                symbols.push_back(
                    {.name = ruk_copy_string(archive, symbol->name), .member_position = 0, .member = member});
        if (!member->target->free_cached_info(member))
            return false;
    }
    return archive->target->archive.write_armap(archive, name_table_size, symbols);
}

bool ruk_coff_write_armap(ruk_file* archive, uint32_t name_table_size,
                          const std::vector<ruk_archive_index_entry>& symbols)
{
    // The index holds a 4-byte count, one 4-byte position for each symbol, and the names with
    // their zero bytes. For "main" and "foo" that is 4 + 8 + 9 = 21 bytes, padded to 22, and the
    // size field counts the padding.
    uint64_t string_size = 0;
    for (const ruk_archive_index_entry& symbol : symbols)
        string_size += std::string_view(symbol.name).size() + 1;
    const uint64_t index_size = string_size + 4 * symbols.size() + 4;
    const bool padded = index_size % 2 != 0;

    std::vector<byte> header = blank_header();
    ruk_ar_spacepad(field(header, 0, name_width), "/");
    if (!ruk_ar_sizepad(field(header, size_at, 10), index_size + padded))
        return false;
    const int64_t now = archive->flags & FILE_DETERMINISTIC_OUTPUT ? 0 : std::time(nullptr);
    ruk_ar_spacepad(field(header, date_at, 12), string_printf("%ld", now));
    ruk_ar_spacepad(field(header, uid_at, 6), "0");
    ruk_ar_spacepad(field(header, gid_at, 6), "0");
    ruk_ar_spacepad(field(header, mode_at, 8), "0");
    if (!ruk_write_all(archive, header) || !ruk_write_bigendian_4byte_int(archive, symbols.size()))
        return false;

    // The first member follows the 8-byte magic, the index with its header, and the name table,
    // whose size arrives with header and padding included. With an index of 22 bytes and no table,
    // it starts at 8 + 60 + 22 = 90.
    uint64_t position = index_size + padded + name_table_size + ruk_archive_header_size + 8;
    ruk_file* member = archive->archive_head;
    // MEMBER only moves forward, so the symbols must be grouped by member and in the order of the
    // chain, as ruk_compute_and_write_armap collects them.
    for (size_t i = 0; i < symbols.size();) {
        for (; member && member != symbols[i].member; member = member->archive_next) {
            position += ruk_archive_header_size;
            // A thin archive holds only the headers of its members, so their sizes don't move the
            // position.
            if (!archive->is_thin_archive)
                position += member->member_data->parsed_size;
            position += position % 2;
        }
        // The chain ended before the symbol's member was found: the symbols are out of order or
        // name a member that isn't in this archive.
        if (!member)
            return ruk_fail(ruk_error_type::invalid_operation);
        // Positions are stored in 4 bytes, so one above 4294967295 can't be recorded. The check
        // comes only at members that have symbols; others may lie beyond that point.
        if (position > UINT32_MAX)
            return ruk_fail(ruk_error_type::file_truncated);
        // All symbols of one member are given the same position, that of its header.
        for (; i < symbols.size() && symbols[i].member == member; ++i)
            if (!ruk_write_bigendian_4byte_int(archive, static_cast<uint32_t>(position)))
                return false;
    }
    // The names follow in the same order as the positions, which is how a reader pairs them. The
    // added 1 takes in the zero byte that ends each name.
    for (const ruk_archive_index_entry& symbol : symbols)
        if (!ruk_write_all(archive, bytes_of(std::string_view(symbol.name, std::string_view(symbol.name).size() + 1))))
            return false;
    return !padded || ruk_write_all(archive, std::array<byte, 1>{0});
}

bool ruk_write_archive_contents(ruk_file* archive)
{
    // Must live until the function returns, since the table, the index and the copying all use the
    // lent headers.
    lent_headers lent;
    bool wants_index = false;
    for (ruk_file* member = archive->archive_head; member; member = member->archive_next) {
        // A member that is itself open for writing can't be read back for copying, so the whole
        // archive is refused before anything is written.
        if (member->direction == ruk_direction::write) {
            ruk_set_error(ruk_error_type::invalid_operation);
            return input_error(member);
        }
        if (!member->member_data || !header_fits(archive, member)) {
            std::unique_ptr<ruk_archive_member> header = make_header(archive, member);
            if (!header)
                return false;
            // A header that the member was read with is kept aside and returned at the end. A
            // member that had none keeps the new one after the writing.
            if (member->member_data)
                lent.lend(member, std::move(header));
            else
                member->member_data = std::move(header);
        }
        // The index is written only if the archive asks for one and at least one member is an
        // object file. Once one is found, the remaining members are not checked here.
        if (archive->has_armap && !wants_index && ruk_check_format(member, ruk_format::object))
            wants_index = true;
    }

    // Needs the headers from the loop above, because it writes their name fields while it gathers
    // the long names.
    const std::optional<std::string> name_table = archive->target->archive.construct_extended_name_table(archive);
    if (!name_table)
        return false;
    if (!ruk_seek(archive, 0) ||
        !ruk_write_text(archive, archive->is_thin_archive ? ruk_thin_archive_magic : ruk_archive_magic))
        return false;
    if (wants_index && !ruk_compute_and_write_armap(archive, static_cast<uint32_t>(name_table->size())))
        return false;
    if (!name_table->empty() && !write_name_table(archive, *name_table))
        return false;

    for (ruk_file* member = archive->archive_head; member; member = member->archive_next) {
        if (!archive->target->archive.write_ar_hdr(archive, member))
            return false;
        if (!archive->is_thin_archive && !copy_contents(archive, member))
            return false;
    }

    if (wants_index) {
        // The target reports whether the index's timestamp is settled. It is asked at most five
        // times, and running out of tries does not make the writing fail.
        for (int tries = 0; tries < 5 && !archive->target->archive.update_armap_timestamp(archive); ++tries)
            ruk_error_handler("Warning: writing archive was slow: rewriting timestamp\n");
    }
    return true;
}

namespace {

// An archive that is being written does not exist under its name until it is closed; its directory does.
std::string resolve_written_path(std::string_view path)
{
    // A result that is not absolute is taken to mean that the file could not be resolved. Then the
    // directory is resolved and the name put back: "out/lib.a" gives the real path of "out"
    // followed by "/lib.a", and a bare "lib.a" uses ".".
    std::string real = resolve_real_path(path);
    if (is_absolute_path(real))
        return real;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == path.npos ? "." : std::string(path.substr(0, slash));
    return resolve_real_path(directory) + "/" + std::string(file_base_name(path));
}

} // namespace

std::string ruk_adjust_relative_path(std::string_view path, std::string_view reference)
{
    // For "/w/obj/a.o" seen from "/w/out/lib.a", the shared "/" and "w/" are dropped. One
    // directory, "out", is left in the reference, so the result is "../obj/a.o".
    std::string canonical_path = resolve_real_path(path);
    std::string canonical_reference = resolve_written_path(reference);
    std::string_view from = canonical_path, to = canonical_reference;

    // Drop the leading directories that both share.
    for (;;) {
        // The comparison takes in the slash, so only whole directory names match: "lib/" and
        // "lib2/" are not shared. The last component has no slash and is never dropped.
        const size_t slash = from.find('/');
        if (slash == from.npos || slash != to.find('/') || file_name_compare_n(from, to, slash + 1) != 0)
            break;
        from.remove_prefix(slash + 1);
        to.remove_prefix(slash + 1);
    }
    std::string result;
    // Each directory left in the reference needs one step up. Its last component is the archive
    // itself and adds none.
    for (size_t slash = to.find('/'); slash != to.npos; slash = to.find('/')) {
        const std::string_view component = to.substr(0, slash);
        if (component == "..") {
            // The directory that ".." leads out of is not known here; stay where the reference's directory is.
            to.remove_prefix(slash + 1);
            continue;
        }
        result += "../";
        to.remove_prefix(slash + 1);
    }
    return result + std::string(from);
}

} // namespace kiv
