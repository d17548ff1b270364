// Sections: the named pieces of an object file. To visit them all, iterate over ruk_file::sections.
#pragma once

#include "ruk/mapping.h"
#include "ruk/types.h"
#include "utility/function_ref.h"

#include <bit>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_line_number;
struct ruk_link_order;

enum class ruk_compress_status {
    none,
    done,  // the contents in memory are final: compressed for writing, or inflated after reading
    sized, // the size is that of the inflated bytes, which have not been asked for yet
};

// How a link edits the section's contents.
enum class ruk_section_info_type { none, stabs, merged, eh_frame, just_symbols };

struct ruk_section {
    enum : uint32_t {
        ALLOC = 0x1,
        LOAD = 0x2,
        RELOC = 0x4,
        READONLY = 0x8,
        CODE = 0x10,
        DATA = 0x20,
        ROM = 0x40,
        CONSTRUCTOR = 0x80,
        HAS_CONTENTS = 0x100,
        NEVER_LOAD = 0x200,
        THREAD_LOCAL = 0x400,
        IS_COMMON = 0x1000,
        DEBUGGING = 0x2000,
        IN_MEMORY = 0x4000,
        EXCLUDE = 0x8000,
        SORT_ENTRIES = 0x10000,
        LINK_ONCE = 0x20000,
        LINK_DUPLICATES = 0xc0000,
        LINKER_CREATED = 0x100000,
        KEEP = 0x200000,
        SMALL_DATA = 0x400000,
        MERGE = 0x800000,
        STRINGS = 0x1000000,
        GROUP = 0x2000000,
        COFF_SHARED_LIBRARY = 0x4000000,
    };

    bool has(uint32_t wanted) const { return (flags & wanted) == wanted; } // all of them

    const char* name = "";
    int id = 0;                // unique among the sections of all files
    int index = 0;             // in the owner's list
    ruk_file* owner = nullptr; // null for the four standard sections
    ruk_symbol* symbol = nullptr;
    ruk_section* next_same_name = nullptr;
    uint32_t flags = 0;

    ruk_vma vma = 0;
    ruk_vma lma = 0;
    bool user_set_vma = false;
    uint32_t size = 0;
    uint32_t rawsize = 0; // the size on disk, when that differs
    unsigned alignment_power = 0;
    uint32_t entsize = 0;
    ruk_position filepos = 0;

    std::vector<byte> contents; // empty until the whole section has been asked for
    ruk_mapping mapped;         // or the same, straight from a file that is only read
    ruk_compress_status compress_status = ruk_compress_status::none;
    uint32_t compressed_size = 0;
    bool header_compressed = false; // the format's section header says that the bytes begin with a compression header

    uint32_t reloc_count = 0;
    ruk_position rel_filepos = 0;
    bool use_rela_p = false;
    std::span<ruk_reloc_entry> relocation;     // as read; in the owner's pool
    std::vector<ruk_reloc_entry*> orelocation; // to be written

    ruk_line_number* lineno = nullptr;
    uint32_t lineno_count = 0;
    ruk_position line_filepos = 0;
    ruk_position moving_line_filepos = 0;

    // Where a link puts the section, and the marks that it leaves.
    ruk_section* output_section = nullptr;
    ruk_vma output_offset = 0;
    ruk_section* kept_section = nullptr;
    ruk_link_order* map_head = nullptr;
    ruk_link_order* map_tail = nullptr;
    ruk_section_info_type sec_info_type = ruk_section_info_type::none;
    bool linker_mark = false;
    bool linker_has_input = false;
    bool gc_mark = false;
    bool segment_mark = false;
    bool removed = false; // a link took it out of its file's list

    int target_index = 0; // the format's own number for the section
    std::unique_ptr<ruk_private_data> used_by_format;
    void* userdata = nullptr; // the application's
};

// The alignment power for N bytes: the smallest whose value is at least N.
constexpr unsigned ruk_log2(uint32_t n)
{
    return n <= 1 ? 0 : static_cast<unsigned>(std::bit_width(n - 1));
}

// The standard sections, which belong to no file and are told by their identity.
ruk_section* ruk_common_section();
ruk_section* ruk_undefined_section();
ruk_section* ruk_absolute_section();
ruk_section* ruk_indirect_section();

// Making sections. The name is copied. All fail once output has begun; the first two also, without an error code,
// when the name is taken.
ruk_section* ruk_make_section(ruk_file* file, std::string_view name);
ruk_section* ruk_make_section_with_flags(ruk_file* file, std::string_view name, uint32_t flags);
ruk_section* ruk_make_section_anyway(ruk_file* file, std::string_view name);
ruk_section* ruk_make_section_anyway_with_flags(ruk_file* file, std::string_view name, uint32_t flags);
// The section of that name, standard sections included, made if need be.
ruk_section* ruk_make_section_old_way(ruk_file* file, std::string_view name);
bool ruk_generic_new_section_hook(ruk_file* file, ruk_section* section);

using ruk_section_predicate = function_ref<bool(const ruk_section*)>;

ruk_section* ruk_get_section_by_name(const ruk_file* file, std::string_view name);
ruk_section* ruk_get_next_section_by_name(const ruk_section* section);
ruk_section* ruk_get_section_by_name_if(const ruk_file* file, std::string_view name, ruk_section_predicate accept);
ruk_section* ruk_get_linker_section(const ruk_file* file, std::string_view name);
ruk_section* ruk_sections_find_if(const ruk_file* file, ruk_section_predicate accept);
// Calls FUNCTION for each section in the order of the list. A function may add sections, which it is then called
// for too, but must not take any out.
void ruk_map_over_sections(ruk_file* file, function_ref<void(ruk_file*, ruk_section*)> function);
// A group's own section, or one of those it gathers.
bool ruk_is_in_group(const ruk_section* section);
// STEM, a dot and the first number from *COUNTER (or 1) on that makes an unused name; *COUNTER is left behind it.
std::string ruk_get_unique_section_name(const ruk_file* file, std::string_view stem, int* counter = nullptr);

bool ruk_set_section_flags(ruk_file* file, ruk_section* section, uint32_t flags); // stored as they are
void ruk_set_section_vma(ruk_section* section, ruk_vma address); // the load address too; marks it as the user's
bool ruk_set_section_size(ruk_file* file, ruk_section* section, uint32_t size);
void ruk_rename_section(ruk_file* file, ruk_section* section, std::string_view name);
void ruk_set_reloc(ruk_section* section, std::vector<ruk_reloc_entry*> relocations);
void ruk_section_list_clear(ruk_file* file);
// Takes the section out of the list; the record stays valid as long as the file.
void ruk_section_list_remove(ruk_file* file, ruk_section* section);

// How many bytes of the section can be read.
uint32_t ruk_section_limit(const ruk_file* file, const ruk_section* section);
// Ask before allocating that many: a damaged file can claim any size.
bool ruk_section_size_is_credible(ruk_file* file, const ruk_section* section);

bool ruk_get_section_contents(ruk_file* file, ruk_section* section, std::span<byte> buffer, ruk_position offset);
bool ruk_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset);

// The whole section, inflated if the file was opened to decompress. It is read once, and the view stays valid until
// the file is closed.
std::optional<std::span<const byte>> ruk_get_full_section_contents(ruk_file* file, ruk_section* section);
// Gives the host back the pages of all that the file hands out straight from its host file, once they are not
// needed for a while. Every view stays valid; what is touched again is read again, from the host's cache of the file.
void ruk_release_mapped_pages(ruk_file* file);
// The same as a copy of the caller's own.
std::optional<std::vector<byte>> ruk_malloc_and_get_section(ruk_file* file, ruk_section* section);

// The whole section with its relocations applied, if it is part of an unlinked object; otherwise the view of
// ruk_get_full_section_contents. Sections count as being at their vma, debugging sections at offset 0 of
// themselves. Without SYMBOLS the file's own are used. The view stays valid until the file is closed.
std::optional<std::span<const byte>>
ruk_simple_get_relocated_section_contents(ruk_file* file, ruk_section* section,
                                          std::span<ruk_symbol* const> symbols = {});

// For a section of an unlinked object, the section that the relocation of the field at ADDRESS refers to: what tells
// apart the targets of two fields that the relocation left with the same value. Null where no relocation applies.
ruk_section* ruk_simple_relocation_target(ruk_file* file, ruk_section* section, ruk_vma address);

} // namespace kiv
