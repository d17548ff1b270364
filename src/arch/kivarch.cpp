// Making, verifying and dumping architecture vectors.

#include "arch/kivarch.h"

#include "arch/defaults.h"
#include "arch/register_groups.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame_values.h"
#include "ruk/architecture.h"
#include "run/register_commands.h"
#include "target/memory_breakpoints.h"
#include "ui/output.h"
#include "utility/float_format.h"
#include "value/target_float.h"

namespace kiv {

int kivarch_debug = 0;

namespace {

kivarch_components initial_components()
{
    kivarch_components components{};
#define KIV_FIXED(name, type)
#define KIV_VALUE(name, type, initial) components.name = initial;
#define KIV_CHECKED_VALUE(name, type, unset) components.name = unset;
#define KIV_OPTIONAL_VALUE(name, type)
#define KIV_METHOD(name, initial, signature) components.name = initial;
#define KIV_OPTIONAL_METHOD(name, signature)
#include "arch/components.def"
    return components;
}

void fill_dependent_defaults(kivarch_components& components)
{
    auto fill = [](auto& component, auto fallback) {
        if (!component)
            component = fallback;
    };
    fill(components.half_format, &ieee_half_formats);
    fill(components.float_format, &ieee_single_formats);
    fill(components.double_format, &ieee_double_formats);
    fill(components.long_double_format, &ieee_double_formats);
    fill(components.addr_bit, components.ptr_bit);
    fill(components.dwarf2_addr_size, components.ptr_bit / 8);
    if (components.char_signed == -1)
        components.char_signed = 1;
}

std::string list_invalid_components(const kivarch_components& components)
{
    bool displaced_stepping = components.displaced_step_copy_insn;
    const std::pair<const char*, bool> requirements[] = {
        {"byte-order", components.byte_order != byte_order::unknown},
        {"ruk_arch_info", components.ruk_arch_info},
        {"num_regs", components.num_regs != -1},
        {"register_name", components.register_name},
        {"skip_prologue", components.skip_prologue},
        {"inner_than", components.inner_than},
        {"breakpoint_from_pc", components.breakpoint_from_pc},
        {"print_insn", components.print_insn},
        {"displaced_step_free_closure", displaced_stepping == (components.displaced_step_free_closure != nullptr)},
        {"displaced_step_location", displaced_stepping == (components.displaced_step_location != nullptr)},
    };
    std::string list;
    for (const auto& [name, is_met] : requirements)
        if (!is_met)
            string_appendf(list, "\n\t%s", name);
    return list;
}

// A component's type decides how it is shown.
template <typename T>
std::string dump_text(T component)
{
    if constexpr (std::is_same_v<T, core_addr>)
        return hex_string_32(component);
    else if constexpr (!std::is_pointer_v<T>)
        return signed_decimal_string(static_cast<longest>(component));
    else if constexpr (std::is_same_v<T, const char*>)
        return component ? component : "(null)";
    else if constexpr (std::is_same_v<T, const floatformat_pair*>)
        return component ? component->big->name : "(null)";
    else if constexpr (std::is_same_v<T, const ruk_arch_info*>)
        return component->printable_name;
    else if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
        return "<" + host_address_string(reinterpret_cast<const void*>(component)) + ">";
    else
        return host_address_string(component);
}

template <typename T>
void dump_component(ui_file& stream, const char* name, T component)
{
    unfiltered_fprintf(stream, "kivarch_dump: %s = %s\n", name, dump_text(component));
}

template <typename T>
void dump_optional_component(ui_file& stream, const char* name, T component)
{
    unfiltered_fprintf(stream, "kivarch_dump: kivarch_%s_p() = %d\n", name, component != T{});
    dump_component(stream, name, component);
}

} // namespace

void kivarch_detail::audit_read(const kivarch* arch, const char* name, bool is_set, const char* unset_text)
{
    std::string getter = string_printf("kivarch_%s", name);
    if (!arch || !is_set) {
        std::string condition = arch ? string_printf("kivarch->%s != %s", name, unset_text) : "kivarch != NULL";
        KIV_INTERNAL_ERROR("%s: Assertion `%s' failed.", getter, condition);
    }
    log_printf("%s called\n", getter);
}

kivarch* startup_kivarch()
{
    static kivarch* const startup = [] {
        kivarch* arch = kivarch_alloc({&ruk_unknown_arch, byte_order::big, byte_order::big}, nullptr).release();
        kivarch_components& components = arch->components;
        components.osabi = kiv_osabi::none;
        components.addr_bit = 32;
        components.dwarf2_addr_size = 4;
        components.char_signed = 1;
        components.num_regs = 0;
        components.fp0_regnum = 0;
        components.call_dummy_location = call_dummy_place::none;
        components.value_from_register = nullptr;
        components.skip_trampoline_code = nullptr;
        components.elf_make_msymbol_special = nullptr;
        components.coff_make_msymbol_special = nullptr;
        arch->initialized_p = true;
        return arch;
    }();
    return startup;
}

std::unique_ptr<kivarch> kivarch_alloc(const kivarch_key& key, std::unique_ptr<kivarch_family_data> tdep)
{
    auto arch = std::make_unique<kivarch>();
    arch->tdep = std::move(tdep);

    kivarch_components& components = arch->components = initial_components();
    components.ruk_arch_info = key.ruk_arch_info;
    components.byte_order = key.byte_order;
    components.byte_order_for_code = key.byte_order_for_code;
    components.osabi = key.osabi;
    components.target_desc = key.target_desc;
    components.bits_big_endian = key.byte_order == byte_order::big;
    return arch;
}

void verify_kivarch(kivarch* arch)
{
    fill_dependent_defaults(arch->components);
    if (std::string invalid = list_invalid_components(arch->components); !invalid.empty())
        KIV_INTERNAL_ERROR("verify_kivarch: the following are invalid ...%s", invalid);
    arch->initialized_p = true;
}

void kivarch_dump(kivarch* arch, ui_file& stream)
{
    dump_component(stream, "KIV_NM_FILE", "<not-defined>");
#define KIV_FIXED(name, type) dump_component(stream, #name, arch->components.name);
#define KIV_VALUE(name, type, initial) dump_component(stream, #name, arch->components.name);
#define KIV_CHECKED_VALUE(name, type, unset) dump_component(stream, #name, arch->components.name);
#define KIV_OPTIONAL_VALUE(name, type) dump_optional_component(stream, #name, arch->components.name);
#define KIV_METHOD(name, initial, signature) dump_component(stream, #name, arch->components.name);
#define KIV_OPTIONAL_METHOD(name, signature) dump_optional_component(stream, #name, arch->components.name);
#include "arch/components.def"
    if (arch->dump_tdep)
        arch->dump_tdep(arch, stream);
}

kivarch_family_data* kivarch_tdep(kivarch* arch)
{
    if (kivarch_debug >= 2)
        log_printf("kivarch_tdep called\n");
    return arch->tdep.get();
}

} // namespace kiv
