// XCOFF archives, small ("<aiaff>") and big ("<bigaf>"): members chained by the offsets in their headers, a member
// table behind the last one, and a symbol index. Numbers are text in fixed-width fields without a terminator.
#include "ruk/archive.h"
#include "ruk/coff/xcoff.h"
#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/symbol.h"

#include <algorithm>
#include <set>

namespace kiv {

namespace {

// Reads and writes both archive forms through one set of routines, which take their field
// positions from a table chosen by the archive's magic. Recognising an archive keeps its fixed
// header in a private state record and then loads the symbol index. Walking the members needs that
// header to tell where the chain ends, while writing without it falls back to the big form.
// Writing first computes the place of each member, then streams the members, the member table and
// the index. The fixed header goes out last, because its offsets are known only by then.
constexpr std::string_view small_magic = "<aiaff>\n";
constexpr std::string_view big_magic = "<bigaf>\n";

// What an XCOFF archive keeps beyond the common record.
struct xcoff_archive_state : ruk_private_data {
    std::vector<byte> fixed; // the fixed header as read, which also tells the form
    // Header offsets handed out since the walk last started from the beginning; a repeated one
    // means the chain loops.
    std::set<ruk_position> walked;
};

// The offsets of the fields that differ between the two forms.
struct archive_layout {
    size_t fixed_size, member_header_size, offset_width;
    // These four count from the start of the fixed header; those on the next line count from the
    // start of a member header.
    size_t member_table_at, index_at, first_at, last_at;
    size_t size_at, next_at, previous_at, time_at, uid_at, gid_at, mode_at, name_length_at;
};

// Values follow the order of the struct. Offset fields are 12 characters wide here and 20 in the
// big form, so the member-table field at 8 ends at 20 where the index field starts, against 8 and
// 28 in the big form.
constexpr archive_layout small_layout = {68, 88, 12, 8, 20, 32, 44, 0, 12, 24, 36, 48, 60, 72, 84};
constexpr archive_layout big_layout = {128, 112, 20, 8, 28, 68, 88, 0, 20, 40, 60, 72, 84, 96, 108};

// Yields 0 for a field without digits, so a blank or zero-filled offset reads as "none". Null is
// kept for a field that reaches past the record or a number too large for 64 bits.
std::optional<uint64_t> field_number(std::span<const byte> record, size_t at, size_t width, unsigned base = 10)
{
    if (at + width > record.size())
        return std::nullopt;
    uint64_t value = 0;
    bool digits = false;
    for (size_t i = at; i < at + width; ++i) {
        const byte c = record[i];
        // Blanks and zero bytes before the first digit are skipped, and one behind a digit ends
        // the number: "  128 7" gives 128.
        if (c == ' ' || c == 0) {
            if (digits)
                break;
            continue;
        }
        if (c < '0' || c >= '0' + base)
            break;
        // Checked before multiplying, with room for a digit of 9. In base 10 the largest value let
        // through is 1844674407370955160, which still fits after the next digit is added.
        if (value > (UINT64_MAX - 9) / base)
            return std::nullopt;
        value = value * base + (c - '0');
        digits = true;
    }
    return digits ? std::optional(value) : std::optional<uint64_t>(0);
}

// The text of a number, left-justified in its field and padded with blanks; no terminator reaches the record.
void put_field(std::span<byte> record, size_t at, size_t width, std::string_view text)
{
    // The record must already cover the whole field. Text longer than the field loses its tail
    // rather than running into the next one.
    const auto field = record.subspan(at, width);
    std::ranges::fill(field, ' ');
    std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
}

void put_number(std::span<byte> record, size_t at, size_t width, uint64_t value, unsigned base = 10)
{
    put_field(record, at, width, base == 8 ? string_printf("%o", value) : string_printf("%u", value));
}

// Null when the file has no archive data yet or when its private record belongs to another archive
// format, so callers test the result.
xcoff_archive_state* state_of(const ruk_file* archive)
{
    ruk_archive_data* data = ruk_archive_data_of(archive);
    return data ? dynamic_cast<xcoff_archive_state*>(data->tdata.get()) : nullptr;
}

// An archive without a stored header, such as one being created, counts as big. Otherwise the
// second character of the magic decides, so an archive read as small is also handled as small when
// written.
bool is_big(const ruk_file* archive)
{
    const xcoff_archive_state* state = state_of(archive);
    return !state || state->fixed.empty() || state->fixed[1] == 'b';
}

const archive_layout& layout_of(const ruk_file* archive)
{
    return is_big(archive) ? big_layout : small_layout;
}

// A short read becomes wrong_format, which tells the format check that this is some other kind of
// file; a real system error is left as it was.
bool read_all(ruk_file* file, std::span<byte> buffer)
{
    if (ruk_read(file, buffer) == std::ssize(buffer))
        return true;
    if (ruk_get_error() != ruk_error_type::system_call)
        ruk_set_error(ruk_error_type::wrong_format);
    return false;
}

} // namespace

// An archive without an index is a success that leaves has_armap false. Only an index that is
// announced but cannot be read or does not add up is a failure.
bool xcoff_slurp_armap(ruk_file* archive)
{
    xcoff_archive_state* state = state_of(archive);
    ruk_archive_data* data = ruk_archive_data_of(archive);
    archive->has_armap = false;
    if (!state || state->fixed.empty())
        return true;
    const archive_layout& layout = layout_of(archive);
    const bool big = is_big(archive);
    const std::optional<uint64_t> index_at = field_number(state->fixed, layout.index_at, layout.offset_width);
    if (!index_at || *index_at == 0)
        return true;
    std::vector<byte> header(layout.member_header_size);
    if (!ruk_read_at(archive, *index_at, header))
        return false;
    const uint64_t name_length = field_number(header, layout.name_length_at, 4).value_or(0);
    const uint64_t size = field_number(header, layout.size_at, layout.offset_width).value_or(0);
    // The contents start behind the header, the name padded to an even length and the two
    // characters "`\n". In the small form with an empty name that is 88 + 0 + 0 + 2 = 90 bytes
    // past the index offset.
    const auto bytes = ruk_read_block(archive, *index_at + layout.member_header_size + name_length + name_length % 2 + 2,
                                      size);
    if (!bytes)
        return false;
    const size_t word = big ? 8 : 4;
    if (bytes->size() < word)
        return ruk_fail(ruk_error_type::bad_value);
    const uint64_t count = big ? load_u64(bytes->data(), byte_order::big) : load_u32(bytes->data(), byte_order::big);
    // The count word and COUNT offsets must all fit. 24 bytes of a big index hold three words, so
    // a count of 2 passes and 3 fails. Dividing the size instead of multiplying the count avoids
    // an overflow with a huge count.
    if (count >= bytes->size() / word)
        return ruk_fail(ruk_error_type::bad_value);
    // The names follow the offsets. The extra zero ends the last name even if the index does not,
    // so the length scan below stays inside the buffer.
    data->symdef_names.assign(bytes->begin() + word * (count + 1), bytes->end());
    data->symdef_names.push_back(0);
    data->symdefs.clear();
    size_t name_at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const byte* entry = bytes->data() + word * (i + 1);
        const uint64_t position = big ? load_u64(entry, byte_order::big) : load_u32(entry, byte_order::big);
        // The names ran out before the count did; the last byte is the added terminator and does
        // not start a name.
        if (name_at >= data->symdef_names.size() - 1)
            return ruk_fail(ruk_error_type::bad_value);
        // The entry points into symdef_names, so that buffer must not be resized or replaced while
        // the entries are in use.
        data->symdefs.push_back({.name = &data->symdef_names[name_at], .member_position = static_cast<ruk_position>(position)});
        name_at += std::string_view(&data->symdef_names[name_at]).size() + 1;
    }
    archive->has_armap = true;
    return true;
}

// Expects the file to be positioned at the magic. Returns the file's own target on a match, and
// null with the error set otherwise.
const ruk_target* xcoff_archive_check(ruk_file* file)
{
    std::array<byte, 8> magic;
    if (!read_all(file, magic))
        return nullptr;
    const std::string_view text(reinterpret_cast<const char*>(magic.data()), magic.size());
    if (text != small_magic && text != big_magic)
        return ruk_fail_null(ruk_error_type::wrong_format);
    const bool big = text == big_magic;
    const archive_layout& layout = big ? big_layout : small_layout;
    auto data = std::make_unique<ruk_archive_data>();
    auto state = std::make_unique<xcoff_archive_state>();
    state->fixed.resize(layout.fixed_size);
    std::ranges::copy(magic, state->fixed.begin());
    // The magic was consumed above and copied in front, so that offsets into the stored header
    // equal offsets in the file.
    if (!read_all(file, std::span(state->fixed).subspan(8)))
        return nullptr;
    const uint64_t first = field_number(state->fixed, layout.first_at, layout.offset_width).value_or(0);
    data->first_file_filepos = big ? static_cast<uint32_t>(first) : static_cast<int32_t>(first);
    data->tdata = std::move(state);
    // The archive data has to be attached before the index is loaded, since that step finds the
    // stored header through the file.
    file->format_data = std::move(data);
    if (!xcoff_slurp_armap(file))
        return nullptr;
    ruk_set_error(ruk_error_type::no_error);
    return file->target;
}

// Reads at the current position and leaves the file at the first byte of the member's contents.
// The raw header is kept because the walk takes the next offset from it and the status query its
// times and owners.
std::unique_ptr<ruk_archive_member> xcoff_read_ar_hdr(ruk_file* archive)
{
    const archive_layout& layout = layout_of(archive);
    auto member = std::make_unique<ruk_archive_member>();
    member->header.resize(layout.member_header_size);
    if (ruk_read(archive, member->header) != std::ssize(member->header)) {
        if (ruk_get_error() != ruk_error_type::system_call)
            ruk_set_error(ruk_error_type::malformed_archive);
        return nullptr;
    }
    const uint64_t name_length = field_number(member->header, layout.name_length_at, 4).value_or(0);
    // The length field has four digits, so a damaged header can ask for 9999 bytes at most.
    std::vector<byte> name(name_length);
    if (ruk_read(archive, name) != std::ssize(name)) {
        if (ruk_get_error() != ruk_error_type::system_call)
            ruk_set_error(ruk_error_type::malformed_archive);
        return nullptr;
    }
    member->name.assign(name.begin(), name.end());
    member->parsed_size = field_number(member->header, layout.size_at, layout.offset_width).value_or(0);
    // Skips the byte that pads an odd name and the two characters "`\n". A name of 5 has 3 bytes
    // behind it, one of 4 has 2.
    if (!ruk_seek(archive, 2 + name_length % 2, ruk_whence::current))
        return nullptr;
    return member;
}

// Follows the next offset in the previous member's stored header, or takes the first member when
// PREVIOUS is null. A previous member without a usable header ends the walk like the last one
// does.
ruk_file* xcoff_openr_next_archived_file(ruk_file* archive, ruk_file* previous)
{
    xcoff_archive_state* state = state_of(archive);
    ruk_archive_data* data = ruk_archive_data_of(archive);
    if (!state || state->fixed.empty())
        return ruk_fail_null(ruk_error_type::invalid_operation);
    const archive_layout& layout = layout_of(archive);
    ruk_position next = 0;
    if (!previous) {
        // A new walk may visit every member again, so the positions of the earlier one are
        // forgotten.
        state->walked.clear();
        next = data->first_file_filepos;
    } else if (previous->member_data && previous->member_data->header.size() >= layout.member_header_size) {
        next = field_number(previous->member_data->header, layout.next_at, layout.offset_width).value_or(0);
    }
    const uint64_t table = field_number(state->fixed, layout.member_table_at, layout.offset_width).value_or(0);
    const uint64_t index = field_number(state->fixed, layout.index_at, layout.offset_width).value_or(0);
    // The last member's next field leads to the member table rather than holding 0, so reaching
    // the table or the index ends the walk as well. An empty small archive has 68 both as its
    // first member and as its table, and ends here at once.
    if (next == 0 || static_cast<uint64_t>(next) == table || static_cast<uint64_t>(next) == index)
        return ruk_fail_null(ruk_error_type::no_more_archived_files);
    // A chain that leads back to a member already seen would never end.
    if (!state->walked.insert(next).second)
        return ruk_fail_null(ruk_error_type::malformed_archive);
    return ruk_get_elt_at_filepos(archive, next);
}

namespace {

std::optional<ruk_archive_member_status> xcoff_member_status(const ruk_file* member)
{
    if (!member->my_archive || !member->member_data)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    const archive_layout& layout = layout_of(member->my_archive);
    const std::vector<byte>& header = member->member_data->header;
    if (header.size() < layout.member_header_size)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    // Times, ids and mode are 12 characters wide in both forms, unlike the offsets, so the width
    // is fixed here. The mode is octal text.
    auto number = [&](size_t at, unsigned base) {
        const auto value = field_number(header, at, 12, base);
        return value && *value <= INT64_MAX ? static_cast<int64_t>(*value) : int64_t{-1};
    };
    return ruk_archive_member_status{.mtime = number(layout.time_at, 10),
                                     .uid = number(layout.uid_at, 10),
                                     .gid = number(layout.gid_at, 10),
                                     .mode = number(layout.mode_at, 8),
                                     .size = member->member_data->parsed_size};
}

} // namespace

std::optional<ruk_file_status> xcoff_stat_arch_elt(ruk_file* member)
{
    const auto status = xcoff_member_status(member);
    if (!status)
        return std::nullopt;
    return ruk_file_status_from_header(*status);
}

namespace {

// Where each member goes in the archive being written.
struct member_layout {
    ruk_file* member;
    // Zero bytes in front of the header; the offset below is that of the header itself, behind
    // them.
    uint64_t leading_padding = 0;
    uint64_t offset = 0;
    std::string name;
    uint64_t header_size = 0; // with the padded name and "`\n"
    uint64_t size = 0;
    uint64_t trailing_padding = 0;
};

std::string base_name(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

// Moves a shared XCOFF object so that its contents, not its header, fall on its text alignment
// within the archive. With the header at 128, a header size of 120 and a power of 5, the contents
// would start at 248; 8 bytes of padding bring them to 256. Other members get none.
uint64_t shared_object_padding(ruk_file* member, uint64_t offset, uint64_t header_size)
{
    if (!ruk_check_format(member, ruk_format::object) || !(member->flags & FILE_DYNAMIC) ||
        member->target->flavour != ruk_flavour::xcoff)
        return 0;
    const xcoff_private_data* data = xcoff_data(member);
    // The power is capped at 12, so the alignment is at most 4096 and the padding at most 4095.
    const uint64_t alignment = uint64_t(1) << std::min<uint32_t>(data ? data->text_align_power : 0, 12);
    const uint64_t contents = offset + header_size;
    return (alignment - contents % alignment) % alignment;
}

// Copies from the start of the member in blocks of up to 8192 bytes. A member shorter than the
// laid-out size is an error, since the offsets behind it are already fixed.
bool copy_member(ruk_file* archive, ruk_file* member, uint64_t size)
{
    if (!ruk_seek(member, 0))
        return false;
    std::vector<byte> block(8192);
    for (uint64_t left = size; left > 0;) {
        const std::span<byte> part = std::span(block).first(std::min<uint64_t>(left, block.size()));
        if (ruk_read(member, part) != std::ssize(part)) {
            if (ruk_get_error() != ruk_error_type::system_call)
                ruk_set_error(ruk_error_type::file_truncated);
            // Names the member as the culprit; a failed write below concerns the archive and is
            // reported without it.
            ruk_set_input_error(member, ruk_get_error());
            return false;
        }
        if (!ruk_write_all(archive, part))
            return false;
        left -= part.size();
    }
    return true;
}

class archive_writer {
public:
    archive_writer(ruk_file* archive, bool big) : archive(archive), big(big), layout(big ? big_layout : small_layout)
    {}

    bool write();

private:
    bool lay_out();
    bool write_member(const member_layout& each, uint64_t previous, uint64_t next);
    std::vector<byte> member_table(uint64_t next, uint64_t previous);
    bool write_index(uint64_t member_table_offset);
    std::vector<byte> index_table(const std::vector<ruk_archive_index_entry>& symbols, uint64_t next,
                                  uint64_t previous);
    std::vector<byte> pseudo_header(uint64_t size, uint64_t next, uint64_t previous);
    std::string number(uint64_t value) const { return string_printf("%u", value); }

    ruk_file* archive;
    bool big;
    const archive_layout& layout;
    std::vector<member_layout> members;
    // Parallel to members: the entry at an index describes the member at the same index.
    std::vector<ruk_member_header_fields> statuses;
    // The fixed header under construction. It is filled in as offsets become known, partly by the
    // index writer.
    std::vector<byte> fixed;
    bool has_object = false;
};

// Decides every offset before anything is written, because each header names the member that
// follows it. Headers and contents are rounded to even sizes, so every member starts at an even
// offset.
bool archive_writer::lay_out()
{
    uint64_t offset = layout.fixed_size;
    for (ruk_file* member = archive->archive_head; member; member = member->archive_next) {
        const std::optional<ruk_member_header_fields> status = ruk_member_header_fields_of(archive, member);
        if (!status) {
            ruk_set_input_error(member, ruk_get_error());
            return false;
        }
        member_layout each{.member = member, .name = base_name(member->filename)};
        // The size includes the padded name and "`\n". In the small form "foo.o" takes 88 + 5 + 1
        // + 2 = 96 bytes; with contents of 101 and one byte of padding, a member at 68 is followed
        // by one at 266, before any alignment.
        each.header_size = layout.member_header_size + each.name.size() + each.name.size() % 2 + 2;
        each.size = status->size;
        each.trailing_padding = each.size & 1;
        each.leading_padding = shared_object_padding(member, offset, each.header_size);
        if (each.leading_padding > 4096)
            return ruk_fail(ruk_error_type::bad_value);
        each.offset = offset + each.leading_padding;
        offset = each.offset + each.header_size + each.size + each.trailing_padding;
        // The format check is needed only when an index is wanted, and only until the first object
        // turns up.
        if (archive->has_armap && !has_object && ruk_check_format(member, ruk_format::object))
            has_object = true;
        members.push_back(std::move(each));
        statuses.push_back(*status);
    }
    return true;
}

bool archive_writer::write_member(const member_layout& each, uint64_t previous, uint64_t next)
{
    // The index comes from the address, so EACH must refer to an element of members and not to a
    // copy.
    const ruk_member_header_fields& status = statuses[&each - members.data()];
    std::vector<byte> header(layout.member_header_size, ' ');
    put_number(header, layout.size_at, layout.offset_width, each.size);
    put_number(header, layout.next_at, layout.offset_width, next);
    put_number(header, layout.previous_at, layout.offset_width, previous);
    put_number(header, layout.time_at, 12, static_cast<uint64_t>(status.mtime));
    put_number(header, layout.uid_at, 12, static_cast<uint64_t>(status.uid));
    put_number(header, layout.gid_at, 12, static_cast<uint64_t>(status.gid));
    put_number(header, layout.mode_at, 12, status.mode & 07777777, 8);
    // The true length is stored without the padding byte; the reader works the padding out from
    // whether it is odd.
    put_number(header, layout.name_length_at, 4, each.name.size());
    const std::vector<byte> padding(each.leading_padding, 0);
    if (!ruk_write_all(archive, padding))
        return false;
    // Neighbouring headers and both tables refer to this offset, so the bytes written so far must
    // agree with the layout.
    RUK_ASSERT(ruk_tell(archive) == static_cast<ruk_position>(each.offset));
    std::string name = each.name;
    if (name.size() % 2)
        name += '\0';
    name += "`\n";
    return ruk_write_all(archive, header) && ruk_write_text(archive, name) &&
           copy_member(archive, each.member, each.size) && (!each.trailing_padding || ruk_write_text(archive, "\n"));
}

// Builds the header of a table that is chained like a member but has no name, time or owner. The
// caller appends "`\n" directly, as a name of length 0 needs no padding.
std::vector<byte> archive_writer::pseudo_header(uint64_t size, uint64_t next, uint64_t previous)
{
    std::vector<byte> header(layout.member_header_size, ' ');
    put_number(header, layout.size_at, layout.offset_width, size);
    put_number(header, layout.next_at, layout.offset_width, next);
    put_number(header, layout.previous_at, layout.offset_width, previous);
    for (size_t at : {layout.time_at, layout.uid_at, layout.gid_at, layout.mode_at})
        put_field(header, at, 12, "0");
    put_field(header, layout.name_length_at, 4, "0");
    return header;
}

// The contents are the member count and the header offsets as text fields, then the names, each
// ended by a zero byte.
std::vector<byte> archive_writer::member_table(uint64_t next, uint64_t previous)
{
    std::vector<byte> data;
    auto add_number = [&](uint64_t value) {
        std::vector<byte> field(layout.offset_width);
        put_number(field, 0, layout.offset_width, value);
        data.insert(data.end(), field.begin(), field.end());
    };
    add_number(members.size());
    for (const member_layout& each : members)
        add_number(each.offset);
    uint64_t names = 0;
    for (const member_layout& each : members) {
        data.insert(data.end(), each.name.begin(), each.name.end());
        data.push_back(0);
        names += each.name.size() + 1;
    }
    if (names % 2)
        data.push_back(0);
    // The small form leaves the padding byte out of the size although it is written. For "a.o" and
    // "bc.o" the names take 9 bytes: the small size is 36 + 9 = 45, the big one 60 + 10 = 70.
    const uint64_t size = layout.offset_width * (members.size() + 1) + (big ? names + names % 2 : names);
    std::vector<byte> table = pseudo_header(size, next, previous);
    table.insert(table.end(), {'`', '\n'});
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

bool archive_writer::write()
{
    if (!lay_out())
        return false;
    // Leaves room for the fixed header, which is written at the very end.
    if (!ruk_seek(archive, layout.fixed_size))
        return false;
    for (size_t i = 0; i < members.size(); ++i) {
        const uint64_t previous = i == 0 ? 0 : members[i - 1].offset;
        const uint64_t end = members[i].offset + members[i].header_size + members[i].size + members[i].trailing_padding;
        // The last member points to the end of its own data, which is where the member table
        // begins.
        const uint64_t next = i + 1 < members.size() ? members[i + 1].offset : end;
        if (!write_member(members[i], previous, next))
            return false;
    }
    const uint64_t table_offset = ruk_tell(archive);
    fixed.assign(layout.fixed_size, big ? 0 : ' ');
    std::ranges::copy(big ? big_magic : small_magic, fixed.begin());
    put_number(fixed, layout.member_table_at, layout.offset_width, table_offset);
    if (!members.empty()) {
        put_number(fixed, layout.first_at, layout.offset_width, members.front().offset);
        put_number(fixed, layout.last_at, layout.offset_width, members.back().offset);
    } else if (!big) {
        // With no members this equals the offset of the member table, which a reader takes as the
        // end of the chain. The big form leaves the field zero-filled, which reads as 0.
        put_number(fixed, layout.first_at, layout.offset_width, layout.fixed_size);
        put_number(fixed, layout.last_at, layout.offset_width, 0);
    }
    if (!big)
        put_number(fixed, 56, 12, 0);
    const bool wants_index = archive->has_armap && has_object;
    // Built once just for its length, then again with the index offset that follows from it.
    // Number fields have a fixed width, so both builds are equally long.
    const std::vector<byte> table_bytes = member_table(0, members.empty() ? 0 : members.back().offset);
    const uint64_t index_offset = table_offset + table_bytes.size();
    std::vector<byte> table = member_table(wants_index ? index_offset : 0, members.empty() ? 0 : members.back().offset);
    if (!ruk_write_all(archive, table))
        return false;
    if (wants_index) {
        put_number(fixed, layout.index_at, layout.offset_width, index_offset);
        // Needs the member-table offset already stored in the fixed header, as the small index
        // copies that field. In the big form it also sets the index offset again, for the tables
        // it really writes.
        if (!write_index(table_offset))
            return false;
    } else if (!big) {
        put_number(fixed, layout.index_at, layout.offset_width, 0);
    }
    return ruk_seek(archive, 0) && ruk_write_all(archive, fixed);
}

// Collects the symbols members define and points each at its member's header, not at its contents.
// Members that are not objects or have no symbols are passed over.
bool archive_writer::write_index(uint64_t member_table_offset)
{
    std::vector<ruk_archive_index_entry> symbols;
    for (const member_layout& each : members) {
        ruk_file* member = each.member;
        if (!ruk_check_format(member, ruk_format::object) || !(member->flags & FILE_HAS_SYMS))
            continue;
        const std::optional<ruk_symbol_table> table = ruk_canonicalize_symtab(member);
        if (!table)
            return false;
        for (const ruk_symbol* symbol : *table)
            if ((symbol->flags & (SYM_GLOBAL | SYM_WEAK | SYM_INDIRECT)) ||
                symbol->section == ruk_common_section())
                if (symbol->section != ruk_undefined_section())
                    symbols.push_back({.name = ruk_copy_string(archive, symbol->name),
                                       .member_position = static_cast<ruk_position>(each.offset),
                                       .member = member});
    }
    if (!big) {
        const std::vector<byte> table = index_table(symbols, 0, member_table_offset);
        return ruk_write_all(archive, table);
    }
    // The big form keeps the symbols of members with 64-bit addresses in a table of their own, behind the other.
    std::vector<ruk_archive_index_entry> narrow, wide;
    // The order within each group is kept, so symbols stay in member order.
    for (const ruk_archive_index_entry& symbol : symbols)
        (ruk_arch_bits_per_address(symbol.member) == 64 ? wide : narrow).push_back(symbol);
    const uint64_t narrow_offset = ruk_tell(archive);
    std::vector<byte> narrow_table;
    if (!narrow.empty())
        narrow_table = index_table(narrow, wide.empty() ? 0 : narrow_offset + index_table(narrow, 0, 0).size(),
                                   member_table_offset);
    const uint64_t wide_offset = narrow_offset + narrow_table.size();
    std::vector<byte> wide_table;
    if (!wide.empty())
        wide_table = index_table(wide, 0, narrow.empty() ? member_table_offset : narrow_offset);
    if (narrow.empty())
        put_field(fixed, layout.index_at, layout.offset_width, "0");
    else
        put_number(fixed, layout.index_at, layout.offset_width, narrow_offset);
    if (wide.empty())
        put_field(fixed, 48, 20, "0");
    else
        put_number(fixed, 48, 20, wide_offset);
    return ruk_write_all(archive, narrow_table) && ruk_write_all(archive, wide_table);
}

// One symbol table as a pseudo member: its header, the count, the members' offsets and the names.
std::vector<byte> archive_writer::index_table(const std::vector<ruk_archive_index_entry>& symbols, uint64_t next,
                                              uint64_t previous)
{
    // Count and offsets are big-endian binary here, not text as in the member table: 8 bytes each
    // in the big form, 4 in the small one.
    const size_t word = big ? 8 : 4;
    std::vector<byte> data(word * (symbols.size() + 1));
    auto put = [&](size_t at, uint64_t value) {
        if (big) {
            store_u32(&data[at], byte_order::big, static_cast<uint32_t>(value >> 32));
            store_u32(&data[at + 4], byte_order::big, static_cast<uint32_t>(value));
        }
        else
            store_u32(&data[at], byte_order::big, static_cast<uint32_t>(value));
    };
    put(0, symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i)
        put(word * (i + 1), symbols[i].member_position);
    uint64_t names = 0;
    for (const ruk_archive_index_entry& symbol : symbols) {
        const std::string_view name = symbol.name;
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
        names += name.size() + 1;
    }
    if (names % 2)
        data.push_back(0);
    // As in the member table, only the big form counts the padding byte. One symbol "main" gives 8
    // + 5 = 13 in the small form, with 14 bytes written, and 16 + 5 + 1 = 22 in the big one.
    const uint64_t size = word * (symbols.size() + 1) + names + (big ? names % 2 : 0);
    std::vector<byte> header = pseudo_header(size, next, previous);
    if (!big) // the small form copies the member-table field as it stands
        std::copy_n(fixed.begin() + layout.member_table_at, 12, header.begin() + layout.previous_at);
    header.insert(header.end(), {'`', '\n'});
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

} // namespace

// Members are read back and copied into the archive, so one that is itself open for writing is
// refused before any output is made.
bool xcoff_write_archive_contents(ruk_file* archive)
{
    for (ruk_file* member = archive->archive_head; member; member = member->archive_next)
        if (member->direction == ruk_direction::write) {
            ruk_set_input_error(member, ruk_error_type::invalid_operation);
            return false;
        }
    return archive_writer(archive, is_big(archive)).write();
}

} // namespace kiv
