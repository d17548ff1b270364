// Target descriptions: a processor's architecture, OS ABI and registers, as data. One is built in code or read from
// XML, and never changed afterwards.

#pragma once

#include "arch/arch_types.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_arch_info;
struct tdesc_type;

// The predefined types, which every feature can name, and then the kinds that a feature defines for itself.
enum tdesc_type_kind {
    TDESC_TYPE_INT8,
    TDESC_TYPE_INT16,
    TDESC_TYPE_INT32,
    TDESC_TYPE_INT64,
    TDESC_TYPE_INT128,
    TDESC_TYPE_UINT8,
    TDESC_TYPE_UINT16,
    TDESC_TYPE_UINT32,
    TDESC_TYPE_UINT64,
    TDESC_TYPE_UINT128,
    TDESC_TYPE_CODE_PTR,
    TDESC_TYPE_DATA_PTR,
    TDESC_TYPE_IEEE_SINGLE,
    TDESC_TYPE_IEEE_DOUBLE,
    TDESC_TYPE_ARM_FPA_EXT,
    TDESC_TYPE_I387_EXT,
    TDESC_TYPE_VECTOR,
    TDESC_TYPE_STRUCT,
    TDESC_TYPE_UNION,
    TDESC_TYPE_FLAGS,
};

// Without a type it is a bit-field, from `start` to `end` inclusive, counted from the least significant bit.
struct tdesc_type_field {
    std::string name;
    const tdesc_type* type;
    int start;
    int end;
};

struct tdesc_type_flag {
    std::string name; // may be empty
    int start;
};

struct tdesc_type {
    std::string name;
    tdesc_type_kind kind;
    ulongest length = 0; // in bytes, where pointers are widest; absurd lengths are cut down to a large number
    int size = 0;        // in bytes, as declared for a flags type or a struct of bit-fields
    const tdesc_type* element_type = nullptr;
    int count = 0;
    std::vector<tdesc_type_field> fields = {};
    std::vector<tdesc_type_flag> flags = {};
};

struct tdesc_reg {
    std::string name;
    int target_number; // in the target's own protocol
    bool save_restore;
    std::optional<std::string> group;
    int bitsize;
    std::string type_name;
    const tdesc_type* type; // null for "int" and "float", which stand for whatever type has the right size
};

// Registers, types and features are referred to by address, and so are kept in deques.
struct tdesc_feature {
    std::string name;
    std::deque<tdesc_reg> registers = {};
    std::deque<tdesc_type> types = {};
};

struct target_desc {
    const ruk_arch_info* arch = nullptr;
    kiv_osabi osabi = kiv_osabi::none;
    std::vector<const ruk_arch_info*> compatible; // further architectures that the target can run
    std::deque<tdesc_feature> features;
};

std::unique_ptr<target_desc> allocate_target_description();
void set_tdesc_architecture(target_desc* description, const ruk_arch_info* arch);
void set_tdesc_osabi(target_desc* description, kiv_osabi osabi);

// Ignores null, and an architecture that is already listed.
void tdesc_add_compatible(target_desc* description, const ruk_arch_info* arch);

tdesc_feature* tdesc_create_feature(target_desc* description, std::string_view name);
void tdesc_create_reg(tdesc_feature* feature, std::string_view name, int target_number, bool save_restore,
                      std::optional<std::string_view> group, int bitsize, std::string_view type_name);
tdesc_type* tdesc_create_vector(tdesc_feature* feature, std::string_view name, const tdesc_type* element, int count);
tdesc_type* tdesc_create_struct(tdesc_feature* feature, std::string_view name);
tdesc_type* tdesc_create_union(tdesc_feature* feature, std::string_view name);
tdesc_type* tdesc_create_flags(tdesc_feature* feature, std::string_view name, int size);
void tdesc_set_struct_size(tdesc_type* type, int size);
void tdesc_add_field(tdesc_type* type, std::string_view name, const tdesc_type* field_type);
void tdesc_add_bitfield(tdesc_type* type, std::string_view name, int start, int end);
void tdesc_add_flag(tdesc_type* type, int start, std::string_view name);

bool tdesc_compatible_p(const target_desc* description, const ruk_arch_info* arch);
bool tdesc_has_registers(const target_desc* description); // false for null
const tdesc_feature* tdesc_find_feature(const target_desc* description, std::string_view name);

// One of the feature's own types, or else a predefined one; null if there is neither.
const tdesc_type* tdesc_named_type(const tdesc_feature* feature, std::string_view name);

// Register names are compared without regard to case.
const tdesc_reg* tdesc_find_register(const tdesc_feature* feature, std::string_view name);
int tdesc_register_size(const tdesc_feature* feature, std::string_view name); // in bits; the register must exist

} // namespace kiv
