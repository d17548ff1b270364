// What a checksum of an ELF file covers, such as the one that names a build: every header and every section's
// contents, but none of the positions in the file, so that the same program laid out otherwise sums alike.
#include "ruk/elf/elf.h"

#include "ruk/elf/file_data.h"
#include "ruk/elf/records.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

// The section's own bytes: those that a writer left with its header, or else those of the library section.
std::optional<std::span<const byte>> section_bytes(ruk_file* file, const ruk_elf_section_header& header)
{
    if (!header.contents.empty())
        return header.contents;
    if (header.sh_type == SHT_NOBITS || !header.library_section)
        return std::nullopt;
    return ruk_get_full_section_contents(file, header.library_section);
}

} // namespace

bool ruk_elf32_checksum_contents(ruk_file* file, function_ref<void(std::span<const byte>)> add)
{
    ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf)
        return true;
    const byte_order order = file->target->header_order();
    std::vector<byte> bytes;

    ruk_elf_header header = elf->header;
    header.e_phoff = header.e_shoff = 0;
    ruk_elf32_swap_ehdr_out(bytes, order, header);
    add(bytes);

    const size_t segments = std::min<size_t>(elf->header.e_phnum, elf->program_headers.size());
    for (size_t index = 0; index < segments; ++index) {
        bytes.clear();
        ruk_elf_swap_out(bytes, order, elf->program_headers[index]);
        add(bytes);
    }

    // A writer hands over its headers once they are written, which is when a checksum of its output is taken.
    for (const ruk_elf_section_header& each : elf->section_headers) {
        ruk_elf_section_header placed_nowhere = each;
        placed_nowhere.sh_offset = 0;
        bytes.clear();
        ruk_elf_swap_out(bytes, order, placed_nowhere);
        add(bytes);
        // A section that cannot be read is passed over.
        if (const std::optional<std::span<const byte>> contents = section_bytes(file, each))
            add(contents->first(std::min<size_t>(contents->size(), each.sh_size)));
    }
    return true;
}

} // namespace kiv
