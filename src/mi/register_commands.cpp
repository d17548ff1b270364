// The commands on registers, which a front end names by number.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "mi/commands.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/print_settings.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

int register_count(kivarch* arch)
{
    return kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
}

// The numbering has gaps.
enum class unnamed { allowed, refused };

bool is_register(kivarch* arch, int number, unnamed gaps)
{
    return number >= 0 && number < register_count(arch) &&
           (gaps == unnamed::allowed || !kivarch_register_name(arch, number).empty());
}

int parse_register_number(kivarch* arch, std::string_view text, unnamed gaps)
{
    const int number = leading_integer(text);
    if (!is_register(arch, number, gaps))
        throw_formatted_error("bad register number");
    return number;
}

// Those listed, or else all.
std::vector<int> chosen_registers(kivarch* arch, std::span<const std::string> listed, unnamed gaps)
{
    std::vector<int> numbers;
    for (const std::string& text : listed)
        numbers.push_back(parse_register_number(arch, text, gaps));
    for (int number = 0; listed.empty() && number < register_count(arch); ++number)
        if (is_register(arch, number, gaps))
            numbers.push_back(number);
    return numbers;
}

bool register_changed(int number, regcache* before, regcache* now)
{
    if (!before || get_regcache_arch(before) != get_regcache_arch(now))
        return true;
    register_buffer old_bytes{}, new_bytes{};
    const register_status old_status = regcache_cooked_read(before, number, old_bytes);
    return old_status != regcache_cooked_read(now, number, new_bytes) ||
           (old_status == REG_VALID && old_bytes != new_bytes);
}

std::string raw_register_text(value* contents, byte_order order)
{
    std::vector<byte> bytes(value_contents(contents).begin(), value_contents(contents).end());
    if (order == byte_order::little)
        std::ranges::reverse(bytes);
    std::string text = "0x";
    for (byte each : bytes)
        string_appendf(text, "%02x", each);
    return text;
}

std::string register_text(frame_record* frame, int number, char format)
{
    value* contents = get_frame_register_value(frame, number);
    if (value_lazy(contents))
        value_fetch_lazy(contents);
    if (value_optimized_out(contents))
        throw_formatted_error("Optimized out");
    if (format == 'r')
        return raw_register_text(contents, kivarch_byte_order(get_frame_arch(frame)));

    value_print_settings settings = get_formatted_print_options(format == 'N' ? '\0' : format);
    settings.deref_refs = true;
    mem_file text;
    val_print_value(contents, text, 0, settings, current_language);
    return text.take();
}

} // namespace

void mi_cmd_data_list_register_names(const mi_parsed_command& command)
{
    kivarch* arch = get_current_arch();
    ui_out_list names(*current_uiout, "register-names");
    for (int number : chosen_registers(arch, command.argv, unnamed::allowed))
        current_uiout->field_string({}, kivarch_register_name(arch, number));
}

void mi_cmd_data_list_changed_registers(const mi_parsed_command& command)
{
    // The next call compares with these registers even if this one fails on a bad number.
    static regcache_ptr last_seen;
    const regcache_ptr before = std::exchange(last_seen, frame_save_registers(get_selected_frame()));
    regcache* now = last_seen.get();

    ui_out_list changed(*current_uiout, "changed-registers");
    for (int number : chosen_registers(get_regcache_arch(now), command.argv, unnamed::refused))
        if (register_changed(number, before.get(), now))
            current_uiout->field_int({}, number);
}

void mi_cmd_data_list_register_values(const mi_parsed_command& command)
{
    if (command.argv.empty())
        throw_formatted_error(
            "-data-list-register-values: Usage: -data-list-register-values <format> [<regnum1>...<regnumN>]");
    ui_out& out = *current_uiout;
    kivarch* arch = get_frame_arch(get_selected_frame());
    ui_out_list values(out, "register-values");
    for (int number : chosen_registers(arch, std::span(command.argv).subspan(1), unnamed::refused)) {
        ui_out_tuple entry(out);
        out.field_int("number", number);
        out.field_string("value", register_text(get_selected_frame(), number, char_at(command.argv[0])));
    }
}

void mi_cmd_data_write_register_values(const mi_parsed_command& command)
{
    const std::vector<std::string>& words = command.argv;
    if (words.empty())
        throw_formatted_error("-data-write-register-values: Usage: -data-write-register-values <format> "
                              "[<regnum1> <value1>...<regnumN> <valueN>]");
    if (!target_has_registers())
        throw_formatted_error("-data-write-register-values: No registers.");
    if (words.size() == 1)
        throw_formatted_error("-data-write-register-values: No regs and values specified.");
    if (words.size() % 2 == 0)
        throw_formatted_error("-data-write-register-values: Regs and vals are not in pairs.");

    scoped_restore_current_thread keep_selected_frame;
    for (std::size_t i = 1; i < words.size(); i += 2) {
        const int number = parse_register_number(get_regcache_arch(get_current_regcache()), words[i], unnamed::refused);
        const longest contents = parse_and_eval_long(words[i + 1]);
        regcache_cooked_write_signed(get_current_regcache(), number, contents);
        reinit_frame_cache();
    }
}

} // namespace kiv
