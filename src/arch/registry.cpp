/*
 * Keeps one registration for each architecture family and turns a key into an architecture vector.
 * A family enters the table through kivarch_register, which has to happen before any lookup that
 * should find it. kivarch_find_by_info completes the key, finds the family by its ruk architecture
 * and calls the family's init function with the vectors it already owns. What init returns decides
 * the rest: a new vector is adopted into the family's list, a known one moves to the front, and
 * null means that the key was rejected.
 */
#include "arch/registry.h"

#include "arch/osabi.h"
#include "arch/selection.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "ruk/architecture.h"
#include "ui/output.h"

#include <algorithm>
#include <deque>

namespace kiv {

namespace {

struct kivarch_registration {
    ruk_architecture family;
    kivarch_init_function* init;
    void (*dump_tdep)(kivarch*, ui_file&);
    kivarch_list vectors;
};

// Never destroyed: values that outlive main still refer to the types that the vectors own.
std::deque<kivarch_registration>& registrations()
{
    // A deque keeps its elements in place when it grows at the end, so a pointer from
    // find_registration stays valid if another family registers later.
    static auto& list = *new std::deque<kivarch_registration>;
    return list;
}

kivarch_registration* find_registration(ruk_architecture family)
{
    auto found = std::ranges::find(registrations(), family, &kivarch_registration::family);
    return found == registrations().end() ? nullptr : &*found;
}

void trace_key(const kivarch_key& key)
{
    // Indexed by the numeric value of the byte order, so the entries must stay in the order of the
    // enumerators.
    static constexpr const char* order_names[] = {"big", "little", "default"};
    log_printf("kivarch_find_by_info: info.ruk_arch_info %s\n", key.ruk_arch_info->printable_name);
    log_printf("kivarch_find_by_info: info.byte_order %d (%s)\n", key.byte_order,
               order_names[static_cast<int>(key.byte_order)]);
    log_printf("kivarch_find_by_info: info.osabi %d (%s)\n", key.osabi, kivarch_osabi_name(key.osabi));
    log_printf("kivarch_find_by_info: info.aruk %s\n", host_address_string(key.aruk));
    log_printf("kivarch_find_by_info: info.tdep_info %s\n", host_address_string(key.tdep_info));
}

kivarch* reuse_vector(kivarch_registration& family, kivarch* arch)
{
    if (kivarch_debug)
        log_printf("kivarch_find_by_info: Previous architecture %s (%s) selected\n", host_address_string(arch),
                   arch->components.ruk_arch_info->printable_name);
    // The init function may only return a vector from the list it was given; one from anywhere
    // else stops at the assertion.
    auto position = std::ranges::find(family.vectors, arch, &std::unique_ptr<kivarch>::get);
    KIV_ASSERT(position != family.vectors.end());
    // Moves the vector to the front and keeps the others in order: with A, B, C in the list and C
    // chosen, the result is C, A, B. Lookups scan from the front, so recent vectors are tried
    // first.
    std::rotate(family.vectors.begin(), position, position + 1);
    return arch;
}

kivarch* adopt_vector(kivarch_registration& family, std::unique_ptr<kivarch> made)
{
    kivarch* arch = made.get();
    if (kivarch_debug)
        log_printf("kivarch_find_by_info: New architecture %s (%s) selected\n", host_address_string(arch),
                   arch->components.ruk_arch_info->printable_name);
    arch->dump_tdep = family.dump_tdep;
    // Verification comes before insertion: should it throw, the list is unchanged and `made` still
    // frees the vector. The dump function is set earlier because kivarch_dump below works on the
    // finished vector.
    verify_kivarch(arch);
    family.vectors.insert(family.vectors.begin(), std::move(made));
    if (kivarch_debug)
        kivarch_dump(arch, *std_log_stream);
    return arch;
}

} // namespace

void kivarch_register(ruk_architecture family, kivarch_init_function* init, void (*dump_tdep)(kivarch*, ui_file&))
{
    const ruk_arch_info* info = ruk_lookup_arch(family, 0);
    if (!info)
        KIV_INTERNAL_ERROR("kivarch: Attempt to register unknown architecture (%d)", family);
    // Lookup stops at the first match, so a second registration of a family could never be
    // reached.
    if (find_registration(family))
        KIV_INTERNAL_ERROR("kivarch: Duplicate registration of architecture (%s)", info->printable_name);
    if (kivarch_debug)
        log_printf("register_kivarch_init (%s, %s)\n", info->printable_name,
                   host_address_string(reinterpret_cast<const void*>(init)));
    registrations().emplace_back(family, init, dump_tdep);
}

kivarch* kivarch_list_lookup_by_info(const kivarch_list& known, const kivarch_key& key,
                                     function_ref<bool(kivarch*)> acceptable)
{
    for (const std::unique_ptr<kivarch>& arch : known) {
        const kivarch_components& built = arch->components;
        // The file, tdep_info and byte_order_for_code of the key are not compared. A family whose
        // vectors depend on them has to check them in `acceptable`, which is called only once the
        // four fields here agree.
        if (built.ruk_arch_info == key.ruk_arch_info && built.byte_order == key.byte_order &&
            built.osabi == key.osabi && built.target_desc == key.target_desc && (!acceptable || acceptable(arch.get())))
            return arch.get();
    }
    return nullptr;
}

std::vector<const char*> kivarch_architecture_names()
{
    std::vector<const char*> names;
    for (const kivarch_registration& registration : registrations())
        for (const ruk_arch_info* info = ruk_lookup_arch(registration.family, 0); info; info = info->next)
            names.push_back(info->printable_name);
    return names;
}

kivarch* kivarch_find_by_info(kivarch_key key)
{
    // Must come first: it guarantees the non-null ruk_arch_info that the trace and the family
    // lookup dereference. The key is a copy, so the caller's own stays incomplete.
    kivarch_info_fill(key);
    if (kivarch_debug)
        trace_key(key);

    kivarch_registration* family = find_registration(key.ruk_arch_info->arch);
    if (!family) {
        if (kivarch_debug)
            log_printf("kivarch_find_by_info: No matching architecture\n");
        return nullptr;
    }

    kivarch_init_result result = family->init(key, family->vectors);
    if (auto* made = std::get_if<std::unique_ptr<kivarch>>(&result))
        return adopt_vector(*family, std::move(*made));
    if (kivarch* known = std::get<kivarch*>(result))
        return reuse_vector(*family, known);
    if (kivarch_debug)
        log_printf("kivarch_find_by_info: Target rejected architecture\n");
    return nullptr;
}

void _initialize_kivarch()
{
    address_width_of = kivarch_addr_bit;
    add_setshow_zinteger_cmd(kivarch_debug, {.name = "arch",
                                             .category = command_class::internals,
                                             .lists = debug_settings,
                                             .set_doc = "Set architecture debugging.",
                                             .show_doc = "Show architecture debugging.",
                                             .help_doc = "When non-zero, architecture debugging is enabled.",
                                             .show_format = "Architecture debugging is %s.\n"});
}

} // namespace kiv
