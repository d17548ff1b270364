// Archives of object files: the common layout with its long-name table and symbol index, and the thin archive,
// which only names its members.
#pragma once

#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/types.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// One entry of the symbol index. When an index is written, MEMBER tells whose the symbol is.
struct ruk_archive_index_entry {
    const char* name;
    ruk_position member_position;
    ruk_file* member = nullptr;
};

// What an archive opened for reading keeps. The members that have been opened belong to it, by the position of their
// headers, so that each is opened once.
struct ruk_archive_data : ruk_private_data {
    ruk_position first_file_filepos = 0;
    std::map<ruk_position, ruk_file_ptr> cache;
    std::vector<ruk_archive_index_entry> symdefs;
    std::vector<char> symdef_names;   // what the entries' names point into
    std::vector<char> extended_names; // the long-name table, each name ended by a zero byte
    int32_t armap_timestamp = 0;
    ruk_position armap_datepos = 0;
    std::unique_ptr<ruk_private_data> tdata; // the format's own
};

// Null unless the file is an archive.
ruk_archive_data* ruk_archive_data_of(const ruk_file* archive);

constexpr size_t ruk_archive_header_size = 60;
constexpr std::string_view ruk_archive_magic = "!<arch>\n";
constexpr std::string_view ruk_thin_archive_magic = "!<thin>\n";

// Reading.
const ruk_target* ruk_generic_archive_p(ruk_file* file);
bool ruk_slurp_armap(ruk_file* archive);
bool ruk_slurp_extended_name_table(ruk_file* archive);
std::unique_ptr<ruk_archive_member> ruk_generic_read_ar_hdr(ruk_file* archive);
// ALTERNATIVE, when given, is a second pair of bytes that may end the header.
std::unique_ptr<ruk_archive_member> ruk_read_ar_hdr_mag(ruk_file* archive, const char* alternative);

// Members, which stay the archive's: give one back with ruk_close_archive_member when it is no longer wanted.
ruk_file* ruk_openr_next_archived_file(ruk_file* archive, ruk_file* previous);
ruk_file* ruk_generic_openr_next_archived_file(ruk_file* archive, ruk_file* previous);
ruk_file* ruk_get_elt_at_filepos(ruk_file* archive, ruk_position position);
ruk_file* ruk_generic_get_elt_at_index(ruk_file* archive, uint32_t symbol_index);
std::optional<ruk_file_status> ruk_generic_stat_arch_elt(ruk_file* member);
bool ruk_close_archive_member(ruk_file* member);

// What a member's header says beyond its size; a field without digits gives -1.
struct ruk_archive_member_status {
    int64_t mtime = -1;
    int64_t uid = -1;
    int64_t gid = -1;
    int64_t mode = -1;
    uint64_t size = 0;
};
std::optional<ruk_archive_member_status> ruk_archive_member_status_of(const ruk_file* member);
// What a stat of the member answers from its header: the time in nanoseconds, 0 when the header gives none.
ruk_file_status ruk_file_status_from_header(const ruk_archive_member_status& status);

ruk_file* ruk_look_for_in_archive_cache(ruk_file* archive, ruk_position position);
bool ruk_add_to_archive_cache(ruk_file* archive, ruk_position position, ruk_file_ptr member);

// Which member defines which symbol.
std::span<const ruk_archive_index_entry> ruk_archive_index(const ruk_file* archive);
// The entry after PREVIOUS (-1 for the first), or -1 past the end.
int64_t ruk_get_next_mapent(ruk_file* archive, int64_t previous, const ruk_archive_index_entry** entry);

// Writing. The members are those chained from archive_head through archive_next; they stay the caller's.
bool ruk_generic_mkarchive(ruk_file* file);
bool ruk_set_archive_head(ruk_file* archive, ruk_file* first_member);
bool ruk_write_archive_contents(ruk_file* archive);
std::optional<std::string> ruk_construct_extended_name_table_coff(ruk_file* archive);
std::optional<std::string> ruk_construct_extended_name_table(ruk_file* archive, bool trailing_slash);
bool ruk_compute_and_write_armap(ruk_file* archive, uint32_t name_table_size);
bool ruk_coff_write_armap(ruk_file* archive, uint32_t name_table_size,
                          const std::vector<ruk_archive_index_entry>& symbols);
bool ruk_generic_write_ar_hdr(ruk_file* archive, ruk_file* member);
// What a header written for MEMBER is to say: what the header of the archive it was read from said, for a member in
// memory the present, or what the host knows of the file. A deterministic ARCHIVE keeps only the size.
struct ruk_member_header_fields {
    int64_t mtime = 0, uid = 0, gid = 0; // the time in seconds
    uint32_t mode = 0644;
    uint64_t size = 0;
};
std::optional<ruk_member_header_fields> ruk_member_header_fields_of(ruk_file* archive, ruk_file* member);
void ruk_dont_truncate_arname(ruk_file* archive, std::string_view path, std::span<byte> header);
void ruk_bsd_truncate_arname(ruk_file* archive, std::string_view path, std::span<byte> header);

// The text of VALUE in FIELD, padded with blanks and cut to its width.
void ruk_ar_spacepad(std::span<byte> field, std::string_view text);
bool ruk_ar_sizepad(std::span<byte> field, uint64_t size);

// PATH as seen from the directory of REFERENCE.
std::string ruk_adjust_relative_path(std::string_view path, std::string_view reference);

} // namespace kiv
