// The architecture vector: the one record that answers every machine-dependent question.
//
// Its components are the rows of components.def. For a component such as read_pc there are
//
//     kivarch_read_pc(arch, arguments...)    the value, or the result of calling the method
//     kivarch_read_pc_p(arch)                whether an optional component is set
//     set_kivarch_read_pc(arch, method)      for the family that builds the vector

#pragma once

#include "arch/arch_types.h"
#include "common/data_key.h"
#include "frame/frame_id.h"
#include "utility/function_ref.h"
#include "utility/obstack.h"

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kiv {

class disasm_info;
struct ui_file;
enum class info_proc_what;
enum kiv_signal : int;
struct agent_expr;
struct agent_value;
struct bp_target_info;
struct frame_record;
struct minimal_symbol;
struct objfile;
struct objfile_section;
struct ptid;
struct reggroup;
struct ruk_arch_info;
struct ruk_file;
struct ruk_symbol;
struct stap_parse_state;
struct target_desc;
struct target_vector;
struct type;
struct value;

// Answers non-zero to end the walk.
using memory_region_visitor =
    function_ref<int(core_addr address, ulongest size, bool readable, bool writable, bool executable)>;

// What a vector is looked up by. Whatever is left empty is filled in from the settings, the file and the description.
struct kivarch_key {
    const struct ruk_arch_info* ruk_arch_info = nullptr;
    kiv::byte_order byte_order = kiv::byte_order::unknown;
    kiv::byte_order byte_order_for_code = kiv::byte_order::unknown;
    ruk_file* aruk = nullptr;
    void* tdep_info = nullptr; // from a family to its OS ABI handlers
    kiv_osabi osabi = kiv_osabi::undetermined;
    const struct target_desc* target_desc = nullptr;
};

// The base of a family's private record.
struct kivarch_family_data {
    virtual ~kivarch_family_data() = default;
};

struct kivarch_components {
#define KIV_FIXED(name, type) type name;
#define KIV_VALUE(name, type, initial) type name;
#define KIV_CHECKED_VALUE(name, type, unset) type name;
#define KIV_OPTIONAL_VALUE(name, type) type name;
#define KIV_METHOD(name, initial, signature) std::add_pointer_t<signature> name;
#define KIV_OPTIONAL_METHOD(name, signature) std::add_pointer_t<signature> name;
#include "arch/components.def"
};

struct kivarch {
    bool initialized_p = false; // verified, and never to be changed again
    kivarch_components components{};
    obstack pool; // for what lives as long as the vector
    std::unique_ptr<kivarch_family_data> tdep;
    void (*dump_tdep)(kivarch*, ui_file&) = nullptr;
    data_registry module_data;
};

// The architecture of the target as a whole.
extern kivarch* target_kivarch;

// The architecture of the selected frame if there are frames, else the target's.
kivarch* get_current_arch();

// "set debug arch": 1 traces lookups, 2 also every use of a getter.
extern int kivarch_debug;

// A vector with the default components, for a family to fill in.
std::unique_ptr<kivarch> kivarch_alloc(const kivarch_key& key, std::unique_ptr<kivarch_family_data> tdep);

// Fills in the components whose defaults depend on others, checks that none is missing, and marks the vector finished.
void verify_kivarch(kivarch* arch);

void kivarch_dump(kivarch* arch, ui_file& stream);
kivarch_family_data* kivarch_tdep(kivarch* arch);

// The vector that is current until the first real one is selected.
kivarch* startup_kivarch();

namespace kivarch_detail {

// The slow path of every getter: reports a null vector or an unset component, and writes the trace.
void audit_read(const kivarch* arch, const char* name, bool is_set, const char* unset_text);

template <auto member>
inline auto read(const kivarch* arch, const char* name)
{
    if (!arch || kivarch_debug >= 2) [[unlikely]]
        audit_read(arch, name, true, nullptr);
    return arch->components.*member;
}

template <auto member, typename Unset>
inline auto read(const kivarch* arch, const char* name, Unset unset, const char* unset_text)
{
    bool is_set = arch && arch->components.*member != unset;
    if (!is_set || kivarch_debug >= 2) [[unlikely]]
        audit_read(arch, name, is_set, unset_text);
    return arch->components.*member;
}

template <auto member>
inline bool is_set(const kivarch* arch, const char* name)
{
    if (!arch) [[unlikely]]
        audit_read(arch, name, false, nullptr);
    return arch->components.*member;
}

// The getter of a method is an object, so that it can take exactly the method's parameters.
template <auto member, typename Signature>
struct method_caller;

template <auto member, typename Result, typename... Parameters>
struct method_caller<member, Result(Parameters...)> {
    const char* name;
    Result operator()(kivarch* arch, Parameters... arguments) const
    {
        return read<member>(arch, name, nullptr, "NULL")(arguments...);
    }
};

template <auto member, typename Result, typename... Parameters>
struct method_caller<member, Result(kivarch*, Parameters...)> {
    const char* name;
    Result operator()(kivarch* arch, Parameters... arguments) const
    {
        return read<member>(arch, name, nullptr, "NULL")(arch, arguments...);
    }
};

} // namespace kivarch_detail

// clang-format off
#define KIV_GETTER(name, type, ...)                                                                                    \
    inline type kivarch_##name(const kivarch* arch)                                                                    \
    {                                                                                                                  \
        return kivarch_detail::read<&kivarch_components::name>(arch, #name __VA_OPT__(,) __VA_ARGS__);                 \
    }
#define KIV_SETTER(name)                                                                                               \
    inline void set_kivarch_##name(kivarch* arch, decltype(kivarch_components::name) component)                        \
    {                                                                                                                  \
        arch->components.name = component;                                                                             \
    }
#define KIV_PREDICATE(name)                                                                                            \
    inline bool kivarch_##name##_p(const kivarch* arch)                                                                \
    {                                                                                                                  \
        return kivarch_detail::is_set<&kivarch_components::name>(arch, #name "_p");                                    \
    }
#define KIV_CALLER(name, signature)                                                                                    \
    inline constexpr kivarch_detail::method_caller<&kivarch_components::name, signature> kivarch_##name{#name};

#define KIV_FIXED(name, type) KIV_GETTER(name, type)
#define KIV_VALUE(name, type, initial) KIV_GETTER(name, type) KIV_SETTER(name)
#define KIV_CHECKED_VALUE(name, type, unset) KIV_GETTER(name, type, unset, #unset) KIV_SETTER(name)
#define KIV_OPTIONAL_VALUE(name, type)                                                                                 \
    KIV_GETTER(name, type, std::type_identity_t<type>{}, "0") KIV_SETTER(name) KIV_PREDICATE(name)
#define KIV_METHOD(name, initial, signature) KIV_CALLER(name, signature) KIV_SETTER(name)
#define KIV_OPTIONAL_METHOD(name, signature) KIV_CALLER(name, signature) KIV_SETTER(name) KIV_PREDICATE(name)
#include "arch/components.def"

#undef KIV_GETTER
#undef KIV_SETTER
#undef KIV_PREDICATE
#undef KIV_CALLER
// clang-format on

// The raw registers and the pseudo registers after them.
inline int kivarch_num_cooked_regs(const kivarch* arch)
{
    return kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
}

} // namespace kiv
