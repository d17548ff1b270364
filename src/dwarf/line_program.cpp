// The state machine that turns a line-number program into rows of addresses and lines.
#include "dwarf/line_program.h"

#include "arch/defaults.h"
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "dwarf/diagnostics.h"
#include "dwarf/expansion.h"
#include "dwarf/per_objfile.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/byte_order.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kiv {
namespace {

// How one step of a line-number program ended.
enum class step_outcome { proceed, end_of_sequence, mangled };

// Runs the extended opcode at IN, whose operands must fill the length that it gives; SET_ADDRESS reads the operand of
// DW_LNE_set_address.
template <typename SetAddress>
step_outcome run_extended_opcode(byte_cursor& in, line_program_header& header, SetAddress set_address)
{
    const std::uint64_t length = in.uleb128();
    const std::size_t start = in.offset();
    const unsigned opcode = in.u8();
    switch (opcode) {
    case DW_LNE_end_sequence: break;
    case DW_LNE_set_address: set_address(); break;
    case DW_LNE_define_file: add_line_file_entry(header, in.string(), in); break;
    case DW_LNE_set_discriminator: in.skip(length - 1); break;
    default: return step_outcome::mangled;
    }
    if (!in.ok() || in.offset() - start != length)
        return step_outcome::mangled;
    return opcode == DW_LNE_end_sequence ? step_outcome::end_of_sequence : step_outcome::proceed;
}

// Both machines below, the full one and the one that only notes which files have rows, complain of the same faults
// in the same words.

void complain_of_mangling()
{
    complaint("mangled .debug_line section");
}

// Calls RUN_SEQUENCE while the program goes on and can be decoded; most opcodes divide by the line range.
template <typename RunSequence>
void run_sequences(const line_program_header& header, const byte_cursor& in, RunSequence run_sequence)
{
    if (header.line_range == 0 && !in.at_end())
        return complain_of_mangling();
    while (!in.at_end() && run_sequence()) {
    }
}

// Complains of a sequence whose last step gave LAST, unless that ended it as it should; false when the rest of the
// program cannot be decoded.
bool finish_sequence(step_outcome last)
{
    if (last == step_outcome::mangled) {
        complain_of_mangling();
        return false;
    }
    if (last == step_outcome::proceed)
        complaint(".debug_line section has line program sequence without an end");
    return true;
}

// The operand of DW_LNE_set_address, without the text offset; an address in code that the linker left out is
// complained of.
struct sequence_address {
    core_addr address = 0;
    bool discarded = false;
};

sequence_address read_sequence_address(byte_cursor& in, const dwarf_loaded_unit& unit)
{
    const std::size_t operand_offset = in.offset();
    // Most addresses take four bytes.
    const core_addr address =
        unit.header.address_size == 4 ? core_addr{in.u32()} : read_address(in, unit.header, unit.module());
    const bool discarded = unit.dwarf.was_discarded(address);
    if (discarded)
        complaint(".debug_line address at offset 0x%lx is 0 [in module %s]", operand_offset, unit.module());
    return {.address = address, .discarded = discarded};
}

bool check_line_file(const line_program_header& header, std::uint64_t file)
{
    if (header.has_file(file))
        return true;
    complaint(".debug_line section has line data without a file");
    return false;
}

void skip_operands(byte_cursor& in, const line_program_header& header, unsigned standard_opcode)
{
    for (unsigned operands = header.standard_opcode_operands(standard_opcode); operands > 0; --operands)
        in.uleb128();
}

// Passes rows to the symtab builder, which keeps one table for each file. Whenever the rows move on to another file,
// the run in the old one is closed with line 0.
class row_recorder {
public:
    row_recorder(const line_program_header& header, symtab_builder& builder, kivarch* arch, std::string_view comp_dir)
        : header_(header), builder_(builder), arch_(arch), comp_dir_(comp_dir),
          // Most architectures keep every bit of an address, and a unit has a row for every few instructions. The
          // architecture is still asked where its debugging would show each question.
          strips_address_bits_(!arch || kivarch_debug >= 2 || arch->components.addr_bits_remove != address_identity)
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

    // Ends the rows of a sequence with line 0 at ADDRESS; a DISCARDED sequence recorded none, and leaves no end.
    void end_sequence(core_addr address, bool discarded)
    {
        if (!discarded) {
            if (open_run_ != builder_.current_subfile)
                close_run(address);
            record(builder_.current_subfile, 0, address);
        }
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
        builder_.record_line(file, line, strips_address_bits_ ? kivarch_addr_bits_remove(arch_, address) : address);
    }

    const line_program_header& header_;
    symtab_builder& builder_;
    kivarch* arch_;
    std::string_view comp_dir_;
    std::vector<subfile*> subfiles_; // by file entry, as far as they have been started
    subfile* open_run_ = nullptr;    // the file of the last row of this sequence
    bool strips_address_bits_;
};

class line_machine {
public:
    line_machine(line_program_header& header, const dwarf_loaded_unit& unit, row_recorder& recorder)
        : header_(header), unit_(unit), recorder_(recorder), in_(header.program)
    {
        fill_special_steps();
    }

    void run()
    {
        run_sequences(header_, in_, [this] { return run_sequence(); });
    }

private:
    using outcome = step_outcome;

    struct registers {
        core_addr address = 0;
        std::uint64_t file = 1;
        std::uint32_t line = 1;
        std::uint64_t op_index = 0;
        bool is_stmt = false;
        bool discarded = false; // the sequence describes code that the linker left out
    };

    // What a special opcode adds to the address and the line, where an instruction is one operation.
    struct special_step {
        core_addr address = 0;
        std::uint32_t line = 0;
    };

    void fill_special_steps()
    {
        single_operation_ = header_.maximum_operations == 1 && header_.line_range != 0;
        if (!single_operation_)
            return;
        fill_common_steps();
        for (unsigned opcode = header_.opcode_base; opcode < specials_.size(); ++opcode) {
            const unsigned adjusted = opcode - header_.opcode_base;
            specials_[opcode] = {.address = static_cast<core_addr>(std::uint64_t{adjusted / header_.line_range} *
                                                                   header_.minimum_instruction_length),
                                 .line = static_cast<std::uint32_t>(header_.line_base) + adjusted % header_.line_range};
        }
    }

    // False when the rest of the program cannot be decoded.
    bool run_sequence()
    {
        now_ = {.is_stmt = header_.default_is_stmt};
        file_noted_ = false;
        if (!header_.files.empty())
            recorder_.select_file(1);

        outcome last = outcome::proceed;
        while (last == outcome::proceed && !in_.at_end()) {
            if (single_operation_)
                run_common_steps();
            if (!in_.at_end())
                last = step();
        }
        if (!finish_sequence(last))
            return false;
        // Code that the linker left out has no address, so nothing of its sequence, not even the end, is kept.
        if (note_file_used())
            recorder_.end_sequence(now_.address, now_.discarded);
        return true;
    }

    // What run_common_steps does at each opcode.
    enum class common_step : std::uint8_t {
        stop,
        special,
        copy,
        advance_pc,
        advance_line,
        skip_operand,
        negate_stmt,
        const_add_pc,
        nothing
    };

    void fill_common_steps()
    {
        common_steps_.fill(common_step::special);
        for (unsigned opcode = 0; opcode < std::min(header_.opcode_base, 256u); ++opcode)
            common_steps_[opcode] = common_step_of(opcode);
    }

    common_step common_step_of(unsigned opcode) const
    {
        switch (opcode) {
        case DW_LNS_copy: return common_step::copy;
        case DW_LNS_advance_pc: return common_step::advance_pc;
        case DW_LNS_advance_line: return common_step::advance_line;
        case DW_LNS_set_column: return common_step::skip_operand;
        case DW_LNS_negate_stmt: return common_step::negate_stmt;
        case DW_LNS_set_basic_block: return common_step::nothing;
        case DW_LNS_const_add_pc: return common_step::const_add_pc;
        case DW_LNS_extended_op:
        case DW_LNS_set_file:
        case DW_LNS_fixed_advance_pc: return common_step::stop;
        default: return header_.standard_opcode_operands(opcode) == 0 ? common_step::nothing : common_step::stop;
        }
    }

    // Where an instruction is one operation, runs the opcodes that make most of a program, reading their operands
    // in place, as `step` would run them, up to one that `step` must take: a change of file, an extended opcode, a
    // rarer one, or an operand that is longer than two bytes or runs off the end.
    void run_common_steps()
    {
        const std::span<const byte> rest = in_.rest();
        const byte* next = rest.data();
        const byte* const end = next + rest.size();
        // The LEB128 operand after the opcode at `next`: its bits and the bytes that it takes, or none.
        std::uint64_t operand = 0;
        unsigned operand_size = 0;
        const auto read_operand = [&] {
            if (end - next >= 2 && next[1] < 0x80) {
                operand = next[1];
                operand_size = 1;
            } else if (end - next >= 3 && next[2] < 0x80) {
                operand = (next[1] & 0x7fu) | std::uint64_t{next[2]} << 7;
                operand_size = 2;
            } else {
                operand_size = 0;
            }
            return operand_size != 0;
        };
        while (next != end) {
            const unsigned opcode = *next;
            switch (common_steps_[opcode]) {
            case common_step::special: {
                const special_step& special = specials_[opcode];
                now_.address += special.address;
                now_.line += special.line;
                emit_row();
                break;
            }
            case common_step::copy: emit_row(); break;
            case common_step::advance_pc:
                if (!read_operand())
                    goto stopped;
                now_.address += static_cast<core_addr>(operand * header_.minimum_instruction_length);
                next += operand_size;
                break;
            case common_step::advance_line:
                if (!read_operand())
                    goto stopped;
                now_.line += static_cast<std::uint32_t>(sign_extend(operand, 7 * operand_size));
                next += operand_size;
                break;
            case common_step::skip_operand:
                if (!read_operand())
                    goto stopped;
                next += operand_size;
                break;
            case common_step::negate_stmt: now_.is_stmt = !now_.is_stmt; break;
            case common_step::const_add_pc:
                now_.address += static_cast<core_addr>(std::uint64_t{(255 - header_.opcode_base) / header_.line_range} *
                                                       header_.minimum_instruction_length);
                break;
            case common_step::nothing: break;
            case common_step::stop: goto stopped;
            }
            ++next;
        }
    stopped:
        in_.skip(static_cast<std::size_t>(next - rest.data()));
    }

    outcome step()
    {
        const unsigned opcode = in_.u8();
        if (opcode >= header_.opcode_base && single_operation_) {
            const special_step& special = specials_[opcode];
            now_.address += special.address;
            now_.line += special.line;
            emit_row(); // the operation index stays 0
        } else if (opcode >= header_.opcode_base) {
            run_special(opcode - header_.opcode_base);
        } else if (opcode == DW_LNS_extended_op) {
            return run_extended();
        } else {
            run_standard(opcode);
        }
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
            file_noted_ = false;
            if (check_file())
                recorder_.select_file(now_.file);
            break;
        case DW_LNS_set_column: in_.uleb128(); break;
        case DW_LNS_negate_stmt: now_.is_stmt = !now_.is_stmt; break;
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc: advance((255 - header_.opcode_base) / header_.line_range); break;
        case DW_LNS_fixed_advance_pc:
            now_.address += in_.u16();
            now_.op_index = 0;
            break;
        default: skip_operands(in_, header_, opcode);
        }
    }

    outcome run_extended()
    {
        return run_extended_opcode(in_, header_, [this] { set_address(); });
    }

    void set_address()
    {
        const sequence_address start = read_sequence_address(in_, unit_);
        if (start.discarded)
            now_.discarded = true;
        now_.address = start.address + unit_.dwarf.text_offset();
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

    bool check_file() const { return check_line_file(header_, now_.file); }

    bool note_file_used()
    {
        if (file_noted_)
            return true;
        if (!check_file())
            return false;
        header_.files[now_.file - 1].included = true;
        file_noted_ = true;
        return true;
    }

    // A row of line 0 marks code that belongs to no line, and is kept as such.
    void emit_row()
    {
        if (note_file_used() && now_.is_stmt && !now_.discarded)
            recorder_.add_row(static_cast<int>(now_.line), now_.address);
    }

    line_program_header& header_;
    const dwarf_loaded_unit& unit_;
    row_recorder& recorder_;
    byte_cursor in_;
    registers now_;
    bool file_noted_ = false; // the current file is known to exist, and has been noted as used
    bool single_operation_ = false;
    std::array<special_step, 256> specials_{}; // by opcode
    std::array<common_step, 256> common_steps_{};
};

// How the opcodes that change nothing once the current file is noted are passed over: the number of LEB128 operands,
// `fixed_pair` for the one with a two-byte operand, `changes_file` for the change of file, or `stops` for those that
// the full step must take. The special opcodes have none.
constexpr std::uint8_t stops = 0xff;
constexpr std::uint8_t fixed_pair = 0xfe;
constexpr std::uint8_t changes_file = 0xfd;

std::uint8_t operands_of_standard(const line_program_header& header, unsigned opcode)
{
    switch (opcode) {
    case DW_LNS_extended_op: return stops;
    case DW_LNS_set_file: return changes_file;
    case DW_LNS_copy:
    case DW_LNS_negate_stmt:
    case DW_LNS_set_basic_block:
    case DW_LNS_const_add_pc: return 0;
    case DW_LNS_advance_pc:
    case DW_LNS_advance_line:
    case DW_LNS_set_column: return 1;
    case DW_LNS_fixed_advance_pc: return fixed_pair;
    default: {
        const std::uint8_t count = header.standard_opcode_operands(opcode);
        return count < changes_file ? count : stops;
    }
    }
}

std::array<std::uint8_t, 256> operand_table(const line_program_header& header)
{
    std::array<std::uint8_t, 256> operands{};
    for (unsigned opcode = 0; opcode < std::min(header.opcode_base, 256u); ++opcode)
        operands[opcode] = operands_of_standard(header, opcode);
    return operands;
}

// Runs the program at load for the files that it defines and for all that the full machine complains of. It notes
// which files have rows only to pass quickly over rows in files already noted: of the machine's registers only the
// file, and the operation index of a machine that packs several operations into an instruction, decide that;
// addresses are not computed and operands are passed over.
class file_use_scanner {
public:
    file_use_scanner(line_program_header& header, const dwarf_loaded_unit& unit)
        : header_(header), unit_(unit), in_(header.program), operands_(operand_table(header))
    {}

    void run()
    {
        run_sequences(header_, in_, [this] { return run_sequence(); });
    }

private:
    using outcome = step_outcome;

    bool run_sequence()
    {
        file_ = 1;
        op_index_ = 0;
        noted_ = file_is_noted();

        outcome last = outcome::proceed;
        while (last == outcome::proceed && !in_.at_end()) {
            if (noted_ && header_.maximum_operations == 1)
                pass_over_unneeded();
            if (!in_.at_end())
                last = step();
        }
        if (!finish_sequence(last))
            return false;
        note_row();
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

    // With one operation to an instruction every special opcode makes a row.
    void run_special(unsigned adjusted_opcode)
    {
        if (header_.maximum_operations == 1)
            return note_row();
        advance(adjusted_opcode / header_.line_range);
        if (op_index_ == 0)
            note_row();
        else
            check_file();
    }

    // While every row would be in a file already noted, and no operation index is kept, only a change of file and the
    // extended opcodes matter. An operand that runs off the end is left to the full step, which fails on it.
    void pass_over_unneeded()
    {
        const std::span<const byte> rest = in_.rest();
        const byte* next = rest.data();
        const byte* const end = next + rest.size();
        while (next != end) {
            const std::uint8_t operands = operands_[*next];
            if (operands == 0) { // most are special opcodes, or have one operand of one byte
                ++next;
                continue;
            }
            if (operands == 1 && end - next >= 2 && next[1] < 0x80) {
                next += 2;
                continue;
            }
            if (operands == stops)
                break;
            if (operands == changes_file) {
                if (end - next < 2 || next[1] >= 0x80 || !is_noted(next[1]))
                    break;
                file_ = next[1];
                next += 2;
                continue;
            }
            const byte* after = next + 1;
            if (operands == fixed_pair) {
                if (end - after < 2)
                    break;
                after += 2;
            } else if (!pass_over_leb128s(after, end, operands)) {
                break;
            }
            next = after;
        }
        in_.skip(static_cast<std::size_t>(next - rest.data()));
    }

    static bool pass_over_leb128s(const byte*& next, const byte* end, unsigned count)
    {
        for (; count > 0; --count) {
            while (next != end && *next >= 0x80)
                ++next;
            if (next == end)
                return false;
            ++next;
        }
        return true;
    }

    void run_standard(unsigned opcode)
    {
        switch (opcode) {
        case DW_LNS_copy: note_row(); break;
        case DW_LNS_advance_pc: advance(in_.uleb128()); break;
        case DW_LNS_advance_line: in_.sleb128(); break;
        case DW_LNS_set_file:
            file_ = in_.uleb128();
            check_file();
            noted_ = file_is_noted();
            break;
        case DW_LNS_set_column: in_.uleb128(); break;
        case DW_LNS_negate_stmt: break;
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc: advance((255 - header_.opcode_base) / header_.line_range); break;
        case DW_LNS_fixed_advance_pc:
            in_.u16();
            op_index_ = 0;
            break;
        default: skip_operands(in_, header_, opcode);
        }
    }

    outcome run_extended()
    {
        return run_extended_opcode(in_, header_, [this] { set_address(); });
    }

    // The address matters only to the complaint about code that the linker left out.
    void set_address()
    {
        read_sequence_address(in_, unit_);
        op_index_ = 0;
    }

    void advance(std::uint64_t operations)
    {
        if (header_.maximum_operations != 1)
            op_index_ = (op_index_ + operations) % header_.maximum_operations;
    }

    bool check_file() const { return check_line_file(header_, file_); }

    // A file that is noted stays valid: entries are only ever added to the table.
    bool file_is_noted() const { return is_noted(file_); }
    bool is_noted(std::uint64_t file) const { return header_.has_file(file) && header_.files[file - 1].included; }

    void note_row()
    {
        if (noted_ || !check_file())
            return;
        header_.files[file_ - 1].included = true;
        noted_ = true;
    }

    line_program_header& header_;
    const dwarf_loaded_unit& unit_;
    byte_cursor in_;
    std::uint64_t file_ = 1;
    std::uint64_t op_index_ = 0;
    bool noted_ = false; // the current file is marked as having rows
    const std::array<std::uint8_t, 256> operands_;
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
    line_machine(header, unit, recorder).run();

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

namespace {

void join_file_name_into(std::string& out, std::string_view directory, std::string_view name)
{
    if (directory.empty() || is_absolute_path(name))
        out.assign(name);
    else
        out.assign(directory).append("/").append(name);
}

// Whether join_file_name(directory, name) would spell `whole`.
bool joins_to(std::string_view directory, std::string_view name, std::string_view whole)
{
    if (directory.empty() || is_absolute_path(name))
        return file_name_equal(name, whole);
    return whole.size() == directory.size() + 1 + name.size() &&
           file_name_equal(whole.substr(0, directory.size()), directory) && whole[directory.size()] == '/' &&
           file_name_equal(whole.substr(directory.size() + 1), name);
}

// The opcodes are passed over as the machine decodes them, but where a fault would stop the machine this goes on.
class file_definition_finder {
public:
    explicit file_definition_finder(const line_program_header& header)
        : header_(header), operands_(operand_table(header)), kinds_(fill_kinds())
    {}

    bool run()
    {
        const std::span<const byte> program = header_.program.rest();
        const byte* next = program.data();
        const byte* const end = next + program.size();
        const std::uint8_t* const kinds = kinds_.get();
        while (next != end) {
            // Most opcodes are a few bytes long, and what the first two are tells how long.
            for (const byte* const last = end - std::min<std::ptrdiff_t>(end - next, 2); next < last;) {
                const std::uint8_t kind = kinds[load_u16(next, byte_order::little)];
                if (kind < operand_goes_on) {
                    next += kind;
                } else if (kind == operand_goes_on) {
                    if (next[2] >= 0x80)
                        break;
                    next += 3;
                } else if (kind == short_extended) { // whose opcode the machine reads whatever the length is
                    if (next[2] == DW_LNE_define_file)
                        return true;
                    next += std::min<std::ptrdiff_t>(end - next, 2 + std::max<int>(next[1], 1));
                } else {
                    break;
                }
            }
            if (next != end && step(next, end))
                return true;
        }
        return false;
    }

private:
    // By the first two bytes of an opcode, the second in the high byte: its length where they tell it,
    // `operand_goes_on` for one LEB128 operand that takes a second byte, `short_extended` for an extended opcode
    // whose length takes a byte, else `other`. Only whether the second byte ends a LEB128 number matters.
    static constexpr std::uint8_t operand_goes_on = 0x80;
    static constexpr std::uint8_t short_extended = 0x81;
    static constexpr std::uint8_t other = 0xff;

    std::unique_ptr<std::uint8_t[]> fill_kinds() const
    {
        std::array<std::uint8_t, 256> ending, going_on; // by opcode, as the second byte ends a number or not
        ending.fill(other);
        going_on.fill(other);
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            switch (operands_[opcode]) {
            case 0: ending[opcode] = going_on[opcode] = 1; break;
            case 1:
            case changes_file:
                ending[opcode] = 2;
                going_on[opcode] = operand_goes_on;
                break;
            case fixed_pair: ending[opcode] = going_on[opcode] = 3; break;
            case stops:
                if (opcode == DW_LNS_extended_op)
                    ending[opcode] = short_extended;
                break;
            }
        }
        auto kinds = std::make_unique_for_overwrite<std::uint8_t[]>(256 * 256);
        for (unsigned second = 0; second < 256; ++second)
            std::ranges::copy(second < 0x80 ? ending : going_on, kinds.get() + second * 256);
        return kinds;
    }

    // One opcode, from NEXT; true when it defines a file.
    bool step(const byte*& next, const byte* end) const
    {
        byte_cursor in({next, end}, header_.program.order());
        const unsigned opcode = in.u8();
        const std::uint8_t count = operands_[opcode];
        if (count == stops && opcode == DW_LNS_extended_op) {
            const std::uint64_t length = in.uleb128();
            if (in.u8() == DW_LNE_define_file) // which the machine reads whatever length is given
                return true;
            in.skip(length > 0 ? length - 1 : 0);
        } else if (count == fixed_pair) {
            in.skip(2);
        } else {
            const unsigned operand_count = count == changes_file ? 1
                                           : count == stops      ? header_.standard_opcode_operands(opcode)
                                                                 : count;
            for (unsigned left = operand_count; left > 0; --left)
                in.uleb128();
        }
        next = in.position();
        return false;
    }

    const line_program_header& header_;
    const std::array<std::uint8_t, 256> operands_;
    const std::unique_ptr<std::uint8_t[]> kinds_;
};

// At load the program is run only for the files that it defines and for its complaints. Where nobody will hear of
// those, and it defines no file, it is passed over: so are nearly all. An address of an odd size is refused as the
// program is run, so such a unit's is always run.
bool program_needs_running(const line_program_header& header, const dwarf_loaded_unit& unit)
{
    return !complaints_go_unheard() || unit.header.address_size != 4 || may_define_line_files(header);
}

// A file that a unit includes is read with the unit, on which its partial symtab depends.
constexpr psymtab_reading included_file_reading{.expand = dwarf2_psymtab_to_symtab};

} // namespace

bool may_define_line_files(const line_program_header& header)
{
    return file_definition_finder(header).run();
}

void make_include_psymtabs(line_program_header& header, const dwarf_loaded_unit& unit, partial_symtab* pst)
{
    if (program_needs_running(header, unit))
        file_use_scanner(header, unit).run();

    const std::string_view comp_dir = text_or_empty(pst->dirname);
    const std::string own_name = join_file_name(comp_dir, pst->filename);
    const std::span<partial_symtab*> dependencies = unit.dwarf.pool().copy_array(std::span(&pst, 1));
    // Every file of the table, as when the unit is read: a file without rows may still declare functions, and a
    // location that names it must be found before the unit is read as after. Tables list many files, so the names
    // are joined in one buffer, and the unit's own file is told without joining them again.
    std::string name;
    // Where no file of the table is the unit's own and one alone has its base name, the unit's file is that one, as its
    // reading finds (the main file spelt another way in the table, "./x.cpp" for "x.cpp"): the unit goes by that name.
    constexpr std::size_t none = -1;
    std::size_t own_alias = none, aliases = 0;
    bool own_listed = false;
    for (std::size_t i = 0; i < header.files.size() && !own_listed; ++i) {
        const line_file_entry& file = header.files[i];
        join_file_name_into(name, header.directory_of(file), file.name);
        own_listed = joins_to(comp_dir, name, own_name);
        if (!own_listed && file_name_equal(file_base_name(name), file_base_name(pst->filename)) && aliases++ == 0)
            own_alias = i;
    }
    if (own_listed || aliases != 1)
        own_alias = none;
    for (std::size_t i = 0; i < header.files.size(); ++i) {
        const line_file_entry& file = header.files[i];
        join_file_name_into(name, header.directory_of(file), file.name);
        if (i == own_alias) {
            pst->filename = unit.file()->filename_cache.intern_string(name);
            continue;
        }
        if (joins_to(comp_dir, name, own_name))
            continue;
        partial_symtab* included = allocate_psymtab(name, unit.file());
        included->reading = &included_file_reading;
        included->dirname = pst->dirname;
        included->dependencies = dependencies;
    }
}

} // namespace kiv
