// The record of an open object file, archive or core file, and the ways to open and close one.
//
// A target name that is empty means "none given": see ruk_find_target. Every opener returns null on failure, with
// the error code set.
#pragma once

#include "ruk/io.h"
#include "ruk/section_list.h"
#include "ruk/types.h"
#include "utility/object_pool.h"

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum : uint32_t {
    FILE_HAS_RELOC = 0x1,
    FILE_EXEC_P = 0x2,
    FILE_HAS_LINENO = 0x4,
    FILE_HAS_DEBUG = 0x8,
    FILE_HAS_SYMS = 0x10,
    FILE_HAS_LOCALS = 0x20,
    FILE_DYNAMIC = 0x40,
    FILE_WP_TEXT = 0x80,
    FILE_D_PAGED = 0x100,
    FILE_TRADITIONAL_FORMAT = 0x400,
    FILE_IN_MEMORY = 0x800,
    FILE_DETERMINISTIC_OUTPUT = 0x4000,
    FILE_COMPRESS = 0x8000,
    FILE_DECOMPRESS = 0x10000,
    FILE_PLUGIN = 0x20000,
};

enum class ruk_direction { none, read, write, both };

// What an archive's header says about one member.
struct ruk_archive_member {
    uint64_t parsed_size = 0; // of the contents, without a name stored behind the header
    uint32_t extra_size = 0;  // the bytes of such a name
    std::string name;
    std::vector<byte> header; // as read or to be written: at least the 60 bytes of the fixed part
    ruk_position origin = 0;  // in a thin archive, the member's place inside a nested archive
};

struct ruk_file {
    uint32_t id = 0;
    std::string filename;
    const ruk_target* target = nullptr;
    ruk_format format = ruk_format::unknown;
    ruk_direction direction = ruk_direction::none;
    uint32_t flags = 0;
    object_pool memory; // names, symbols and whatever else lives exactly as long as the file

    std::unique_ptr<ruk_io_vector> io; // null in a member of an archive, which uses the archive's
    ruk_position where = 0;            // relative to the start of this file, even inside an archive
    ruk_file_time mtime = 0;

    ruk_section_list sections; // iterates as ruk_section*, in the order of creation
    ruk_vma start_address = 0;
    const ruk_arch_info* arch_info = nullptr; // never null

    uint32_t symcount = 0;
    uint32_t dynsymcount = 0;
    std::vector<ruk_symbol*> outsymbols; // the symbols to write, or those that a link has read

    ruk_file* my_archive = nullptr; // the archive that holds this file
    std::unique_ptr<ruk_archive_member> member_data;
    ruk_position origin = 0;       // of the member's first byte, within my_archive
    ruk_position proxy_origin = 0; // just behind the member's header
    ruk_file* archive_next = nullptr;
    ruk_file* archive_head = nullptr;
    std::vector<ruk_file_ptr> nested_archives;
    ruk_file* link_next = nullptr;
    int archive_pass = 0;

    std::unique_ptr<ruk_private_data> format_data;
    std::unique_ptr<ruk_private_data> usrdata; // the application's

    bool cacheable = false;        // the host file may be closed behind the user's back and reopened by name
    bool target_defaulted = false; // no format was named, so recognition may try them all
    bool opened_once = false;
    bool mtime_set = false;
    bool no_export = false;
    bool output_has_begun = false; // the sections and their sizes are frozen
    bool has_armap = false;
    bool is_thin_archive = false;

    bool readable() const { return direction == ruk_direction::read || direction == ruk_direction::both; }
    bool writable() const { return direction == ruk_direction::write || direction == ruk_direction::both; }
    uint32_t section_count() const { return sections.size(); }

    // From the format vector.
    const char* target_name() const;
    ruk_flavour flavour() const;
    byte_order byteorder() const; // unknown for the image formats, whose numbers read as big-endian
    char symbol_leading_char() const;
};

// MODE is that of fopen. A descriptor other than -1 is adopted, and closed even when the opening fails.
ruk_file_ptr ruk_fopen(std::string_view filename, std::string_view target, std::string_view mode, int fd);
ruk_file_ptr ruk_openr(std::string_view filename, std::string_view target);
ruk_file_ptr ruk_fdopenr(std::string_view filename, std::string_view target, int fd);
ruk_file_ptr ruk_openr_iovec(std::string_view filename, std::string_view target,
                             std::unique_ptr<ruk_open_callbacks> callbacks);
ruk_file_ptr ruk_open_memory(std::string_view filename, const ruk_target* target, std::vector<byte> bytes);
ruk_file_ptr ruk_openw(std::string_view filename, std::string_view target);
// An object with no host file behind it, of the same format as MODEL when that is given.
ruk_file_ptr ruk_create(std::string_view filename, const ruk_file* model);

ruk_file_ptr ruk_new_file();
ruk_file_ptr ruk_new_contained_file(ruk_file* archive);

// Writes the file if it is an output. The record is gone whatever the result.
bool ruk_close(ruk_file_ptr file);
bool ruk_close_without_writing(ruk_file_ptr file);
bool ruk_free_cached_info(ruk_file* file);

// Turns a file from ruk_create into an output in memory, and that, once filled, into an input.
bool ruk_make_writable(ruk_file* file);
bool ruk_make_readable(ruk_file* file);

bool ruk_set_file_flags(ruk_file* file, uint32_t flags);
void ruk_set_start_address(ruk_file* file, ruk_vma address);

int ruk_get_sign_extend_vma(const ruk_file* file); // 1, 0, or -1 when the format does not say

// Copies TEXT into the file's pool, with a terminator.
const char* ruk_copy_string(ruk_file* file, std::string_view text);

// Blocks from the file's pool, which live until the file is closed or the block is released. Sizes are rounded up to
// a multiple of 8. Null, with the error no_memory, when the pool cannot grow, and for an array whose size does not
// fit in 32 bits.
void* ruk_alloc(ruk_file* file, uint32_t size);
void* ruk_alloc_array(ruk_file* file, uint32_t count, uint32_t size);
void* ruk_zalloc(ruk_file* file, uint32_t size);
void* ruk_zalloc_array(ruk_file* file, uint32_t count, uint32_t size);
// Gives back BLOCK, and everything that the pool handed out after it.
void ruk_release(ruk_file* file, const void* block);

// What a format's reading builds on a file, set aside so that another attempt can start afresh, and put back if that
// fails. The caller may set MARKER to a block of the file's pool taken after the save: a restore then releases it and
// all that followed.
struct ruk_preserve {
    std::unique_ptr<ruk_private_data> format_data;
    const ruk_arch_info* arch_info = nullptr;
    uint32_t flags = 0;
    ruk_section_list sections;
    const void* marker = nullptr;
};
// Leaves the file with no sections, no format data, the unknown architecture and only the flags that say where its
// bytes are and how they are to be read.
bool ruk_preserve_save(ruk_file* file, ruk_preserve& saved);
void ruk_preserve_restore(ruk_file* file, ruk_preserve& saved);
// Keeps what the file has now, and drops what was saved.
void ruk_preserve_finish(ruk_file* file, ruk_preserve& saved);

// The settings below depend on the format; those of other formats read as 0 and ignore what is set.
int ruk_get_arch_size(const ruk_file* file); // in bits; -1 unless the format says
// The small-data limit and the global pointer of an object file.
uint32_t ruk_get_gp_size(const ruk_file* file);
void ruk_set_gp_size(ruk_file* file, uint32_t size);
ruk_vma ruk_get_gp_value(const ruk_file* file);
void ruk_set_gp_value(ruk_file* file, ruk_vma value);
// Writes the format's machine number (WHICH 0) or one of its alternatives (1 or 2) into the header to be written.
bool ruk_alt_mach_code(ruk_file* file, int which);
// The page sizes that a link lays a format out with; the format is found by name. Setting one sets it for the same
// format in the other byte order too.
ruk_vma ruk_emul_get_maxpagesize(std::string_view target);
void ruk_emul_set_maxpagesize(std::string_view target, ruk_vma size);
ruk_vma ruk_emul_get_commonpagesize(std::string_view target);
void ruk_emul_set_commonpagesize(std::string_view target, ruk_vma size);

} // namespace kiv
