// Making an index of the partial symbols of an object file.
#include "dwarf/index_writer.h"

#include "common/catchers.h"
#include "common/errors.h"
#include "common/files.h"
#include "dwarf/per_objfile.h"
#include "symtab/address_map.h"
#include "symtab/objfile.h"
#include "ui/ui_file.h"
#include "utility/file_name.h"
#include "utility/file_replacement.h"
#include "utility/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace kiv {
namespace {

// Builds an index from a file's partial symbols and writes it to a directory, one file for each
// object file. The command calls write_psymtabs_to_index, which has index_builder fill five byte
// areas and join them behind a header of offsets. Units are numbered first, since symbols and
// address ranges refer to them by number; names gather in a hash table that is written out slot by
// slot at the end. The byte order, hash and probe sequence are those that the reader uses, so a
// change to either side must be matched in the other.
struct index_area {
    void add_u32(std::uint64_t number) { add(4, number); }
    void add_u64(std::uint64_t number) { add(8, number); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }

    void add(std::size_t width, std::uint64_t number)
    {
        // The vector grows by width first, and the number is then stored in its last width bytes.
        bytes.resize(bytes.size() + width);
        store_unsigned(&bytes[bytes.size() - width], width, index_byte_order, number);
    }

    std::vector<byte> bytes;
};

// It has the very layout that it will have in the file.
class index_symbol_table {
public:
    void add_index_entry(std::string_view name, index_entry entry)
    {
        // The table doubles once additions reach three quarters of its slots: with 1024 slots, the
        // 768th gives 4 * 768 / 3 = 1024. Repeated names count too, so it may grow early, but a
        // free slot always remains for find_slot. Growing must come before the slot is looked up,
        // as it moves the slots.
        if (4 * ++additions_ / 3 >= slots_.size())
            grow();
        index_symbol_entry& slot = find_slot(name);
        // Only a view is kept, so the text of the name must last until write() has run.
        slot.name = name;
        slot.unit_vector.push_back(entry.pack());
    }

    // All the vectors come first in the pool, and equal ones are stored once.
    void write(index_area& table, index_area& pool)
    {
        std::map<std::vector<std::uint32_t>, std::uint32_t> vector_offsets;
        for (auto& [name, units] : slots_) {
            // Sorting and dropping duplicates makes vectors with the same entries compare equal,
            // whatever order they were added in, so that they can share one copy.
            std::ranges::sort(units);
            units.erase(std::ranges::unique(units).begin(), units.end());
            // pool.size() is taken before the vector is appended, and so is its offset. In an
            // empty pool, a vector of two entries goes to offset 0 and fills 12 bytes with its
            // count, and the next one goes to 12.
            if (units.empty() || !vector_offsets.try_emplace(units, pool.size()).second)
                continue;
            pool.add_u32(units.size());
            for (const std::uint32_t entry : units)
                pool.add_u32(entry);
        }

        for (const auto& [name, units] : slots_) {
            // A free slot is written as two zeros. A used one cannot look like that: its name
            // comes after at least one vector, so its name offset is above zero.
            table.add_u32(units.empty() ? 0 : pool.size());
            table.add_u32(units.empty() ? 0 : vector_offsets.at(units));
            if (!units.empty()) {
                pool.bytes.insert(pool.bytes.end(), name.begin(), name.end());
                pool.bytes.push_back(0);
            }
        }
    }

private:
    struct index_symbol_entry {
        std::string_view name;
        std::vector<std::uint32_t> unit_vector; // empty in a slot that is free
    };

    index_symbol_entry& find_slot(std::string_view name)
    {
        // The loop has no other end than a match or a free slot, so the table must never be full.
        // A slot that comes back free has to be given a name and an entry by the caller, or it
        // still counts as free.
        for (index_probe probe(index_string_hash(name, true), slots_.size());; probe.advance())
            if (index_symbol_entry& slot = slots_[probe.slot()]; slot.unit_vector.empty() || slot.name == name)
                return slot;
    }

    void grow()
    {
        // The larger table is in place before the loop starts, so find_slot probes the new one
        // while the old entries are moved out. Each must be placed afresh, as its slot depends on
        // the number of slots.
        for (index_symbol_entry& entry : std::exchange(slots_, std::vector<index_symbol_entry>(2 * slots_.size())))
            if (!entry.unit_vector.empty())
                find_slot(entry.name) = std::move(entry);
    }

    // The reader accepts only a power of two, which this size is and doubling preserves.
    std::vector<index_symbol_entry> slots_{1024};
    std::size_t additions_ = 0;
};

index_symbol_kind kind_of(const partial_symbol& sym)
{
    if (sym.domain == STRUCT_DOMAIN)
        return KIV_INDEX_SYMBOL_KIND_TYPE;
    // A symbol of any domain but VAR_DOMAIN is treated as LOC_UNDEF, and so ends as OTHER whatever
    // its class.
    switch (sym.domain == VAR_DOMAIN ? sym.aclass : LOC_UNDEF) {
    case LOC_TYPEDEF: return KIV_INDEX_SYMBOL_KIND_TYPE;
    case LOC_BLOCK: return KIV_INDEX_SYMBOL_KIND_FUNCTION;
    case LOC_CONST:
    case LOC_STATIC:
    case LOC_CONST_BYTES:
    case LOC_OPTIMIZED_OUT:
    case LOC_COMPUTED: return KIV_INDEX_SYMBOL_KIND_VARIABLE;
    default: return KIV_INDEX_SYMBOL_KIND_OTHER;
    }
}

class index_builder {
public:
    explicit index_builder(dwarf2_per_objfile& dwarf) : dwarf_(dwarf) {}

    std::vector<byte> build()
    {
        // Each symbol entry packs the unit number together with its kind and static flag, so the
        // numbers have to fit under the mask.
        if (dwarf_.all_comp_units.size() + dwarf_.all_type_units.size() > KIV_INDEX_CU_MASK)
            throw_formatted_error("Cannot make an index when the file has so many units");
        // One counter runs through both lists, compilation units first, which is the numbering
        // that dw2_get_cu undoes.
        std::uint32_t number = 0;
        for (const dwarf2_per_cu& unit : dwarf_.all_comp_units)
            add_comp_unit(unit, number++);
        for (const signatured_type& unit : dwarf_.all_type_units)
            add_type_unit(unit, number++);
        // Needs unit_numbers_ complete, so it follows the loop over the compilation units.
        add_addresses();
        symbols_.write(symbol_table_, constant_pool_);

        const std::initializer_list<const index_area*> areas{&comp_units_, &type_units_, &addresses_, &symbol_table_,
                                                             &constant_pool_};
        index_area index;
        index.add_u32(index_version);
        // exchange() yields the offset of this area and moves on to the next. After a header of
        // size H, areas of 32 and 24 bytes start at H and H + 32, and the third at H + 56.
        for (std::size_t offset = index_header_size; const index_area* area : areas)
            index.add_u32(std::exchange(offset, offset + area->size()));
        for (const index_area* area : areas)
            index.bytes.insert(index.bytes.end(), area->bytes.begin(), area->bytes.end());
        // A member of a local is not moved implicitly on return, so this spares a copy of the
        // whole index.
        return std::move(index.bytes);
    }

private:
    void add_comp_unit(const dwarf2_per_cu& unit, std::uint32_t number)
    {
        // Written even for a unit without partial symbols, since leaving an entry out would shift
        // the numbers of all later units.
        comp_units_.add_u64(unit.offset);
        comp_units_.add_u64(unit.length);
        unit_numbers_[unit.psymtab] = number;
        // A unit that has a user is not indexed under its own number. Its symbols go in under the
        // units that import it.
        if (unit.psymtab && !unit.psymtab->user) {
            std::unordered_set<const partial_symtab*> visited;
            add_symbols_with_imports(unit.psymtab, number, visited);
        }
    }

    void add_type_unit(const signatured_type& unit, std::uint32_t number)
    {
        type_units_.add_u64(unit.offset);
        type_units_.add_u64(unit.type_offset_in_tu);
        type_units_.add_u64(unit.signature);
        if (unit.psymtab)
            add_symbols(unit.psymtab, number);
    }

    // What a unit imports is found by expanding that unit.
    void add_symbols_with_imports(partial_symtab* pst, std::uint32_t number,
                                  std::unordered_set<const partial_symtab*>& visited)
    {
        // The importer's number is passed down unchanged. The visited set stops a unit that is
        // reached by two paths, or by a cycle, from being walked twice.
        for (partial_symtab* imported : pst->dependencies)
            if (imported->user && visited.insert(imported).second)
                add_symbols_with_imports(imported, number, visited);
        add_symbols(pst, number);
    }

    // Units share the records of equal partial symbols, and the first unit will do for such a name.
    void add_symbols(partial_symtab* pst, std::uint32_t number)
    {
        for (const bool is_static : {false, true})
            for (const partial_symbol* sym : is_static ? pst->statics() : pst->globals()) {
                // Gives up the index of this file alone, as the command catches the error and goes
                // on to the next file.
                if (sym->language == language_number::ada)
                    throw_formatted_error("Ada is not currently supported by the index");
                if (written_.insert(sym).second)
                    symbols_.add_index_entry(symbol_search_name(sym), {number, kind_of(*sym), is_static});
            }
        // A search by pattern finds these functions by the names that their symbols will have.
        if (pst->reading->spell_functions)
            for (const spelt_function& function : pst->reading->spell_functions(pst))
                symbols_.add_index_entry(function.name, {number, KIV_INDEX_SYMBOL_KIND_FUNCTION, !function.global});
        // And the types nested in instances of class templates by theirs.
        if (pst->reading->spell_nested_types)
            for (const char* name : pst->reading->spell_nested_types(pst))
                symbols_.add_index_entry(name, {number, KIV_INDEX_SYMBOL_KIND_TYPE, false});
        if (pst->reading->spell_static_constants)
            for (const char* name : pst->reading->spell_static_constants(pst))
                symbols_.add_index_entry(name, {number, KIV_INDEX_SYMBOL_KIND_VARIABLE, false});
    }

    void add_addresses()
    {
        // A range ends where the next transition begins, or at the top of the address space.
        std::optional<std::pair<core_addr, const partial_symtab*>> open;
        // An open range with a null unit is a gap and is not written. For transitions at 0x1000 to
        // a unit and at 0x1010 to null, the second closes the range 0x1000 to 0x1010, its end
        // exclusive as read_address_area expects.
        const auto close = [&](core_addr end) {
            if (open && open->second)
                add_address_range(open->first, end, open->second);
        };
        addrmap_foreach(dwarf_.file->psymtabs_addrmap, [&](core_addr address, void* value) {
            close(address);
            open.emplace(address, static_cast<const partial_symtab*>(value));
            return 0;
        });
        close(~core_addr{0});
    }

    void add_address_range(core_addr start, core_addr end, const partial_symtab* unit)
    {
        // Addresses are stored without the offset at which the file is loaded, and the reader adds
        // its own. With a text offset of 0x5000, address 0x6000 is stored as 0x1000.
        addresses_.add_u64(start - dwarf_.text_offset());
        addresses_.add_u64(end - dwarf_.text_offset());
        // at() throws for a unit that add_comp_unit has not numbered.
        addresses_.add_u32(unit_numbers_.at(unit));
    }

    dwarf2_per_objfile& dwarf_;
    index_symbol_table symbols_;
    std::unordered_set<const partial_symbol*> written_;
    std::unordered_map<const partial_symtab*, std::uint32_t> unit_numbers_;
    index_area comp_units_, type_units_, addresses_, symbol_table_, constant_pool_;
};

// A failure leaves the name as it was. A FIFO that nobody reads is refused, as opening it would wait for a reader.
void index_file_write(const std::string& name, std::span<const byte> contents)
{
    file_replacement file;
    if (!file.open(name)) {
        if (errno == EINVAL || errno == EISDIR || errno == fifo_without_reader_error)
            raise_error_with_errno(name);
        throw_formatted_error("Can't open `%s' for writing (%s)", name, system_error_text(errno));
    }
    // A failed write() skips commit(), so incomplete contents do not take the name.
    if (!file.write(contents) || !file.commit()) {
        if (errno == EINTR)
            check_quit(); // a write that the user interrupted ends as any interrupted command does
        throw_formatted_error("couldn't data write to file `%s' (%s)", name, system_error_text(errno));
    }
}

void write_psymtabs_to_index(dwarf2_per_objfile& dwarf, std::string_view directory)
{
    // A file read through an index has its units from there and not from partial symbols, which
    // are what the builder needs.
    if (dwarf.index_view)
        throw_formatted_error("Cannot use an index to create the index");
    const objfile* file = require_partial_symbols(dwarf.file, true);
    // With no partial symbols or no address map there is nothing to index, and no file is made.
    if (!file->psymtabs || !file->psymtabs_addrmap)
        return;
    // The reader takes type units only from a single section, so such an index could not be used.
    if (dwarf.types.size() > 1)
        throw_formatted_error("Cannot make an index when the file has multiple .debug_types sections");
    // The contents are built in full before index_file_write is entered, so an error in the
    // builder touches no file. For "/tmp" and "/lib/a.so" the result is "/tmp/a.so.kiv-index".
    index_file_write(string_printf("%s/%s.kiv-index", directory, file_base_name(file->name)),
                     index_builder(dwarf).build());
}

} // namespace

void save_kiv_index_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("usage: save kiv-index DIRECTORY");

    for (const objfile* file : current_objfiles()) {
        struct stat status;
        dwarf2_per_objfile* dwarf = find_dwarf2_per_objfile(file);
        // Passes over objects without DWARF data and those whose name cannot be found on disk.
        if (!dwarf || stat(file->name.c_str(), &status) != 0)
            continue;
        // The try block is inside the loop, so one file's error is reported and the rest are still
        // written. Exceptions of other types end the command.
        try {
            write_psymtabs_to_index(*dwarf, args);
        } catch (const error_exception& failure) {
            exception_fprintf(*std_err_stream, failure, "Error while writing index for `%s': ", file->name);
        }
    }
}

} // namespace kiv
