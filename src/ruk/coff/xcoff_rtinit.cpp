// The small object that carries "__rtinit", the record through which the run-time linker finds a program's
// initialisation and termination functions.
#include "ruk/coff/xcoff.h"

#include "ruk/report.h"

namespace kiv {

namespace {

// The data come straight after the 20-byte file header and the 40-byte section header, which are
// written in that order.
constexpr uint32_t contents_position = 60;

uint32_t round_up(uint32_t value, uint32_t to)
{
    return (value + to - 1) / to * to;
}

} // namespace

// The parts are built in memory before anything is written, because the headers hold positions and
// counts that depend on the data and the relocations.
bool xcoff_build_rtinit_object(ruk_file* file, const char* init, const char* fini, bool rtld)
{
    if (file->target == &ruk_xcoff_powermac_vector)
        return ruk_fail(ruk_error_type::invalid_operation);
    const ruk_coff_backend& backend = xcoff_backend;
    const std::string_view init_name = init ? init : "", fini_name = fini ? fini : "";
    // A null name takes no room; another counts its terminating zero, which the zero-filled buffer
    // supplies. With "start" and "stop" the sizes are 6 and 5, and 64 + 11 = 75 is rounded up to
    // 80.
    const uint32_t init_size = init ? static_cast<uint32_t>(init_name.size() + 1) : 0;
    const uint32_t fini_size = fini ? static_cast<uint32_t>(fini_name.size() + 1) : 0;
    const uint32_t data_size = round_up(64 + init_size + fini_size, 8);

    std::vector<byte> data(data_size);
    auto put = [&](uint32_t at, uint32_t value) { store_u32(&data[at], byte_order::big, value); };
    // These are offsets within the data of the two descriptors, with 0 standing for a function
    // that is not there.
    put(0x04, init ? 0x10 : 0);
    put(0x08, fini ? 0x28 : 0);
    put(0x0c, 12);
    if (init) {
        put(0x14, 0x40);
        std::ranges::copy(init_name, data.begin() + 0x40);
    }
    if (fini) {
        // The second name follows the first and its zero: at 0x46 after "start", or at 0x40 when
        // there is no init.
        put(0x2c, 0x40 + init_size);
        std::ranges::copy(fini_name, data.begin() + 0x40 + init_size);
    }

    // Each symbol has one auxiliary entry, so their indexes are 0, 2, 4, ...
    struct symbol_plan {
        std::string_view name;
        int16_t section;
        uint8_t storage_class;
        uint8_t symbol_type;
        uint8_t mapping_class;
        uint32_t csect_length;
    };
    // The 3 in the high bits of the type is an alignment power, 8 bytes, which the rounding of
    // data_size matches. For the label "__rtinit", the last 0 is no length but the index of the
    // csect that holds it, ".data".
    std::vector<symbol_plan> symbols = {
        {".data", 1, C_HIDEXT, XTY_SD | 3 << 3, 5, data_size},
        {"__rtinit", 1, C_EXT, XTY_LD, 5, 0},
    };
    std::vector<coff_internal_reloc> relocs;
    auto add_external = [&](std::string_view name, uint32_t address) {
        // The index is worked out before the symbol is appended, so it is the new symbol's own: 4
        // for the first external. A size of 31 describes a 32-bit field.
        relocs.push_back({.address = address, .symbol_index = static_cast<uint32_t>(2 * symbols.size()), .size = 31});
        symbols.push_back({name, 0, C_EXT, 0, 0, 0});
    };
    if (init)
        add_external(init_name, 0x10);
    if (fini)
        add_external(fini_name, 0x28);
    if (rtld)
        add_external("__rtld", 0x00);

    // Four bytes are set aside for the table's length, so the first long name has offset 4.
    std::vector<byte> strings(4);
    std::vector<byte> entries(2 * symbols.size() * backend.symbol_entry_size);
    for (size_t i = 0; i < symbols.size(); ++i) {
        const symbol_plan& plan = symbols[i];
        coff_internal_symbol symbol{.section_number = plan.section, .storage_class = plan.storage_class,
                                    .aux_count = 1};
        // Up to eight bytes stay inline with no terminator needed, and "__rtinit" just fits. A
        // longer name leaves the first four bytes zero and puts its string-table offset in the
        // last four.
        if (plan.name.size() > 8) {
            store_u32(symbol.name.data() + 4, byte_order::big, static_cast<uint32_t>(strings.size()));
            strings.insert(strings.end(), plan.name.begin(), plan.name.end());
            strings.push_back(0);
        } else {
            std::ranges::copy(plan.name, symbol.name.begin());
        }
        coff_internal_aux aux{};
        aux.csect_length = plan.csect_length;
        aux.symbol_type = plan.symbol_type;
        aux.mapping_class = plan.mapping_class;
        const auto at = std::span(entries).subspan(2 * i * backend.symbol_entry_size, 2 * backend.symbol_entry_size);
        backend.write_symbol_entry(symbol, at.first(backend.symbol_entry_size));
        backend.write_aux_entry(aux, 0, plan.storage_class, 0, 1, at.last(backend.aux_entry_size));
    }
    // Filled in once all names are in; the length counts its own four bytes.
    store_u32(strings.data(), byte_order::big, static_cast<uint32_t>(strings.size()));

    // These positions must agree with the order of the writes below. Data of 80 bytes put the
    // relocations at 60 + 80 = 140, and the symbols follow them.
    const uint32_t reloc_position = contents_position + data_size;
    const uint32_t symbol_position = reloc_position + static_cast<uint32_t>(relocs.size()) * backend.reloc_entry_size;
    std::vector<byte> header(backend.file_header_size);
    backend.write_file_header({.magic = 0x1DF,
                               .section_count = 1,
                               .symbol_table_position = symbol_position,
                               .symbol_count = static_cast<uint32_t>(2 * symbols.size())},
                              header);
    std::vector<byte> section(backend.section_header_size);
    coff_section_header data_header{.size = data_size,
                                    .contents_position = contents_position,
                                    .reloc_position = relocs.empty() ? 0 : reloc_position,
                                    .reloc_count = static_cast<uint32_t>(relocs.size()),
                                    .flags = STYP_DATA};
    std::ranges::copy(std::string_view(".data"), data_header.name.begin());
    if (!backend.write_section_header(file, data_header, section))
        return false;
    std::vector<byte> reloc_bytes(relocs.size() * backend.reloc_entry_size);
    for (size_t i = 0; i < relocs.size(); ++i)
        backend.write_reloc_entry(relocs[i], std::span(reloc_bytes).subspan(i * backend.reloc_entry_size,
                                                                             backend.reloc_entry_size));
    // The first failed write ends the chain, with the earlier parts already written. A string
    // table that holds only its length is left out.
    return ruk_write_all(file, header) && ruk_write_all(file, section) && ruk_write_all(file, data) &&
           ruk_write_all(file, reloc_bytes) && ruk_write_all(file, entries) &&
           (strings.size() == 4 || ruk_write_all(file, strings));
}

} // namespace kiv
