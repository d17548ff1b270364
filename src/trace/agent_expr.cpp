// The bytecode buffer: the opcode table, the emitters, the listing and the requirements analysis.
#include "trace/agent_expr.h"

#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "ui/output.h"

#include <algorithm>
#include <array>

namespace kiv {

bool collecting_for_trace = false;
int string_collect_limit = 0;

namespace {

constexpr std::array<agent_opcode_row, 0x35> opcode_rows = [] {
    std::array<agent_opcode_row, 0x35> rows{};
#define KIV_AGENT_OP(name, code, operands, data_size, consumed, produced)                                              \
    rows[code] = {#name, operands, data_size, consumed, produced};
#include "trace/agent_opcodes.def"
#undef KIV_AGENT_OP
    return rows;
}();

constexpr agent_opcode_row no_opcode{};

void append_big_endian(agent_expr& x, ulongest value, int n)
{
    for (int shift = (n - 1) * 8; shift >= 0; shift -= 8)
        x.bytes.push_back(static_cast<byte>(value >> shift));
}

void emit_with_byte(agent_expr& x, agent_opcode op, int operand, int limit, const char* bug)
{
    if (operand < 0 || operand > limit)
        throw_formatted_error("KIV bug: ax-general (%s)", bug);
    x.bytes.push_back(op);
    x.bytes.push_back(static_cast<byte>(operand));
}

[[noreturn]] void pseudo_register_refused(kivarch* arch, int regnum)
{
    throw_formatted_error("'%s' is a pseudo-register; KIV cannot yet trace its contents.",
                          register_name_or_number(arch, regnum).c_str());
}

bool is_pseudo_register(const agent_expr& x, int regnum)
{
    return x.architecture && regnum >= kivarch_num_regs(x.architecture);
}

// ---- The analysis

class requirements_walk {
public:
    explicit requirements_walk(agent_expr& x)
        : x_(x), is_target_(x.length()), is_boundary_(x.length()), heights_(x.length())
    {}

    void run()
    {
        x_.flaw = ax_flaw::none;
        x_.max_height = x_.min_height = x_.max_data_size = 0;
        int offset = 0;
        while (offset < x_.length()) {
            const std::optional<int> next = step(offset);
            if (!next)
                return;
            offset = *next;
        }
        for (int i = 0; i < x_.length(); ++i)
            if (is_target_[i] && !is_boundary_[i]) {
                x_.flaw = ax_flaw::bad_jump;
                return;
            }
        x_.final_height = height_;
    }

private:
    // The offset of the next instruction; none after a flaw.
    std::optional<int> step(int offset)
    {
        const byte code = x_.bytes[offset];
        const agent_opcode_row& row = agent_opcode_info(code);
        if (!row.name)
            return fail(ax_flaw::bad_instruction);
        const int operands = operand_bytes(offset, row);
        if (operands < 0 || offset + 1 + operands > x_.length())
            return fail(ax_flaw::incomplete_instruction);
        if (is_target_[offset] && heights_[offset] != height_)
            return fail(ax_flaw::height_mismatch);
        is_boundary_[offset] = true;
        heights_[offset] = height_;

        height_ -= row.consumed;
        x_.min_height = std::min(x_.min_height, height_);
        height_ += row.produced;
        x_.max_height = std::max(x_.max_height, height_);
        x_.max_data_size = std::max(x_.max_data_size, row.data_size);

        if (code == aop_goto || code == aop_if_goto) {
            const int target = static_cast<int>(read_const(x_, offset + 1, 2));
            if (target >= x_.length())
                return fail(ax_flaw::bad_jump);
            if ((is_boundary_[target] || is_target_[target]) && heights_[target] != height_)
                return fail(ax_flaw::height_mismatch);
            is_target_[target] = true;
            heights_[target] = height_;
        }
        if (code == aop_goto && offset + 3 < x_.length()) {
            if (!is_target_[offset + 3])
                return fail(ax_flaw::hole);
            height_ = heights_[offset + 3];
        }
        if (code == aop_reg)
            agent_expr_mark_register(x_, static_cast<int>(read_const(x_, offset + 1, 2)));
        return offset + 1 + operands;
    }

    // "printf" is followed by its count byte and a counted string, which are no instructions; -1 when they run off.
    int operand_bytes(int offset, const agent_opcode_row& row) const
    {
        if (x_.bytes[offset] != aop_printf)
            return row.operand_bytes;
        if (offset + 4 > x_.length())
            return -1;
        return 3 + static_cast<int>(read_const(x_, offset + 2, 2));
    }

    std::nullopt_t fail(ax_flaw flaw)
    {
        x_.flaw = flaw;
        return std::nullopt;
    }

    agent_expr& x_;
    std::vector<bool> is_target_;
    std::vector<bool> is_boundary_;
    std::vector<int> heights_;
    int height_ = 0;
};

} // namespace

const agent_opcode_row& agent_opcode_info(byte code)
{
    return code < opcode_rows.size() ? opcode_rows[code] : no_opcode;
}

void ax_simple(agent_expr& x, agent_opcode op)
{
    x.bytes.push_back(op);
}

void ax_raw_byte(agent_expr& x, byte datum)
{
    x.bytes.push_back(datum);
}

void ax_pick(agent_expr& x, int depth)
{
    emit_with_byte(x, aop_pick, depth, 255, "ax_pick): stack depth out of range");
}

void ax_ext(agent_expr& x, int bits)
{
    emit_with_byte(x, aop_ext, bits, 255, "generic_ext): bit count out of range");
}

void ax_zero_extend(agent_expr& x, int bits)
{
    emit_with_byte(x, aop_zero_ext, bits, 255, "generic_ext): bit count out of range");
}

void ax_trace_quick(agent_expr& x, int size)
{
    emit_with_byte(x, aop_trace_quick, size, 255, "ax_trace_quick): size out of range for trace_quick");
}

int ax_jump(agent_expr& x, agent_opcode op)
{
    x.bytes.push_back(op);
    x.bytes.push_back(0xff);
    x.bytes.push_back(0xff);
    return x.length() - 2;
}

void ax_label(agent_expr& x, int patch, int target)
{
    if (target < 0 || target >= 0xffff)
        throw_formatted_error("KIV bug: ax-general (ax_label): label target out of range");
    KIV_ASSERT(patch >= 0 && patch + 2 <= x.length());
    x.bytes[patch] = static_cast<byte>(target >> 8);
    x.bytes[patch + 1] = static_cast<byte>(target);
}

void ax_const_l(agent_expr& x, longest value)
{
    for (const auto& [op, bits] : {std::pair{aop_const8, 8}, {aop_const16, 16}, {aop_const32, 32}}) {
        const longest limit = longest{1} << (bits - 1);
        if (value >= -limit && value < limit) {
            x.bytes.push_back(op);
            append_big_endian(x, static_cast<ulongest>(value), bits / 8);
            if (value < 0)
                ax_ext(x, bits);
            return;
        }
    }
    x.bytes.push_back(aop_const64);
    append_big_endian(x, static_cast<ulongest>(value), 8);
}

void ax_const_d(agent_expr&, double)
{
    throw_formatted_error("KIV bug: ax-general (ax_const_d): floating point not supported yet");
}

void ax_reg(agent_expr& x, int regnum)
{
    if (is_pseudo_register(x, regnum)) {
        kivarch* arch = x.architecture;
        if (!kivarch_ax_pseudo_register_push_stack_p(arch))
            pseudo_register_refused(arch, regnum);
        if (kivarch_ax_pseudo_register_push_stack(arch, &x, regnum) != 0)
            throw_formatted_error("Trace '%s' failed.", register_name_or_number(arch, regnum).c_str());
        return;
    }
    if (regnum < 0 || regnum > 0xffff)
        throw_formatted_error("KIV bug: ax-general (ax_reg): register number out of range");
    x.bytes.push_back(aop_reg);
    append_big_endian(x, static_cast<ulongest>(regnum), 2);
}

void ax_tsv(agent_expr& x, agent_opcode op, int number)
{
    if (number < 0 || number > 0xffff)
        KIV_INTERNAL_ERROR("ax-general (ax_tsv): variable number is %d, out of range", number);
    x.bytes.push_back(op);
    append_big_endian(x, static_cast<ulongest>(number), 2);
}

void ax_string(agent_expr& x, std::string_view text)
{
    if (text.size() > ax_string_max_length)
        KIV_INTERNAL_ERROR("ax-general (ax_string): string length is %d, out of allowed range", text.size());
    append_big_endian(x, text.size() + 1, 2);
    x.bytes.insert(x.bytes.end(), text.begin(), text.end());
    x.bytes.push_back(0);
}

ulongest read_const(const agent_expr& x, int offset, int n)
{
    if (offset < 0 || offset + n > x.length())
        throw_formatted_error("KIV bug: ax-general (read_const): incomplete constant");
    ulongest value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | x.bytes[offset + i];
    return value;
}

void agent_expr_mark_register(agent_expr& x, int regnum)
{
    if (is_pseudo_register(x, regnum)) {
        kivarch* arch = x.architecture;
        if (!kivarch_ax_pseudo_register_collect_p(arch))
            pseudo_register_refused(arch, regnum);
        if (kivarch_ax_pseudo_register_collect(arch, &x, regnum) != 0)
            throw_formatted_error("Trace '%s' failed.", register_name_or_number(arch, regnum).c_str());
        return;
    }
    KIV_ASSERT(regnum >= 0);
    const std::size_t index = static_cast<std::size_t>(regnum) / 8;
    if (index >= x.reg_mask.size())
        x.reg_mask.resize(index + 1);
    x.reg_mask[index] |= static_cast<byte>(1 << (regnum % 8));
}

void agent_expr_print(ui_file& stream, const agent_expr& x)
{
    filtered_fprintf(stream, "Scope: %s\n", address_hex_string(x.scope));
    filtered_fputs("Reg mask:", stream);
    for (const byte part : x.reg_mask)
        filtered_fprintf(stream, " %02x", part);
    filtered_fputs("\n", stream);

    for (int offset = 0; offset < x.length();) {
        const byte code = x.bytes[offset];
        const agent_opcode_row& row = agent_opcode_info(code);
        if (!row.name) {
            filtered_fprintf(stream, "%3d  <bad opcode %02x>\n", offset, code);
            ++offset;
            continue;
        }
        if (offset + 1 + row.operand_bytes > x.length()) {
            filtered_fprintf(stream, "%3d  <incomplete opcode %s>\n", offset, row.name);
            return;
        }
        filtered_fprintf(stream, "%3d  %s", offset, row.name);
        if (row.operand_bytes > 0)
            filtered_fprintf(stream, " %d", static_cast<longest>(read_const(x, offset + 1, row.operand_bytes)));
        int next = offset + 1 + row.operand_bytes;
        if (code == aop_printf) {
            if (offset + 4 > x.length()) {
                filtered_fputs("\n", stream);
                return;
            }
            const int count = x.bytes[offset + 1];
            const int length = static_cast<int>(read_const(x, offset + 2, 2));
            const int available = std::clamp(x.length() - (offset + 4), 0, length);
            std::string_view format(reinterpret_cast<const char*>(x.bytes.data()) + offset + 4, available);
            format = format.substr(0, format.find('\0'));
            filtered_fprintf(stream, " \"%s\", %d args", format, count);
            next += 3 + length;
        }
        filtered_fputs("\n", stream);
        offset = next;
    }
}

void agent_expr_analyse(agent_expr& x)
{
    requirements_walk(x).run();
}

} // namespace kiv
