// The layout of a list of notes, and those that object files have.
#include "ruk/elf/notes.h"

#include "ruk/elf/file_data.h"

#include <algorithm>

namespace kiv {

namespace {

size_t padding(size_t size)
{
    return -size % 4;
}

// The padding behind the last field of the list may be missing.
std::span<const byte> take_padded(byte_cursor& in, uint32_t size)
{
    const std::span<const byte> field = in.bytes(size);
    in.skip(std::min(padding(size), in.remaining()));
    return field;
}

void read_object_note(ruk_elf_file_data& elf, const ruk_elf_note& note)
{
    if (note.is_from("GNU") && note.type == NT_GNU_BUILD_ID)
        elf.build_id.assign(note.desc_bytes.begin(), note.desc_bytes.end());
    else if (note.is_from("stapsdt") && note.type == NT_STAPSDT)
        elf.sdt_notes.emplace_back(note.desc_bytes.begin(), note.desc_bytes.end());
}

} // namespace

bool ruk_elf_parse_notes(ruk_file* file, std::span<const byte> notes, ruk_position position)
{
    for (byte_cursor in = elf_cursor(file, notes); !in.at_end();) {
        const uint32_t name_size = in.u32();
        const uint32_t descriptor_size = in.u32();
        ruk_elf_note note;
        note.type = in.u32();
        note.name_bytes = text_of(take_padded(in, name_size));
        note.desc_position = position + static_cast<ruk_position>(in.offset());
        note.desc_bytes = take_padded(in, descriptor_size);
        if (!in.ok())
            return false;

        if (file->format == ruk_format::object)
            read_object_note(elf_data(file), note);
        else if (file->format != ruk_format::core)
            break;
        else if (!ruk_elfcore_grok_note(file, note))
            return false;
    }
    return true;
}

void ruk_elf_append_note(const ruk_file* file, std::vector<byte>& notes, std::string_view owner, uint32_t type,
                         std::span<const byte> descriptor)
{
    const size_t name_size = owner.size() + 1;
    for (size_t word : {name_size, descriptor.size(), size_t{type}})
        ruk_elf_append(notes, elf_cursor(file, {}).order(), 4, word);
    notes.insert(notes.end(), owner.begin(), owner.end());
    notes.resize(notes.size() + 1 + padding(name_size));
    notes.insert(notes.end(), descriptor.begin(), descriptor.end());
    notes.resize(notes.size() + padding(descriptor.size()));
}

} // namespace kiv
