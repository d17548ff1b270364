#include "arch/osabi.h"

#include "arch/selection.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr const char* osabi_names[] = {
    "none",         "SVR4",         "Zelk/Quarn",  "Solaris",    "OSF/1", "Zelk/Linux", "FreeBSD a.out", "FreeBSD ELF",
    "NetBSD a.out", "NetBSD ELF",   "OpenBSD ELF", "Windows CE", "DJGPP", "Irix",       "Interix",       "HP/UX ELF",
    "HP/UX SOM",    "QNX Neutrino", "Cygwin",      "AIX",        "DICOS", "Darwin",     "Symbian",       "OpenVMS",
};
static_assert(std::size(osabi_names) == static_cast<size_t>(kiv_osabi::invalid));

struct osabi_sniffer {
    ruk_architecture family;
    ruk_flavour flavour;
    osabi_sniffer_function* sniff;
};

struct osabi_handler {
    const ruk_arch_info* arch_info;
    kiv_osabi osabi;
    osabi_init_function* init;
};

std::vector<osabi_sniffer> sniffers; // newest first
std::vector<osabi_handler> handlers;
std::vector<const char*> osabi_available_names = {"auto", "default", "none"};
std::optional<kiv_osabi> user_selected_osabi;

bool is_valid(kiv_osabi osabi)
{
    return osabi >= kiv_osabi::none && osabi < kiv_osabi::invalid;
}

// What the sniffers for the file's own family, or those for every family, make of it. They must not disagree.
kiv_osabi sniff_osabi(ruk_file* file, bool specific)
{
    ruk_architecture family = specific ? ruk_get_arch(file) : ruk_architecture::unknown;
    kiv_osabi match = kiv_osabi::none;
    for (const osabi_sniffer& sniffer : sniffers) {
        if (sniffer.family != family || sniffer.flavour != file->flavour())
            continue;
        kiv_osabi osabi = sniffer.sniff(file);
        if (!is_valid(osabi))
            KIV_INTERNAL_ERROR("kivarch_lookup_osabi: invalid OS ABI (%d) from sniffer for architecture %s flavour %d",
                               osabi, ruk_printable_name(file), file->flavour());
        if (osabi == kiv_osabi::none)
            continue;
        if (match != kiv_osabi::none)
            KIV_INTERNAL_ERROR("kivarch_lookup_osabi: multiple %sspecific OS ABI match for architecture %s flavour %d: "
                               "first match \"%s\", second match \"%s\"",
                               specific ? "" : "non-", ruk_printable_name(file), file->flavour(),
                               kivarch_osabi_name(match), kivarch_osabi_name(osabi));
        match = osabi;
    }
    return match;
}

// Its choices grow as handlers are registered, and a choice for which there is no architecture is not kept.
struct osabi_setting final : setting {
    void assign(std::string_view args) override
    {
        std::string_view name = osabi_available_names[parse_enum_choice(args, osabi_available_names)];
        scoped_restore previous(user_selected_osabi,
                                name == "auto" ? std::nullopt : std::optional(osabi_from_tdesc_string(name)));
        if (!kivarch_update_p({}))
            throw_formatted_error("Updating OS ABI failed.");
        previous.release();
    }

    std::string value_text() const override
    {
        return user_selected_osabi ? kivarch_osabi_name(*user_selected_osabi) : "auto";
    }

    std::span<const char* const> choices() const override { return osabi_available_names; }
};

void show_osabi(ui_file& stream, std::string_view)
{
    if (user_selected_osabi)
        filtered_fprintf(stream, "The current OS ABI is \"%s\".\n", kivarch_osabi_name(*user_selected_osabi));
    else
        filtered_fprintf(stream, "The current OS ABI is \"auto\" (currently \"%s\").\n",
                         kivarch_osabi_name(kivarch_osabi(get_current_arch())));
}

} // namespace

const char* kivarch_osabi_name(kiv_osabi osabi)
{
    return is_valid(osabi) ? osabi_names[static_cast<int>(osabi)] : "<invalid>";
}

kiv_osabi osabi_from_tdesc_string(std::string_view name)
{
    auto found = std::ranges::find(osabi_names, name);
    return found == std::end(osabi_names) ? kiv_osabi::none : static_cast<kiv_osabi>(found - osabi_names);
}

void kivarch_register_osabi_sniffer(ruk_architecture family, ruk_flavour flavour, osabi_sniffer_function* sniff)
{
    sniffers.insert(sniffers.begin(), {family, flavour, sniff});
}

void kivarch_register_osabi(ruk_architecture family, uint32_t machine, kiv_osabi osabi, osabi_init_function* init)
{
    const char* name = kivarch_osabi_name(osabi);
    if (osabi == kiv_osabi::none)
        KIV_INTERNAL_ERROR("kivarch_register_osabi: An attempt to register a handler for OS ABI \"%s\" for "
                           "architecture %s was made.  The handler will not be registered",
                           name, ruk_printable_arch_mach(family, machine));

    const ruk_arch_info* arch_info = ruk_lookup_arch(family, machine);
    KIV_ASSERT(arch_info);
    for (const osabi_handler& handler : handlers)
        if (handler.arch_info == arch_info && handler.osabi == osabi)
            KIV_INTERNAL_ERROR(
                "kivarch_register_osabi: A handler for OS ABI \"%s\" has already been registered for architecture %s",
                name, arch_info->printable_name);

    handlers.push_back({arch_info, osabi, init});
    if (std::ranges::count(osabi_available_names, name) == 0)
        osabi_available_names.push_back(name);
}

kiv_osabi kivarch_lookup_osabi(ruk_file* file)
{
    if (user_selected_osabi)
        return *user_selected_osabi;
    if (!file)
        return kiv_osabi::none;
    kiv_osabi specific = ruk_get_arch(file) != ruk_architecture::unknown ? sniff_osabi(file, true) : kiv_osabi::none;
    return specific != kiv_osabi::none ? specific : sniff_osabi(file, false);
}

void kivarch_init_osabi(const kivarch_key& key, kivarch* arch)
{
    if (key.osabi == kiv_osabi::none)
        return;

    // A handler serves every machine that can run the code of its own.
    const ruk_arch_info* machine = key.ruk_arch_info;
    for (const osabi_handler& handler : handlers)
        if (handler.osabi == key.osabi &&
            (handler.arch_info == machine || machine->compatible(machine, handler.arch_info) == machine)) {
            handler.init(key, arch);
            return;
        }
    report_warning("A handler for the OS ABI \"%s\" is not built into this configuration\n"
                   "of KIV.  Attempting to continue with the default %s settings.\n",
                   kivarch_osabi_name(key.osabi), machine->printable_name);
}

void _initialize_kiv_osabi()
{
    kivarch_register_osabi_sniffer(ruk_architecture::unknown, ruk_flavour::elf, generic_elf_osabi_sniffer);
    add_setshow_cmd_full(std::make_shared<osabi_setting>(), {.name = "osabi",
                                                             .category = command_class::support,
                                                             .set_doc = "Set OS ABI of target.",
                                                             .show_doc = "Show OS ABI of target.",
                                                             .show_function = show_osabi});
}

} // namespace kiv
