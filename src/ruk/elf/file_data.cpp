// The per-file ELF record, its string tables, and the queries that other modules put to it.
#include "ruk/elf/file_data.h"

#include "ruk/elf/backend.h"
#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/target.h"

namespace kiv {

namespace {

// A large table that ends its last string itself is used where it lies in the file; the host shares its pages.
bool map_string_table(ruk_file* file, ruk_elf_section_header& table)
{
    // Tables under 65536 bytes, and tables of a file not opened purely for reading, are left to
    // load_string_table, which copies them into memory.
    constexpr uint32_t smallest_mapped_size = 64 << 10;
    std::optional<ruk_mapping> mapped = table.sh_size >= smallest_mapped_size && file->direction == ruk_direction::read
                                            ? ruk_mmap(file, table.sh_offset, table.sh_size)
                                            : std::nullopt;
    // The size test above makes the mapping non-empty here, so back() has a byte to read. A last
    // byte other than zero means that the final string would run off the end; the mapping is then
    // let go and the caller makes a terminated copy.
    if (!mapped || mapped->bytes().back() != 0)
        return false;
    table.contents = mapped->bytes();
    // The file's record takes over the mapping, since the contents point into it and are used long
    // after this call.
    elf_data(file).mapped_tables.push_back(std::move(*mapped));
    return true;
}

// Fills in the table's contents at the first request, by mapping or by copying. Failure leaves the
// contents empty and the size 0, so a later request returns at once from the first test.
bool load_string_table(ruk_file* file, ruk_elf_section_header& table)
{
    if (table.sh_size == 0)
        return false;
    if (map_string_table(file, table))
        return true;
    // Asking first whether the file holds the whole block keeps a damaged size field from causing
    // a huge allocation. The size is widened before one is added, so that 0xffffffff does not wrap
    // to 0 where size_t is wider than 32 bits.
    if (ruk_holds_block(file, table.sh_offset, table.sh_size)) {
        // The byte beyond stays zero, so that even the last string of a damaged table ends.
        const std::span<byte> bytes = file->memory.make_array<byte>(size_t{table.sh_size} + 1).first(table.sh_size);
        if (ruk_read_at(file, table.sh_offset, bytes)) {
            table.contents = bytes;
            return true;
        }
    }
    table.sh_size = 0; // not to try again for every name
    return false;
}

std::string_view string_table(ruk_file* file, uint32_t index)
{
    std::vector<ruk_elf_section_header>& headers = elf_data(file).section_headers;
    // Empty contents mean that the table has not been read yet. The load happens only for an index
    // within the headers.
    if (index >= headers.size() || (headers[index].contents.empty() && !load_string_table(file, headers[index])))
        return {};
    return text_of(headers[index].contents);
}

const char* find_string(ruk_file* file, uint32_t index, uint32_t offset)
{
    // Offset 0 is the empty name, given without looking at the table, so it succeeds even for an
    // index that names no table.
    if (offset == 0)
        return "";
    const std::string_view strings = string_table(file, index);
    // In a table of 10 bytes, offset 9 is the last one accepted and 10 gives null.
    return offset < strings.size() ? &strings[offset] : nullptr;
}

} // namespace

ruk_elf_file_data* find_elf_data(const ruk_file* file)
{
    // An archive is ruled out although its flavour may be ELF, because its private data is not the
    // record that the cast below assumes.
    const bool is_elf = file && file->flavour() == ruk_flavour::elf && file->format != ruk_format::archive;
    return is_elf ? static_cast<ruk_elf_file_data*>(file->format_data.get()) : nullptr;
}

ruk_elf_section_data* elf_section_data(const ruk_section* section)
{
    const bool is_elf = section->owner && section->owner->flavour() == ruk_flavour::elf;
    return is_elf ? static_cast<ruk_elf_section_data*>(section->used_by_format.get()) : nullptr;
}

const ruk_elf_backend& elf_backend(const ruk_file* file)
{
    return *file->target->backend_data;
}

byte_cursor elf_cursor(const ruk_file* file, std::span<const byte> bytes)
{
    return {bytes, file->target->header_order()};
}

bool ruk_elf_allocate_object(ruk_file* file, std::unique_ptr<ruk_elf_file_data> data)
{
    data->object_id = elf_backend(file).target_id;
    file->format_data = std::move(data);
    return true;
}

bool ruk_elf_make_object(ruk_file* file)
{
    return ruk_elf_allocate_object(file, std::make_unique<ruk_elf_file_data>());
}

// A core file gets the same record as an object, through whichever maker the target registered for
// objects, so a back end's larger record serves both.
bool ruk_elf_make_core_file(ruk_file* file)
{
    return file->target->set_format.object(file);
}

const char* ruk_elf_string_from_elf_section(ruk_file* file, uint32_t index, uint32_t offset)
{
    if (const char* string = find_string(file, index, offset))
        return string;
    const ruk_elf_file_data& elf = elf_data(file);
    // Only a table that was really read gives a message about the offset; a bad index or an
    // unreadable table yields a plain null.
    if (index < elf.section_headers.size() && !elf.section_headers[index].contents.empty()) {
        const ruk_elf_section_header& table = elf.section_headers[index];
        // find_string is used here rather than this function, so that a bad name offset in the
        // section name table does not call for another message. If that table cannot name itself,
        // the usual name stands in.
        const char* name = find_string(file, elf.header.e_shstrndx, table.sh_name);
        ruk_file_error(file, "invalid string offset %u >= %lu for section `%s'", offset, table.sh_size,
                       !name && index == elf.header.e_shstrndx ? ".shstrtab" : name);
    }
    return nullptr;
}

std::string_view ruk_elf_string_table(ruk_file* file, uint32_t index)
{
    return string_table(file, index);
}

const ruk_elf_symbol* ruk_as_elf_symbol(const ruk_symbol* symbol)
{
    // The cast holds because an ELF file's own symbols are ruk_elf_symbol records, while synthetic
    // ones are plain ruk_symbol records.
    const bool is_elf = find_elf_data(symbol->owner) && !(symbol->flags & SYM_SYNTHETIC);
    return is_elf ? static_cast<const ruk_elf_symbol*>(symbol) : nullptr;
}

const ruk_elf_header* ruk_get_elf_header(const ruk_file* file)
{
    const ruk_elf_file_data* elf = find_elf_data(file);
    return elf ? &elf->header : nullptr;
}

std::span<const ruk_elf_program_header> ruk_get_elf_phdrs(const ruk_file* file)
{
    if (const ruk_elf_file_data* elf = find_elf_data(file))
        return elf->program_headers;
    // An ELF file without program headers also gives an empty span, but only a file of another
    // kind sets the error.
    ruk_set_error(ruk_error_type::wrong_format);
    return {};
}

ruk_vma ruk_elf_min_page_size(const ruk_file* file)
{
    return file->flavour() == ruk_flavour::elf ? elf_backend(file).min_page_size : 0;
}

const ruk_elf_section_header* ruk_get_elf_section_header(const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    return data ? &data->this_hdr : nullptr;
}

uint32_t ruk_get_elf_section_index(const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    return data ? data->this_index : 0;
}

ruk_section* ruk_section_from_elf_index(const ruk_file* file, uint32_t index)
{
    const ruk_elf_file_data* elf = find_elf_data(file);
    // Null also comes back for a header that has no library section attached to it.
    return elf && index < elf->section_headers.size() ? elf->section_headers[index].library_section : nullptr;
}

std::span<const byte> elf_file_build_id(const ruk_file* file)
{
    const ruk_elf_file_data* elf = find_elf_data(file);
    return elf ? elf->build_id : std::span<const byte>();
}

std::vector<std::span<const byte>> elf_stapsdt_notes(const ruk_file* file)
{
    const ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf)
        return {};
    return {elf->sdt_notes.rbegin(), elf->sdt_notes.rend()};
}

void ruk_record_phdr(ruk_file* file, ruk_elf_segment_map segment)
{
    if (ruk_elf_file_data* elf = find_elf_data(file))
        elf->segment_map.push_back(std::move(segment));
}

// Answers 1 or 0 for whether addresses are sign-extended, and -1 with the error set when the
// format does not say. Callers must therefore not treat the result as a boolean.
int ruk_get_sign_extend_vma(const ruk_file* file)
{
    if (file->flavour() == ruk_flavour::elf)
        return elf_backend(file).flags.sign_extend_addresses;
    if (std::string_view(file->target_name()) == "aixcoff-rs6000")
        return 1;
    ruk_set_error(ruk_error_type::wrong_format);
    return -1;
}

} // namespace kiv
