#include "ppc/program_file.h"

#include "common/number_format.h"
#include "ruk/architecture.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "utility/byte_cursor.h"

namespace kiv {

namespace {

constexpr uint32_t apuinfo_note_type = 2;

// The section holds notes that list the auxiliary processing units that the code needs.
bool apuinfo_names_spe(byte_cursor notes)
{
    while (notes.has(3, 4)) {
        ulongest name_size = align_up(notes.u32(), 4);
        uint32_t data_size = notes.u32();
        uint32_t note_type = notes.u32();
        std::string_view name = notes.take(name_size).string();
        if ((name_size != 8 && name != "APUinfo") || note_type != apuinfo_note_type || data_size % 4 != 0)
            return false;

        for (byte_cursor units = notes.take(data_size); !units.at_end();)
            if (uint32_t unit = units.u32() >> 16; unit == 0x100 || unit == 0x101)
                return true;
    }
    return false;
}

} // namespace

std::optional<int> ppc_file_wordsize(const ruk_file* file)
{
    if (file->format != ruk_format::object)
        return std::nullopt;
    if (file->flavour() == ruk_flavour::xcoff)
        return ruk_arch_bits_per_address(file) == 64 ? 8 : 4;
    if (const ruk_elf_header* header = ruk_get_elf_header(file))
        return header->e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
    return std::nullopt;
}

bool ppc_file_uses_spe(ruk_file* file)
{
    if (ppc_file_abi(file).vector_abi == ppc_vector_abi::spe)
        return true;
    ruk_section* section = ruk_get_section_by_name(file, ".PPC.EMB.apuinfo");
    std::optional<std::vector<byte>> notes = section ? ruk_malloc_and_get_section(file, section) : std::nullopt;
    return notes && apuinfo_names_spe({*notes, file->byteorder()});
}

ppc_abi_choice ppc_file_abi(const ruk_file* file)
{
    ppc_abi_choice abi;
    switch (ruk_elf_get_obj_attr_int(file, OBJ_ATTR_GNU, Tag_GNU_Power_ABI_FP)) {
    case 1: abi.soft_float = auto_boolean::off; break;
    case 2: abi.soft_float = auto_boolean::on; break;
    }
    switch (ruk_elf_get_obj_attr_int(file, OBJ_ATTR_GNU, Tag_GNU_Power_ABI_Vector)) {
    case 1: abi.vector_abi = ppc_vector_abi::generic; break;
    case 2: abi.vector_abi = ppc_vector_abi::altivec; break;
    case 3: abi.vector_abi = ppc_vector_abi::spe; break;
    }
    return abi;
}

} // namespace kiv
