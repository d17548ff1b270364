// The commands that evaluate an expression, and read, write and disassemble memory.
#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/evaluate.h"
#include "frame/function_lookup.h"
#include "lang/language.h"
#include "mi/commands.h"
#include "symtab/disassembly.h"
#include "symtab/lookup.h"
#include "symtab/source_position.h"
#include "target/memory.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {
namespace {

longest offset_option(const mi_arguments& given)
{
    return leading_integer(given.find("o").value_or("0"));
}

// An offset moves the start within the address space, never round from one end of it to the other.
wide_integer offset_start(std::string_view address, longest offset)
{
    return wide_integer{parse_and_eval_address(address)} + offset;
}

bool is_address(wide_integer start)
{
    return start >= 0 && start < wide_integer{address_space_end};
}

// How much of `length` bytes from `start`, an address, lies below the end of memory: a read stops there rather than
// go on at address 0.
longest length_within_memory(core_addr start, longest length)
{
    return static_cast<longest>(std::min<ulongest>(length, address_space_end - start));
}

// A write that would run past the end of memory writes none of it, rather than its last bytes at address 0.
bool runs_past_memory(core_addr start, std::size_t length)
{
    return ulongest{start} + length > address_space_end;
}

// The table of "-data-read-memory": rows of words.
class memory_table {
public:
    memory_table(wide_integer address, std::span<const std::string> words)
        : format_(char_at(words[0])), word_size_(leading_integer(words[1])), rows_(leading_integer(words[2])),
          columns_(leading_integer(words[3])), substitute_(words.size() > 4 ? char_at(words[4]) : '\0')
    {
        // A word is a number: neither a string nor the natural format says how to write one.
        if (format_ == '\0' || format_ == 's')
            throw_formatted_error("Undefined output format \"%s\".", words[0].substr(0, 1));
        if (rows_ < 1)
            throw_formatted_error("-data-read-memory: invalid number of rows.");
        if (columns_ < 1)
            throw_formatted_error("-data-read-memory: invalid number of columns.");
        if (word_size_ < 1 || __builtin_mul_overflow(word_size_, columns_, &row_size_) ||
            __builtin_mul_overflow(row_size_, rows_, &total_) || !is_address(address))
            throw_formatted_error("Unable to read memory.");
        address_ = static_cast<core_addr>(address);
        if (!read())
            throw_formatted_error("Unable to read memory.");
    }

    void print(ui_out& out) const
    {
        out.field_address(arch_, "addr", address_);
        out.field_int("nr-bytes", static_cast<int>(bytes_.size()));
        out.field_int("total-bytes", total_);
        // The rows and pages on either side stop at the ends of memory rather than wrap round: after a table that
        // reaches the end of memory comes that end, 0x100000000, and before one near its start comes address 0.
        const ulongest address = address_;
        out.field_string("next-row", format_target_end_padded(arch_, std::min(address + row_size_, address_space_end)));
        out.field_address(arch_, "prev-row", address - std::min<ulongest>(address, row_size_));
        out.field_string("next-page", format_target_end_padded(arch_, std::min(address + total_, address_space_end)));
        out.field_address(arch_, "prev-page", address - std::min<ulongest>(address, total_));
        ui_out_list memory(out, "memory");
        for (int start = 0; start < total_; start += row_size_)
            print_row(out, start);
    }

private:
    // Piece by piece, so that a huge request costs only what can be read, and never past the end of memory: the
    // words beyond it are not available.
    bool read()
    {
        constexpr int piece_size = 0x10000;
        const longest readable = length_within_memory(address_, total_);
        for (longest wanted = 0, got = 0; got == wanted && std::ssize(bytes_) < readable;) {
            const std::size_t held = bytes_.size();
            wanted = std::min<longest>(piece_size, readable - std::ssize(bytes_));
            bytes_.resize(held + wanted);
            got = target_read(top_target(), TARGET_OBJECT_MEMORY, {}, std::span(bytes_).subspan(held),
                              static_cast<core_addr>(address_ + held));
            bytes_.resize(held + std::max<longest>(got, 0));
        }
        return !bytes_.empty();
    }

    void print_row(ui_out& out, int start) const
    {
        ui_out_tuple row(out);
        // A row that starts past the end of memory is told by where it would be, not by where it would wrap to.
        out.field_string("addr", format_target_end_padded(arch_, ulongest{address_} + start));
        {
            ui_out_list data(out, "data");
            for (int column = 0; column < columns_; ++column)
                out.field_string({}, word_text(start + column * word_size_));
        }
        if (substitute_)
            out.field_string("ascii", ascii_text(start));
    }

    // A size that no integer has is shown by its first byte.
    std::string word_text(int start) const
    {
        check_quit();
        if (start + word_size_ > std::ssize(bytes_))
            return "N/A";
        const auto& types = arch_builtin_types(arch_);
        const auto [word_type, size_letter] = word_size_ == 2   ? std::pair(types.builtin_int16, 'h')
                                              : word_size_ == 4 ? std::pair(types.builtin_int32, 'w')
                                              : word_size_ == 8 ? std::pair(types.builtin_int64, 'g')
                                                                : std::pair(types.builtin_int8, 'b');
        mem_file text;
        print_scalar_formatted(std::span(bytes_).subspan(start, word_type->length), word_type,
                               get_formatted_print_options(format_), size_letter, text);
        return text.take();
    }

    std::string ascii_text(int start) const
    {
        std::string text;
        for (int i = start; i < start + row_size_; ++i)
            text += i >= std::ssize(bytes_) ? 'X' : is_print(bytes_[i]) ? static_cast<char>(bytes_[i]) : substitute_;
        return text;
    }

    kivarch* arch_ = get_current_arch();
    core_addr address_ = 0;
    char format_;
    int word_size_, rows_, columns_;
    char substitute_; // for a byte that cannot be printed; zero if no text is wanted
    int row_size_ = 0, total_ = 0;
    std::vector<byte> bytes_;
};

// A last lone digit is ignored. Nothing if a pair is not hexadecimal.
std::optional<std::vector<byte>> parse_hex_bytes(std::string_view text)
{
    std::vector<byte> bytes;
    for (; text.size() >= 2; text.remove_prefix(2)) {
        if (!is_hex_digit(text[0]) || !is_hex_digit(text[1]))
            return std::nullopt;
        bytes.push_back(static_cast<byte>(digit_value(text[0]) * 16 + digit_value(text[1])));
    }
    return bytes;
}

function_extent function_at_line(std::string_view file, int line)
{
    symtab* source = lookup_symtab(file);
    if (!source)
        throw_formatted_error("-data-disassemble: Invalid filename.");
    const std::optional<core_addr> pc = find_line_pc(source, line);
    if (!pc)
        throw_formatted_error("-data-disassemble: Invalid line number");
    if (const std::optional<function_extent> function = find_pc_partial_function(*pc))
        return *function;
    throw_formatted_error("-data-disassemble: No function contains specified address");
}

} // namespace

void mi_cmd_data_evaluate_expression(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-data-evaluate-expression: Usage: -data-evaluate-expression expression");
    value_print_settings settings = get_user_print_options();
    settings.deref_refs = false;
    mem_file text;
    val_print_value(parse_and_eval(command.argv[0]), text, 0, settings, current_language);
    current_uiout->field_stream("value", text);
}

void mi_cmd_data_read_memory(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"o:"});
    if (given.operands.size() != 5 && given.operands.size() != 6)
        throw_formatted_error("-data-read-memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR].");
    memory_table(offset_start(given.operands[0], offset_option(given)), given.operands.subspan(1))
        .print(*current_uiout);
}

void mi_cmd_data_read_memory_bytes(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"o:"});
    if (given.operands.size() != 2)
        throw_formatted_error("Usage: [ -o OFFSET ] ADDR LENGTH.");
    // Only the part of the range that lies in memory can be read: none of it lies round the other end.
    const wide_integer start = offset_start(given.operands[0], offset_option(given));
    const wide_integer first = std::max<wide_integer>(start, 0);
    const wide_integer end =
        std::min<wide_integer>(start + std::max(leading_integer(given.operands[1]), 0), address_space_end);
    const auto blocks =
        first < end ? read_memory_robust(top_target(), static_cast<ulongest>(first), static_cast<longest>(end - first))
                    : std::vector<memory_read_result>{};
    if (blocks.empty())
        throw_formatted_error("Unable to read memory.");

    ui_out& out = *current_uiout;
    kivarch* arch = get_current_arch();
    ui_out_list memory(out, "memory");
    for (const memory_read_result& block : blocks) {
        ui_out_tuple entry(out);
        out.field_address(arch, "begin", static_cast<core_addr>(block.begin));
        out.field_address(arch, "offset", static_cast<core_addr>(block.begin - start));
        out.field_string("end", format_target_end_padded(arch, block.end));
        std::string contents;
        for (byte each : block.data)
            string_appendf(contents, "%02x", each);
        out.field_string("contents", contents);
    }
}

void mi_cmd_data_write_memory(const mi_parsed_command& command)
{
    constexpr int largest_word_size = 0x10000;
    const mi_arguments given = mi_getopt_long(command, {"o:"});
    const int word_size = given.operands.size() == 4 ? leading_integer(given.operands[2]) : 0;
    if (word_size < 1 || word_size > largest_word_size)
        throw_formatted_error("-data-write-memory: Usage: [-o COLUMN_OFFSET] ADDR FORMAT WORD-SIZE VALUE.");

    const wide_integer address = offset_start(given.operands[0], offset_option(given) * longest{word_size});
    std::vector<byte> word(word_size);
    store_signed_integer(word, kivarch_byte_order(get_current_arch()), parse_and_eval_long(given.operands[3]));
    // A word that would run past the end of memory cannot be written there, and none of it is written at its start.
    if (!is_address(address))
        throw_formatted_error("Value out of range.");
    if (runs_past_memory(static_cast<core_addr>(address), word.size()))
        memory_error(target_io_error, static_cast<core_addr>(address));
    write_memory_with_notification(static_cast<core_addr>(address), word);
}

void mi_cmd_data_write_memory_bytes(const mi_parsed_command& command)
{
    const auto bytes = command.argv.size() == 2 ? parse_hex_bytes(command.argv[1]) : std::nullopt;
    if (!bytes)
        throw_formatted_error("Usage: ADDR DATA.");
    const core_addr start = parse_and_eval_address(command.argv[0]);
    if (runs_past_memory(start, bytes->size()) || target_write_memory(start, *bytes) != 0)
        throw_formatted_error("Could not write memory");
}

void mi_cmd_data_disassemble(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"f:", "l:", "n:", "s:", "e:"});
    const bool by_line = given.has("f") && given.has("l") && !given.has("s") && !given.has("e");
    const bool by_address = given.has("s") && given.has("e") && !given.has("f") && !given.has("l") && !given.has("n");
    if (!by_line && !by_address)
        throw_formatted_error("-data-disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | "
                              "[-s startaddr -e endaddr]) [--] mode.");
    if (given.operands.size() != 1)
        throw_formatted_error("-data-disassemble: Usage: [-f filename -l linenum [-n howmany]] "
                              "[-s startaddr -e endaddr] [--] mode.");
    const int mode = leading_integer(given.operands[0]);
    if (mode < 0 || mode > 3)
        throw_formatted_error("-data-disassemble: Mode argument must be 0, 1, 2, or 3.");

    core_addr low;
    ulongest high;
    if (by_line) {
        const function_extent function = function_at_line(*given.find("f"), leading_integer(*given.find("l")));
        low = function.start;
        high = function.end;
    } else {
        low = parse_and_eval_address(*given.find("s"));
        high = parse_and_eval_end(*given.find("e"));
    }
    const unsigned flags = (mode & 1 ? DISASM_WITH_SOURCE : 0u) | (mode & 2 ? DISASM_RAW_BYTES : 0u);
    disassemble_address_range(get_current_arch(), *current_uiout, flags,
                              leading_integer(given.find("n").value_or("-1")), low, high);
}

} // namespace kiv
