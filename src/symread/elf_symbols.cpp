// Decides which of an ELF file's symbols are worth keeping, and of what kind each is.
#include "symread/elf_symbols.h"

#include "arch/kivarch.h"
#include "ruk/elf/elf.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symread/elf_stab_sections.h"
#include "symtab/objfile.h"

#include <optional>
#include <utility>

namespace kiv {

namespace {

enum class table_kind { regular, dynamic, synthetic };

bool is_external(const ruk_symbol& sym)
{
    return sym.flags & (SYM_GLOBAL | SYM_WEAK);
}

// MIPS keeps some symbols in sections of its own, which the library takes for the absolute one.
minimal_symbol_kind absolute_symbol_kind(const ruk_symbol& sym)
{
    constexpr std::uint32_t mips_common = 0xff00, mips_text = 0xff01, mips_data = 0xff02;
    const ruk_elf_symbol* elf = ruk_as_elf_symbol(&sym);
    switch (elf ? elf->internal.st_shndx : 0) {
    case mips_common: return minsym_bss;
    case mips_text: return minsym_text;
    case mips_data: return minsym_data;
    default: return minsym_abs;
    }
}

// Nothing for a compiler's label, and for what takes no memory in the program.
std::optional<minimal_symbol_kind> kind_of(const ruk_symbol& sym, std::string_view name)
{
    if (sym.section == ruk_absolute_section()) {
        minimal_symbol_kind kind = absolute_symbol_kind(sym);
        return kind != minsym_abs && name.starts_with('.') ? std::nullopt : std::optional(kind);
    }
    if (sym.section->has(ruk_section::CODE)) {
        if (is_external(sym))
            return sym.flags & SYM_INDIRECT_FUNCTION ? minsym_text_ifunc : minsym_text;
        bool is_label = (name.starts_with(".L") && !(sym.flags & SYM_SYNTHETIC)) || name.starts_with("$L");
        return is_label ? std::nullopt : std::optional(minsym_file_text);
    }
    if (!sym.section->has(ruk_section::ALLOC))
        return std::nullopt;
    if (sym.section->has(ruk_section::LOAD))
        return is_external(sym) ? minsym_data : minsym_file_data;
    return is_external(sym) ? minsym_bss : minsym_file_bss;
}

class elf_symbol_reader {
public:
    explicit elf_symbol_reader(objfile* file) : file_(file), open_file_(file->oruk.get()), collection_(file) {}

    void read()
    {
        ruk_symbol_table regular = checked(ruk_canonicalize_symtab(open_file_));
        is_stripped_ = regular.empty();
        elf_record_symbol_table(table_kind::regular, regular);

        std::optional<ruk_symbol_table> present = ruk_canonicalize_dynamic_symtab(open_file_);
        bool is_static = !present && ruk_get_error() == ruk_error_type::invalid_operation;
        ruk_symbol_table dynamic = is_static ? ruk_symbol_table() : checked(std::move(present));
        elf_record_symbol_table(table_kind::dynamic, dynamic);

        // A separate debug file has no code or relocations; its parent's tell of the PLT.
        const objfile* parent = file_->separate_debug_objfile_backlink;
        if (!parent && !dynamic.empty())
            record_got_plt_slots(dynamic);
        if (auto synthetic = ruk_get_synthetic_symtab(parent ? parent->oruk.get() : open_file_, regular, dynamic))
            elf_record_symbol_table(table_kind::synthetic, *synthetic);
        collection_.install_minimal_symbols();
        // The minimal symbols keep nothing of the library's but their names, which live as long as the file.
        if (!kept_library_symbols_)
            ruk_elf_forget_symbols(open_file_);
    }

private:
    ruk_symbol_table checked(std::optional<ruk_symbol_table> table) const
    {
        if (!table)
            throw_formatted_error("Can't read symbols from %s: %s", open_file_->filename, ruk_error_message());
        return std::move(*table);
    }

    void elf_record_symbol_table(table_kind table, ruk_symbol_span symbols)
    {
        file_symbol_ = nullptr;
        source_file_ = "";
        collection_.reserve(symbols.size());
        for (ruk_symbol* sym : symbols) {
            if (!sym->name || !sym->name[0])
                continue;
            if (ruk_is_target_special_symbol(open_file_, sym)) {
                if (kivarch_record_special_symbol_p(file_->arch)) {
                    kivarch_record_special_symbol(file_->arch, file_, sym);
                    kept_library_symbols_ = true;
                }
            } else if (table == table_kind::dynamic && sym->section == ruk_undefined_section() &&
                       sym->flags & SYM_FUNCTION) {
                record_imported_function(*sym);
            } else if (table == table_kind::dynamic && !is_stripped_) {
                continue; // the regular table has it too
            } else if (sym->flags & SYM_FILE) {
                file_symbol_ = sym;
                source_file_ = file_->filename_cache.intern_string(sym->name);
            } else if (!(sym->flags & SYM_SECTION_SYM) && sym->flags & (SYM_LOCAL | SYM_GLOBAL | SYM_WEAK)) {
                record_symbol(*sym, table);
            }
        }
    }

    // A function that the program imports has the address of its PLT stub, if it has any.
    void record_imported_function(const ruk_symbol& sym)
    {
        const ruk_section* section = ruk_sections_find_if(open_file_, [&](const ruk_section* candidate) {
            return candidate->has(ruk_section::ALLOC) && sym.value - candidate->vma < candidate->size;
        });
        if (sym.value == 0 || !section)
            return;
        if (std::string_view(section->name).starts_with(".plt") || !ruk_get_section_by_name(open_file_, ".plt"))
            elf_record_minimal_symbol(sym.name, false, sym.value, minsym_solib_trampoline, section, 0);
    }

    void record_symbol(ruk_symbol& sym, table_kind table)
    {
        const std::string_view name = sym.name;
        std::optional<minimal_symbol_kind> kind = kind_of(sym, name);
        if (!kind)
            return;
        core_addr address = sym.value + sym.section->vma;
        if (kind == minsym_file_data || kind == minsym_file_bss)
            if (std::optional<int> marked = stab_marker_section_index(file_, name)) {
                kept_library_symbols_ = true; // the file symbol, by which the records are told apart
                return record_stab_file_section(file_, file_symbol_, name, *marked,
                                                address + file_->section_offset(sym.section->index));
            }

        bool is_synthetic = table == table_kind::synthetic;
        auto record = [&](std::string_view as_name, minimal_symbol_kind as_kind) {
            minimal_symbol* made =
                elf_record_minimal_symbol(as_name, is_synthetic, address, as_kind, sym.section, size_of(sym, table));
            if (made)
                kivarch_elf_make_msymbol_special(file_->arch, &sym, made);
            return made;
        };
        // The stub "f@plt" also answers to "f", so that a breakpoint can be set before the library is loaded.
        constexpr std::string_view stub_suffix = "@plt";
        if (record(name, *kind) && is_synthetic && kind == minsym_text && name.size() > stub_suffix.size() &&
            name.ends_with(stub_suffix))
            if (minimal_symbol* alias =
                    record(name.substr(0, name.size() - stub_suffix.size()), minsym_solib_trampoline))
                alias->created_by_debugger = true;
    }

    std::uint32_t size_of(const ruk_symbol& sym, table_kind table)
    {
        // A synthetic symbol may point back at the real one that it was made from.
        const ruk_symbol* real = table == table_kind::synthetic ? static_cast<const ruk_symbol*>(sym.udata) : &sym;
        const ruk_elf_symbol* elf = real ? elf_record_of(*real) : nullptr;
        return elf ? elf->internal.st_size : 0;
    }

    // What the library answers for one of a file's own symbols it answers for the others, which come one after another.
    const ruk_elf_symbol* elf_record_of(const ruk_symbol& sym)
    {
        if (sym.flags & SYM_SYNTHETIC)
            return nullptr;
        if (!elf_owner_ || elf_owner_->first != sym.owner)
            elf_owner_.emplace(sym.owner, ruk_as_elf_symbol(&sym) != nullptr);
        return elf_owner_->second ? static_cast<const ruk_elf_symbol*>(&sym) : nullptr;
    }

    // `address` is as the file has it.
    minimal_symbol* elf_record_minimal_symbol(std::string_view name, bool copy_name, core_addr address,
                                              minimal_symbol_kind kind, const ruk_section* section, std::uint32_t size)
    {
        // The parent's sections are known here by their twins.
        if (section->owner != open_file_)
            section = section->owner ? ruk_get_section_by_name(open_file_, section->name) : nullptr;
        int index = section && !section->has(ruk_section::THREAD_LOCAL) ? section->index : -1;
        address += file_->section_offset(index);
        if (kind == minsym_text || kind == minsym_text_ifunc || kind == minsym_file_text)
            address = kivarch_smash_text_address(file_->arch, address);

        minimal_symbol* made = collection_.record_minimal_symbol_full(name, copy_name, address, kind, index, section);
        if (made) {
            made->size = size;
            made->filename = source_file_;
        }
        return made;
    }

    // Names each slot that the PLT jumps through, so that an indirect function's resolved address can be read from it.
    void record_got_plt_slots(ruk_symbol_span dynamic_symbols)
    {
        const ruk_section* plt = ruk_get_section_by_name(open_file_, ".plt");
        const ruk_section* slots = ruk_get_section_by_name(open_file_, ".got.plt");
        if (!plt || !slots)
            return;
        ruk_section* table = ruk_sections_find_if(open_file_, [&](const ruk_section* candidate) {
            const ruk_elf_section_header* header = ruk_get_elf_section_header(candidate);
            return header && header->sh_info == ruk_get_elf_section_index(plt) &&
                   (header->sh_type == SHT_REL || header->sh_type == SHT_RELA);
        });
        auto relocations = table ? ruk_elf32_read_reloc_table(open_file_, table, dynamic_symbols, true) : std::nullopt;
        if (!relocations)
            return;

        source_file_ = nullptr;
        for (const ruk_reloc_entry& relocation : *relocations)
            if (relocation.address - slots->vma < slots->size)
                elf_record_minimal_symbol(string_printf("%s@got.plt", relocation.symbol->name), true,
                                          relocation.address, minsym_got_plt_slot, slots,
                                          kivarch_ptr_bit(file_->arch) / 8);
    }

    objfile* file_;
    ruk_file* open_file_;
    minimal_symbol_collection collection_;
    bool is_stripped_ = false;
    bool kept_library_symbols_ = false; // pointers to some of the library's symbols
    std::optional<std::pair<const ruk_file*, bool>> elf_owner_; // a file whose symbols were made, and whether as ELF's
    // The source file that the symbols being read come from.
    const ruk_symbol* file_symbol_ = nullptr;
    const char* source_file_ = "";
};

} // namespace

void read_elf_minimal_symbols(objfile* file)
{
    elf_symbol_reader(file).read();
}

} // namespace kiv
