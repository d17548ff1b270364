// The state machine that turns a line-number program into rows of addresses and lines.
#include "dwarf/line_program.h"

#include "arch/kivarch.h"
#include "dwarf/diagnostics.h"
#include "dwarf/per_objfile.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/file_name.h"
#include "utility/text.h"

namespace kiv {
namespace {

// Passes rows to the symtab builder, which keeps one table for each file. Whenever the rows move on to another file,
// the run in the old one is closed with line 0.
class row_recorder {
public:
    row_recorder(const line_program_header& header, symtab_builder& builder, kivarch* arch, std::string_view comp_dir)
        : header_(header), builder_(builder), arch_(arch), comp_dir_(comp_dir)
    {}

    subfile* select_file(std::size_t number)
    {
        subfiles_.resize(header_.files.size());
        subfile*& file = subfiles_[number - 1];
        if (!file)
            file = start_line_subfile(builder_, header_, header_.files[number - 1], comp_dir_);
        return builder_.current_subfile = file;
    }

    void add_row(int line, core_addr address)
    {
        if (open_run_ != builder_.current_subfile)
            close_run(address);
        open_run_ = builder_.current_subfile;
        record(open_run_, line, address);
    }

    void end_sequence(core_addr address)
    {
        if (open_run_ != builder_.current_subfile)
            close_run(address);
        record(builder_.current_subfile, 0, address);
        open_run_ = nullptr;
    }

private:
    void close_run(core_addr address)
    {
        if (open_run_)
            record(open_run_, 0, address);
    }

    void record(subfile* file, int line, core_addr address)
    {
        builder_.record_line(file, line, kivarch_addr_bits_remove(arch_, address));
    }

    const line_program_header& header_;
    symtab_builder& builder_;
    kivarch* arch_;
    std::string_view comp_dir_;
    std::vector<subfile*> subfiles_; // by file entry, as far as they have been started
    subfile* open_run_ = nullptr;    // the file of the last row of this sequence
};

class line_machine {
public:
    // Without a recorder the machine only notes which files have rows.
    line_machine(line_program_header& header, const dwarf_loaded_unit& unit, row_recorder* recorder)
        : header_(header), unit_(unit), recorder_(recorder), in_(header.program)
    {}

    void run()
    {
        if (header_.line_range == 0 && !in_.at_end()) // most opcodes divide by it
            return complain_of_mangling();
        while (!in_.at_end() && run_sequence()) {
        }
    }

private:
    enum class outcome { proceed, end_of_sequence, mangled };

    struct registers {
        core_addr address = 0;
        std::uint64_t file = 1;
        std::uint32_t line = 1;
        std::uint64_t op_index = 0;
        bool is_stmt = false;
        bool discarded = false; // the sequence describes code that the linker left out
    };

    static void complain_of_mangling() { complaint("mangled .debug_line section"); }

    // False when the rest of the program cannot be decoded.
    bool run_sequence()
    {
        now_ = {.is_stmt = header_.default_is_stmt};
        if (recorder_ && !header_.files.empty())
            recorder_->select_file(1);

        outcome last = outcome::proceed;
        while (last == outcome::proceed && !in_.at_end())
            last = step();
        if (last == outcome::mangled) {
            complain_of_mangling();
            return false;
        }
        if (last == outcome::proceed)
            complaint(".debug_line section has line program sequence without an end");

        if (note_file_used() && recorder_)
            recorder_->end_sequence(now_.address);
        return true;
    }

    outcome step()
    {
        const unsigned opcode = in_.u8();
        if (opcode >= header_.opcode_base)
            run_special(opcode - header_.opcode_base);
        else if (opcode == DW_LNS_extended_op)
            return run_extended();
        else
            run_standard(opcode);
        return outcome::proceed;
    }

    void run_special(unsigned adjusted_opcode)
    {
        advance(adjusted_opcode / header_.line_range);
        now_.line += static_cast<std::uint32_t>(header_.line_base) + adjusted_opcode % header_.line_range;
        if (now_.op_index == 0)
            emit_row();
        else
            check_file();
    }

    void run_standard(unsigned opcode)
    {
        switch (opcode) {
        case DW_LNS_copy: emit_row(); break;
        case DW_LNS_advance_pc: advance(in_.uleb128()); break;
        case DW_LNS_advance_line: now_.line += static_cast<std::uint32_t>(in_.sleb128()); break;
        case DW_LNS_set_file:
            now_.file = in_.uleb128();
            if (check_file() && recorder_)
                recorder_->select_file(now_.file);
            break;
        case DW_LNS_set_column: in_.uleb128(); break;
        case DW_LNS_negate_stmt: now_.is_stmt = !now_.is_stmt; break;
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc: advance((255 - header_.opcode_base) / header_.line_range); break;
        case DW_LNS_fixed_advance_pc:
            now_.address += in_.u16();
            now_.op_index = 0;
            break;
        default:
            for (unsigned operands = header_.standard_opcode_lengths[opcode - 1]; operands > 0; --operands)
                in_.uleb128();
        }
    }

    outcome run_extended()
    {
        const std::uint64_t length = in_.uleb128();
        const std::size_t start = in_.offset();
        const unsigned opcode = in_.u8();
        switch (opcode) {
        case DW_LNE_end_sequence: break;
        case DW_LNE_set_address: set_address(); break;
        case DW_LNE_define_file: add_line_file_entry(header_, in_.string(), in_); break;
        case DW_LNE_set_discriminator: in_.skip(length - 1); break;
        default: return outcome::mangled;
        }
        if (!in_.ok() || in_.offset() - start != length)
            return outcome::mangled;
        return opcode == DW_LNE_end_sequence ? outcome::end_of_sequence : outcome::proceed;
    }

    void set_address()
    {
        const std::size_t operand_offset = in_.offset();
        const core_addr address = read_address(in_, unit_.header, unit_.module());
        if (unit_.dwarf.was_discarded(address)) {
            complaint(".debug_line address at offset 0x%lx is 0 [in module %s]", operand_offset, unit_.module());
            now_.discarded = true;
        }
        now_.address = address + unit_.dwarf.text_offset();
        now_.op_index = 0;
    }

    void advance(std::uint64_t operations)
    {
        std::uint64_t instructions = operations;
        if (header_.maximum_operations != 1) {
            instructions = (now_.op_index + operations) / header_.maximum_operations;
            now_.op_index = (now_.op_index + operations) % header_.maximum_operations;
        }
        now_.address += static_cast<core_addr>(instructions * header_.minimum_instruction_length);
    }

    bool check_file() const
    {
        if (header_.has_file(now_.file))
            return true;
        complaint(".debug_line section has line data without a file");
        return false;
    }

    bool note_file_used()
    {
        if (!check_file())
            return false;
        header_.files[now_.file - 1].included = true;
        return true;
    }

    // A row of line 0 marks code that belongs to no line, and is kept as such.
    void emit_row()
    {
        if (note_file_used() && recorder_ && now_.is_stmt && !now_.discarded)
            recorder_->add_row(static_cast<int>(now_.line), now_.address);
    }

    line_program_header& header_;
    const dwarf_loaded_unit& unit_;
    row_recorder* recorder_;
    byte_cursor in_;
    registers now_;
};

} // namespace

subfile* start_line_subfile(symtab_builder& builder, const line_program_header& header, const line_file_entry& file,
                            std::string_view comp_dir)
{
    return builder.start_subfile(join_file_name(header.directory_of(file), file.name), comp_dir);
}

void decode_line_program(line_program_header& header, const dwarf_loaded_unit& unit, symtab_builder& builder,
                         std::string_view comp_dir)
{
    const subfile* const primary = builder.current_subfile;
    row_recorder recorder(header, builder, objfile_arch(unit.file()), comp_dir);
    line_machine(header, unit, &recorder).run();

    // A file without rows may still declare symbols, and they need its symtab.
    for (std::size_t number = 1; number <= header.files.size(); ++number) {
        subfile* file = recorder.select_file(number);
        if (file == primary)
            continue;
        if (!file->symtab)
            file->symtab = allocate_symtab(file->name, unit.file());
        header.files[number - 1].symtab = file->symtab;
    }
}

void make_include_psymtabs(line_program_header& header, const dwarf_loaded_unit& unit, partial_symtab* pst)
{
    line_machine(header, unit, nullptr).run();

    const std::string_view comp_dir = text_or_empty(pst->dirname);
    const std::string own_name = join_file_name(comp_dir, pst->filename);
    const std::span<partial_symtab*> dependencies = unit.dwarf.pool().copy_array(std::span(&pst, 1));
    for (const line_file_entry& file : header.files) {
        if (!file.included)
            continue;
        const std::string name = join_file_name(header.directory_of(file), file.name);
        if (file_name_equal(join_file_name(comp_dir, name), own_name))
            continue;
        partial_symtab* included = allocate_psymtab(name, unit.file());
        included->dirname = pst->dirname;
        included->dependencies = dependencies;
        included->expand_function = pst->expand_function;
    }
}

} // namespace kiv
