// Dumps of the full and minimal symbols and of the object files, and statistics of their storage.
#include "symtab/maintenance.h"

#include "cli/command.h"
#include "common/catchers.h"
#include "common/number_format.h"
#include "lang/language.h"
#include "symtab/dump_file.h"
#include "symtab/name_filter.h"
#include "symtab/objfile.h"
#include "symtab/types_alone.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <sys/stat.h>
#include <utility>

namespace kiv {

namespace {

std::string section_note(const symbol_common* sym)
{
    return sym->obj_section ? string_printf(" section %s", sym->obj_section->name()) : "";
}

class symtab_dumper {
public:
    symtab_dumper(const symtab* table, ui_file& out) : table_(table), out_(out) {}

    void dump()
    {
        // Types are printed in the current language.
        scoped_restore_current_language keep_language;
        if (table_->language != language_number::unknown && table_->language != language_number::automatic)
            language_select(table_->language);

        filtered_fprintf(out_, "\nSymtab for file %s\n", table_->filename);
        if (table_->dirname)
            filtered_fprintf(out_, "Compilation directory is %s\n", table_->dirname);
        filtered_fprintf(out_, "Read from object file %s (%s)\n", table_->objfile->name,
                         host_address_string(table_->objfile));
        filtered_fprintf(out_, "Language: %s\n", language_name_of(table_->language));

        if (!table_->linetable.empty())
            filtered_fprintf(out_, "\nLine table:\n\n");
        for (const linetable_entry& entry : table_->linetable)
            filtered_fprintf(out_, " line %d at %s\n", entry.line, address(entry.pc));

        if (!table_->primary)
            return filtered_fprintf(out_, "\nBlockvector same as previous symtab\n\n");
        filtered_fprintf(out_, "\nBlockvector:\n\n");
        for (std::size_t i = 0; i < table_->blockvector->blocks.size(); ++i)
            dump_block(table_->blockvector->blocks[i], i);
        filtered_fprintf(out_, "\n");
    }

private:
    std::string address(core_addr at) const { return format_target_address(table_->objfile->arch, at); }

    void dump_block(const block* b, std::size_t number)
    {
        int indent = 0;
        for (const block* outer = b->superblock; outer; outer = outer->superblock)
            indent += 2;
        filtered_fprintf_indented(indent, out_, "block #%03d, object at %s", number, host_address_string(b));
        if (b->superblock)
            filtered_fprintf(out_, " under %s", host_address_string(b->superblock));
        filtered_fprintf(out_, ", %d syms/buckets in %s..%s", dict_size(b->dict), address(b->start), address(b->end));
        if (b->function)
            filtered_fprintf(out_, ", function %s", b->function->name);
        if (const char* demangled = b->function ? symbol_demangled_name(b->function) : nullptr)
            filtered_fprintf(out_, ", %s", demangled);
        filtered_fprintf(out_, "\n");

        dict_iterator position;
        for (symbol* sym = dict_iterator_first(b->dict, position); sym; sym = dict_iterator_next(position)) {
            check_quit();
            catch_errors([&] { dump_symbol(sym, indent + 1); }, "Error printing symbol:\n", catch_mask::error);
        }
    }

    void dump_symbol(const symbol* sym, int indent)
    {
        filtered_print_spaces(indent, out_);
        if (sym->domain == LABEL_DOMAIN)
            return filtered_fprintf(out_, "label %s at %s%s\n", sym->print_name(), address(sym->address),
                                    section_note(sym));
        if (sym->domain == STRUCT_DOMAIN)
            return dump_tag(sym, indent);

        if (sym->aclass == LOC_TYPEDEF)
            filtered_fprintf(out_, "typedef ");
        if (sym->type)
            current_language->la_print_type(sym->type, sym->print_name(), out_, sym->type->code() != TYPE_CODE_ENUM,
                                            indent);
        filtered_fprintf(out_, "%s %s\n", sym->type ? ";" : sym->print_name(), describe_storage(sym));
    }

    void dump_tag(const symbol* sym, int indent)
    {
        if (type_code code = sym->type->code(); !sym->type->tagname())
            filtered_fprintf(out_, "%s %s = ",
                             code == TYPE_CODE_ENUM     ? "enum"
                             : code == TYPE_CODE_STRUCT ? "struct"
                                                        : "union",
                             sym->name);
        current_language->la_print_type(sym->type, "", out_, 1, indent);
        filtered_fprintf(out_, ";\n");
    }

    static std::string describe_bytes(const symbol* sym)
    {
        std::span bytes(sym->constant_bytes, check_typedef(sym->type)->length);
        std::string text = string_printf("const %u hex bytes:", bytes.size());
        for (byte b : bytes)
            string_appendf(text, " %02x", b);
        return text;
    }

    std::string describe_storage(const symbol* sym) const
    {
        switch (sym->aclass) {
        case LOC_CONST: return string_printf("const %d (%s)", sym->constant, hex_string_64(sym->constant));
        case LOC_CONST_BYTES: return describe_bytes(sym);
        case LOC_STATIC: return "static at " + address(sym->address) + section_note(sym);
        case LOC_REGISTER: return string_printf("%sregister %d", sym->is_argument ? "parameter " : "", sym->constant);
        case LOC_ARG: return "arg at offset " + hex_string_64(sym->constant);
        case LOC_REF_ARG: return "reference arg at " + hex_string_64(sym->constant);
        case LOC_REGPARM_ADDR: return string_printf("address parameter register %d", sym->constant);
        case LOC_LOCAL: return "local at offset " + hex_string_64(sym->constant);
        case LOC_TYPEDEF: return "";
        case LOC_LABEL: return "label at " + address(sym->address) + section_note(sym);
        case LOC_BLOCK:
            return string_printf("block object %s, %s..%s%s", host_address_string(sym->function_block),
                                 address(sym->function_block->start), address(sym->function_block->end),
                                 section_note(sym));
        case LOC_COMPUTED: return "computed at runtime";
        case LOC_UNRESOLVED: return "unresolved";
        case LOC_OPTIMIZED_OUT: return "optimized out";
        default: return string_printf("botched symbol class %x", sym->aclass);
        }
    }

    const symtab* table_;
    ui_file& out_;
};

void dump_msymbols(const objfile* file, ui_file& out)
{
    constexpr std::string_view kind_letters = "uTi?DBAStdb";
    filtered_fprintf(out, "\nObject file %s:\n\n", file->name);
    if (file->msymbols.empty())
        return filtered_fprintf(out, "No minimal symbols found.\n");

    int index = 0;
    for (const minimal_symbol& sym : file->msymbols) {
        check_quit();
        filtered_fprintf(out, "[%2d] %c %s %s%s", index++, kind_letters[sym.kind],
                         format_target_address(file->arch, sym.address), sym.name, section_note(&sym));
        for (const char* note : {symbol_demangled_name(&sym), sym.filename})
            if (note)
                filtered_fprintf(out, "  %s", note);
        filtered_fprintf(out, "\n");
    }
    filtered_fprintf(out, "\n");
}

void dump_objfile(objfile* file)
{
    filtered_printf("\nObject file %s:  Objfile at %s, ruk at %s, %d minsyms\n\n", file->name,
                    host_address_string(file), host_address_string(file->oruk.get()), file->msymbols.size());
    if (const lazy_symbol_ops* lazy = file->lazy_symbols())
        lazy->dump(file);
    if (!file->symtabs)
        return;

    filtered_printf("Symtabs:\n");
    for (const symtab* table : file->all_symtabs()) {
        filtered_printf("%s at %s, %s", table->filename, host_address_string(table),
                        table->objfile != file ? "NOT ON CHAIN!  " : "");
        set_wrap_point("  ");
    }
    filtered_printf("\n\n");
}

void describe_symtab(const symtab* table)
{
    filtered_printf("\t{ symtab %s ", table->filename);
    set_wrap_point("    ");
    filtered_printf("((struct symtab *) %s)\n", host_address_string(table));
    filtered_printf("\t  dirname %s\n", table->dirname ? table->dirname : "(null)");
    filtered_printf("\t  fullname %s\n", table->fullname.empty() ? "(null)" : table->fullname);
    filtered_printf("\t  blockvector ((struct blockvector *) %s)%s\n", host_address_string(table->blockvector),
                    table->primary ? " (primary)" : "");
    filtered_printf("\t  linetable ((struct linetable *) %s)\n",
                    host_address_string(table->linetable.empty() ? nullptr : table->linetable.data()));
    filtered_printf("\t  debugformat %s\n\t}\n", table->debugformat);
}

void print_count_unless_zero(std::string_view what, int count)
{
    if (count > 0)
        filtered_printf("  %s: %d\n", what, count);
}

void print_symtab_counts(const objfile* file)
{
    int all = 0, with_lines = 0, with_blocks = 0;
    for (const symtab* table : file->all_symtabs()) {
        ++all;
        with_lines += !table->linetable.empty();
        with_blocks += table->primary;
    }
    filtered_printf("  Number of symbol tables: %d\n", all);
    filtered_printf("  Number of symbol tables with line tables: %d\n", with_lines);
    filtered_printf("  Number of symbol tables with blockvectors: %d\n", with_blocks);
}

} // namespace

void print_objfile_heading(const objfile* file)
{
    filtered_printf("{ objfile %s ", file->name);
    set_wrap_point("  ");
    filtered_printf("((struct objfile *) %s)\n", host_address_string(file));
}

void maintenance_print_symbols(std::string_view args, bool)
{
    dump_request dump = open_dump_file(args, "Arguments missing: an output file name and an optional symbol file name");
    for (objfile* file : current_objfiles()) {
        // A unit whose types have been read counts as read.
        read_whole_units_read_for_types(file);
        for (const symtab* table : file->all_symtabs())
            if (dump.selected.empty() || file_name_equal(table->filename, dump.selected))
                symtab_dumper(table, *dump.stream).dump();
    }
    dump.finish();
}

void maintenance_print_msymbols(std::string_view args, bool)
{
    dump_request dump =
        parse_dump_arguments(args, "print-msymbols takes an output file name and optional symbol file name");
    const std::string& selected = dump.selected;
    if (struct stat status; !selected.empty() && stat(selected.c_str(), &status) != 0)
        raise_error_with_errno(selected);
    dump.open();
    for (const objfile* file : objfiles_of_all_spaces())
        if (selected.empty() || is_same_file(file->name, selected))
            dump_msymbols(file, *dump.stream);
    filtered_fprintf(*dump.stream, "\n\n");
    dump.finish();
}

void maintenance_print_objfiles(std::string_view, bool)
{
    cancel_command_repeat();
    for (objfile* file : objfiles_of_all_spaces())
        dump_objfile(file);
}

void maintenance_info_symtabs(std::string_view args, bool)
{
    name_filter filter(args);
    for (const objfile* file : objfiles_of_all_spaces()) {
        bool any = false;
        for (const symtab* table : file->all_symtabs()) {
            check_quit();
            if (!filter.accepts(table->filename))
                continue;
            if (!std::exchange(any, true))
                print_objfile_heading(file);
            describe_symtab(table);
        }
        if (any)
            filtered_printf("}\n");
    }
}

void print_objfile_statistics()
{
    for (objfile* file : objfiles_of_all_spaces()) {
        filtered_printf("Statistics for '%s':\n", file->name);
        print_count_unless_zero("Number of \"stab\" symbols read", file->stats.stabs);
        print_count_unless_zero("Number of \"minimal\" symbols read", file->stats.minimal_symbols);
        print_count_unless_zero("Number of \"partial\" symbols read", file->stats.partial_symbols);
        print_count_unless_zero("Number of \"full\" symbols read", file->stats.full_symbols);
        print_count_unless_zero("Number of \"types\" defined", file->stats.types);
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->statistics(file);
        print_symtab_counts(file);
        print_count_unless_zero("Space used by a.out string tables", file->stats.string_table_bytes);
        filtered_printf("  Total memory used for objfile obstack: %d\n", file->objfile_obstack.memory_used());
        filtered_printf("  Total memory used for psymbol cache: %d\n", file->psymbol_cache.memory_used());
        filtered_printf("  Total memory used for macro cache: %d\n", file->macro_cache.memory_used());
        filtered_printf("  Total memory used for file name cache: %d\n", file->filename_cache.memory_used());
    }
}

void print_symbol_bcache_statistics()
{
    for (const objfile* file : objfiles_of_all_spaces()) {
        filtered_printf("Byte cache statistics for '%s':\n", file->name);
        file->psymbol_cache.print_statistics("partial symbol cache");
        file->macro_cache.print_statistics("preprocessor macro cache");
        file->filename_cache.print_statistics("file name cache");
    }
}

} // namespace kiv
