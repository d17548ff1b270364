// Lays out what the architecture's instruction printer says of a range of memory.
#include "symtab/disassembly.h"

#include "arch/kivarch.h"
#include "disassembler/disassembler.h"
#include "expr/print_commands.h"
#include "frame/function_lookup.h"
#include "ruk/architecture.h"
#include "symtab/objfile.h"
#include "symtab/source_listing.h"
#include "target/memory.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/memory.h"
#include "value/print_address.h"

#include <algorithm>

namespace kiv {

namespace {

void describe_architecture(disasm_info& info, kivarch* arch)
{
    info.architecture = kivarch_ruk_arch_info(arch)->arch;
    info.machine = kivarch_ruk_arch_info(arch)->mach;
    info.endian = kivarch_byte_order(arch);
    info.code_endian = kivarch_byte_order_for_code(arch);
    ppc_init_dialect(info);
}

class target_disassembler final : public disasm_info {
public:
    target_disassembler(kivarch* arch, ui_file& stream) : arch_(arch), stream_(stream)
    {
        describe_architecture(*this, arch);
    }

    void print(std::string_view text) override { filtered_fputs(text, stream_); }

    // An instruction that would run past the end of the address space is not read from its start. The refusal is a
    // status rather than an error, so that a short instruction in the last bytes can still be tried.
    int read_memory(ruk_vma address, std::span<byte> bytes) override
    {
        if (ulongest{address} + bytes.size() > address_space_end) {
            refused_length_ = bytes.size();
            return past_end_of_memory;
        }
        return target_read_memory(address, bytes);
    }

    void memory_error(int error, ruk_vma address) override
    {
        if (error == past_end_of_memory)
            check_within_address_space(address, refused_length_);
        kiv::memory_error(error, address);
    }

    void print_address(ruk_vma address) override { kiv::print_address(arch_, address, stream_); }

private:
    static constexpr int past_end_of_memory = -1; // a status that no target transfer gives

    std::size_t refused_length_ = 0;
    kivarch* arch_;
    ui_file& stream_;
};

struct silent_disassembler final : disasm_info {
    void print(std::string_view) override {}
};

// Emits instruction records until its allowance, if it has one, is used up.
class instruction_lister {
public:
    instruction_lister(kivarch* arch, ui_out& out, unsigned flags, int limit)
        : arch_(arch), out_(out), flags_(flags), remaining_(limit), printer_(arch, text_)
    {}

    bool is_exhausted() const { return remaining_ == 0; }

    void disassemble_instructions(core_addr low, ulongest high)
    {
        // In 64 bits, so that the top of memory is an end too.
        for (ulongest pc = low; pc < high && !is_exhausted(); remaining_ -= remaining_ > 0) {
            check_quit();
            pc += emit_instruction(static_cast<core_addr>(pc));
            out_.text("\n");
        }
    }

private:
    int emit_instruction(core_addr pc)
    {
        ui_out_tuple instruction(out_);
        emit_address(pc);
        text_.rewind();
        int length = kivarch_print_insn(arch_, pc, printer_);
        if (flags_ & DISASM_RAW_BYTES)
            emit_raw_bytes(pc, length);
        out_.field_stream("inst", text_);
        return length;
    }

    void emit_address(core_addr pc)
    {
        out_.text(pc_marker_prefix(pc));
        out_.field_address(arch_, "address", pc);
        if (std::optional<symbolic_address> where = address_to_symbolic_parts(arch_, pc, false)) {
            out_.text(" <");
            if (!(flags_ & DISASM_NO_FUNC_NAME))
                out_.field_string("func-name", where->name);
            out_.text("+");
            out_.field_int("offset", static_cast<int>(where->offset));
            out_.text(">");
        }
        out_.text(":\t");
    }

    void emit_raw_bytes(core_addr pc, int length)
    {
        std::vector<byte> bytes(length);
        read_memory(pc, bytes);
        std::string digits;
        for (byte b : bytes)
            string_appendf(digits, "%s%02x", digits.empty() ? "" : " ", b);
        out_.field_string("opcodes", digits);
        out_.text("\t");
    }

    kivarch* arch_;
    ui_out& out_;
    unsigned flags_;
    int remaining_; // negative for no limit
    mem_file text_;
    target_disassembler printer_;
};

struct mixed_line_entry {
    int line;
    core_addr start;
    ulongest end;
};

// The file in which the function at the address was written, which need not be its unit's main file.
symtab* source_of_code(core_addr pc)
{
    const symbol* function = find_pc_function(pc);
    return function && !function->symtab->linetable.empty() ? function->symtab : find_pc_symtab(pc);
}

// The pieces of [low, high) that belong to each line, in the order of the source.
std::vector<mixed_line_entry> split_by_line(const symtab* table, core_addr low, ulongest high)
{
    linetable lines = table->linetable;
    auto entry = std::ranges::lower_bound(lines, low, {}, &linetable_entry::pc);
    if (entry != lines.begin() && (entry == lines.end() || entry->pc > low))
        --entry;

    std::vector<mixed_line_entry> pieces;
    for (; entry != lines.end() && entry->pc < high; ++entry) {
        bool is_last = entry + 1 == lines.end();
        if (entry->line == 0 || (!is_last && entry[1].line == entry->line && entry[1].pc == entry->pc))
            continue;
        core_addr end = is_last ? find_pc_line(entry->pc, false).end : entry[1].pc;
        pieces.push_back({entry->line, std::max(entry->pc, low), std::min(ulongest{end}, high)});
    }
    std::ranges::stable_sort(pieces, {}, &mixed_line_entry::line);
    return pieces;
}

// `pieces` may be empty, for a line without code.
void emit_source_line(ui_out& out, instruction_lister& lister, symtab* table, int line,
                      std::span<const mixed_line_entry> pieces)
{
    ui_out_tuple source_and_code(out, "src_and_asm_line");
    print_source_lines(table, line, clamp_line(longest{line} + 1));
    ui_out_list code(out, "line_asm_insn");
    for (const mixed_line_entry& piece : pieces)
        lister.disassemble_instructions(piece.start, piece.end);
}

void emit_mixed(ui_out& out, instruction_lister& lister, symtab* table, std::span<const mixed_line_entry> pieces)
{
    for (int line = pieces.front().line; !lister.is_exhausted(); ++line) {
        check_quit();
        auto later = std::ranges::upper_bound(pieces, line, {}, &mixed_line_entry::line);
        emit_source_line(out, lister, table, line, {pieces.begin(), later});
        if (later != pieces.begin())
            out.text("\n");
        pieces = {later, pieces.end()};
        if (pieces.empty())
            break;
    }
}

} // namespace

void disassemble_address_range(kivarch* arch, ui_out& out, unsigned flags, int limit, core_addr low, ulongest high)
{
    symtab* table = flags & DISASM_WITH_SOURCE ? source_of_code(low) : nullptr;
    std::vector<mixed_line_entry> pieces = table ? split_by_line(table, low, high) : std::vector<mixed_line_entry>();

    instruction_lister lister(arch, out, flags, limit);
    {
        ui_out_list all(out, "asm_insns");
        if (pieces.empty())
            lister.disassemble_instructions(low, high);
        else
            emit_mixed(out, lister, table, pieces);
    }
    std_out_stream->flush();
}

printed_instruction print_one_instruction(kivarch* arch, core_addr address, ui_file& stream)
{
    target_disassembler printer(arch, stream);
    return {.length = kivarch_print_insn(arch, address, printer)};
}

int instruction_length(kivarch* arch, core_addr address)
{
    null_file silence;
    return print_one_instruction(arch, address, silence).length;
}

int buffered_instruction_length(kivarch* arch, std::span<const byte> bytes, core_addr address)
{
    silent_disassembler printer;
    describe_architecture(printer, arch);
    printer.buffer = bytes;
    printer.buffer_address = address;
    return kivarch_print_insn(arch, address, printer);
}

} // namespace kiv
