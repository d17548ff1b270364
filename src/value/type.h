// The type record: what the debugger knows of a type, its qualified variants and where its storage lives.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace kiv {

class obstack;
struct call_site;
struct dwarf2_locexpr_baton;
struct floatformat_pair;
struct kivarch;
struct objfile;
struct symbol;
struct type;

// The numbers appear in messages and in the type dump.
enum type_code : std::uint8_t {
    TYPE_CODE_UNDEF,
    TYPE_CODE_PTR,
    TYPE_CODE_ARRAY,
    TYPE_CODE_STRUCT,
    TYPE_CODE_UNION,
    TYPE_CODE_ENUM,
    TYPE_CODE_FLAGS,
    TYPE_CODE_FUNC,
    TYPE_CODE_INT,
    TYPE_CODE_FLT,
    TYPE_CODE_VOID,
    TYPE_CODE_SET,
    TYPE_CODE_RANGE,
    TYPE_CODE_STRING,
    TYPE_CODE_BITSTRING,
    TYPE_CODE_ERROR,
    TYPE_CODE_METHOD,
    TYPE_CODE_METHODPTR,
    TYPE_CODE_MEMBERPTR,
    TYPE_CODE_REF,
    TYPE_CODE_CHAR,
    TYPE_CODE_BOOL,
    TYPE_CODE_COMPLEX,
    TYPE_CODE_TYPEDEF,
    TYPE_CODE_NAMESPACE,
    TYPE_CODE_DECFLOAT,
    TYPE_CODE_MODULE,
    TYPE_CODE_INTERNAL_FUNCTION,
};

// Flags below TYPE_FLAG_MIN are instance flags and belong to one variant; the others belong to the shared core.
enum type_flag : unsigned {
    TYPE_FLAG_CONST = 0x01,
    TYPE_FLAG_VOLATILE = 0x02,
    TYPE_FLAG_CODE_SPACE = 0x04,
    TYPE_FLAG_DATA_SPACE = 0x08,
    TYPE_FLAG_ADDRESS_CLASS_1 = 0x10,
    TYPE_FLAG_ADDRESS_CLASS_2 = 0x20,
    TYPE_NOTTEXT = 0x40, // an 8-bit integer that is not a character

    TYPE_SPACE_ALL = TYPE_FLAG_CODE_SPACE | TYPE_FLAG_DATA_SPACE,
    TYPE_ADDRESS_CLASS_ALL = TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2,
    TYPE_FLAG_MIN = 0x80,

    TYPE_FLAG_UNSIGNED = 0x80,
    TYPE_FLAG_NOSIGN = 0x100,      // plain char
    TYPE_FLAG_STUB = 0x200,        // a declaration; the complete type is found by name
    TYPE_FLAG_TARGET_STUB = 0x400, // the length is to be computed once the target is complete
    TYPE_FLAG_STATIC = 0x800,
    TYPE_FLAG_PROTOTYPED = 0x1000,
    TYPE_FLAG_INCOMPLETE = 0x2000,
    TYPE_FLAG_VARARGS = 0x4000,
    TYPE_FLAG_VECTOR = 0x8000,
    TYPE_FIXED_INSTANCE = 0x10000,
    TYPE_STUB_SUPPORTED = 0x20000, // the debug information marks stubs, so an unmarked empty struct is complete
    TYPE_FLAG_INDIRECT_FUNCTION = 0x40000,
    TYPE_FLAG_FLAG_ENUM = 0x80000,       // the enumerators are disjoint bit masks
    TYPE_FLAG_DECLARED_CLASS = 0x100000, // declared with "class" rather than "struct"
    TYPE_FLAG_OVERSIZED = 0x200000,      // an aggregate or set of more bytes than `length` holds, which is then 0
    TYPE_FLAG_LVALUE_METHOD = 0x400000,  // a method qualified "&", which only an lvalue object may call
    TYPE_FLAG_RVALUE_METHOD = 0x800000,  // a method qualified "&&", which only an rvalue object may call
};

enum type_specific_kind : std::uint8_t {
    TYPE_SPECIFIC_NONE,
    TYPE_SPECIFIC_CPLUS_STUFF,
    TYPE_SPECIFIC_KELDA_STUFF,
    TYPE_SPECIFIC_FLOATFORMAT,
    TYPE_SPECIFIC_FUNC,
};

enum class field_location_kind : std::uint8_t { bitpos, enumval, physaddr, physname, dwarf_block };

// A member, base class, enumerator or parameter; for an array or a set, the index type.
struct field {
    struct type* type = nullptr;
    const char* name = nullptr; // empty for an anonymous struct or union member
    unsigned bitsize = 0;       // 0 unless the member is a bit-field
    bool artificial = false;

    // In the order of field_location_kind. Reading a location of another kind than the stored one gives zero.
    std::variant<int, longest, core_addr, const char*, dwarf2_locexpr_baton*> location;

    field_location_kind location_kind() const { return static_cast<field_location_kind>(location.index()); }
    int bitpos() const { return located<int>(); }
    longest enumval() const { return located<longest>(); }
    core_addr physaddr() const { return located<core_addr>(); }
    const char* physname() const { return located<const char*>(); }

    void set_bitpos(int position) { location = position; }
    void set_enumval(longest number) { location = number; }
    void set_physaddr(core_addr address) { location = address; }
    void set_physname(const char* linkage_name) { location = linkage_name; }

    std::string_view name_or_empty() const { return name ? name : ""; }

private:
    template <typename T>
    T located() const
    {
        const T* held = std::get_if<T>(&location);
        return held ? *held : T{};
    }
};

inline bool field_is_static(const field& member)
{
    return member.location_kind() == field_location_kind::physaddr ||
           member.location_kind() == field_location_kind::physname;
}

struct range_bounds {
    longest low = 0;
    longest high = 0;
    bool low_undefined = false;
    bool high_undefined = false;
};

// One bit for each field of a class. Bits beyond the storage are clear, so most classes need none.
struct field_bits {
    std::span<byte> bytes;

    bool test(std::size_t index) const { return index / 8 < bytes.size() && (bytes[index / 8] >> index % 8 & 1); }
};

// A method's physname, which its reader may leave to be worked out when it is first asked for.
class method_physname {
public:
    using resolver = const char* (*)(const void* data); // null to leave the name as it is

    method_physname() = default;
    method_physname(const char* name) : name_(name) {}
    method_physname& operator=(const char* name)
    {
        name_ = name;
        resolve_ = nullptr;
        return *this;
    }
    // The name stays what it is until it is first asked for, and is then `resolve(data)`.
    void defer(resolver resolve, const void* data)
    {
        resolve_ = resolve;
        data_ = data;
    }

    const char* get() const
    {
        if (resolve_) [[unlikely]]
            settle();
        return name_;
    }
    operator const char*() const { return get(); }

private:
    void settle() const
    {
        if (const char* resolved = std::exchange(resolve_, nullptr)(data_))
            name_ = resolved;
    }

    mutable const char* name_ = nullptr;
    mutable resolver resolve_ = nullptr;
    const void* data_ = nullptr;
};

// One overload of a method.
struct fn_field {
    static constexpr unsigned voffset_static = 1;
    static constexpr unsigned voffset_first_virtual = 2;

    method_physname physname; // the linkage name; for a stub, the signature text
    struct type* type = nullptr;
    struct type* fcontext = nullptr; // the class that introduced a virtual method
    bool is_const = false;
    bool is_volatile = false;
    bool is_private = false;
    bool is_protected = false;
    bool is_public = false;
    bool is_abstract = false;
    bool is_final = false;
    bool is_synchronized = false;
    bool is_native = false;
    bool is_artificial = false;
    bool is_stub = false;
    unsigned voffset = 0; // 0: an ordinary method; 1: static; n + 2: slot n of the virtual table

    bool is_static() const { return voffset == voffset_static; }
    bool is_virtual() const { return voffset >= voffset_first_virtual; }
    unsigned vtable_index() const { return voffset - voffset_first_virtual; }
};

// The overloads that share a name.
struct fn_fieldlist {
    const char* name = nullptr;
    std::span<fn_field> overloads;
};

struct typedef_field {
    const char* name = nullptr;
    struct type* type = nullptr;
};

enum class dynamic_class : std::uint8_t { unknown, yes, no };

// What a class has beyond its fields.
struct cplus_struct {
    int n_baseclasses = 0; // the base classes are the first fields
    field_bits virtual_field_bits;
    field_bits private_field_bits;
    field_bits protected_field_bits;
    field_bits ignore_field_bits;
    std::span<fn_fieldlist> fn_fieldlists;
    std::span<typedef_field> typedef_fields;
    std::span<symbol*> template_arguments;
    dynamic_class is_dynamic = dynamic_class::unknown; // whether objects have a virtual table, once that is known
    bool is_java = false;
    const char* local_file = nullptr; // where a class local to a function is defined
    int local_line = 0;
};

// Stands for the C++ part of every class that has none of its own.
inline constexpr cplus_struct empty_cplus_struct{};

// The scale of a fixed-point type that its debugging information states, where its name does not: the value of an
// object is its integer times numerator / denominator. A scale that could not be read has no denominator.
struct fixed_point_small {
    double numerator = 0;
    double denominator = 0;
};

struct kelda_aux_type {
    type* descriptive_type = nullptr;
    std::optional<fixed_point_small> stated_small;
};

struct func_type_info {
    unsigned calling_convention = 0;
    call_site* tail_call_list = nullptr;
};

// Contents that a reader fills in only when they are first asked for: the fields of a class, its bases, methods and
// the rest of its C++ part. What searches must know of them before that is known at once.
struct deferred_contents {
    void (*fill)(const deferred_contents& deferred); // fills the type in; the core no longer points here by then
    bool has_fields = false;
    bool has_methods = false;
};

// The part of a type that its qualified variants share.
struct type_core {
    type_code code = TYPE_CODE_UNDEF;
    type_specific_kind specific_kind = TYPE_SPECIFIC_NONE;
    unsigned flags = 0;
    int vptr_fieldno = -1;
    const char* name = nullptr;
    const char* tagname = nullptr;
    std::variant<kivarch*, objfile*> owner;
    type* target_type = nullptr;
    std::span<field> fields;
    range_bounds* bounds = nullptr;
    type* vptr_basetype = nullptr; // holder of the virtual-table pointer; for methods and member pointers, the class
    std::variant<std::monostate, cplus_struct*, kelda_aux_type*, const floatformat_pair*, func_type_info*>
        type_specific;
    // While set, `fields`, `type_specific` and the virtual-table pointer are yet to be filled in: read them through
    // `type::contents`, which does that first.
    const deferred_contents* deferred = nullptr;
    // The size of a structure or union that is TYPE_FLAG_OVERSIZED, as its debugging information states it.
    ulongest oversized_length = 0;
};

// Fills in what the core's reader left to be filled in. Should that fail, the contents stay deferred and the error
// goes to the caller, so that asking again tries again.
void fill_deferred_contents(type_core& core);

// One qualified variant of a type. The variants of a type are linked in a ring and share `main_type`.
// No accessor looks through typedefs: see check_typedef in value/type_lookup.h.
struct type {
    type* pointer_type = nullptr;   // the pointer to this variant, once made
    type* reference_type = nullptr; // likewise
    type* type_chain = nullptr;
    unsigned instance_flags = 0;
    std::uint32_t length = 0;
    type_core* main_type = nullptr;

    type_code code() const { return main_type->code; }
    const char* name() const { return main_type->name; }
    const char* tagname() const { return main_type->tagname; }
    type* target_type() const { return main_type->target_type; }
    type* domain_type() const { return contents().vptr_basetype; }
    std::span<field> fields() const { return contents().fields; }
    int nfields() const { return static_cast<int>(fields().size()); }
    type* index_type() const { return fields().empty() ? nullptr : fields()[0].type; }
    range_bounds* bounds() const { return main_type->bounds; }
    int vptr_fieldno() const { return contents().vptr_fieldno; }

    // The core with its contents filled in.
    type_core& contents() const
    {
        if (main_type->deferred) [[unlikely]]
            fill_deferred_contents(*main_type);
        return *main_type;
    }
    // What a search of a declaration's definition asks, which a class whose contents are deferred tells without them.
    bool has_no_fields() const
    {
        return main_type->deferred ? !main_type->deferred->has_fields : main_type->fields.empty();
    }
    bool has_no_methods() const
    {
        return main_type->deferred ? !main_type->deferred->has_methods : method_groups().empty();
    }

    // Whether any of the flags, instance or core, is set.
    bool has(unsigned flags) const { return (instance_flags | main_type->flags) & flags; }
    bool is_unsigned() const { return has(TYPE_FLAG_UNSIGNED); }
    bool is_const() const { return has(TYPE_FLAG_CONST); }
    bool is_volatile() const { return has(TYPE_FLAG_VOLATILE); }
    bool is_stub() const { return has(TYPE_FLAG_STUB); }
    bool is_vector() const { return code() == TYPE_CODE_ARRAY && has(TYPE_FLAG_VECTOR); }
    bool is_struct_or_union() const { return code() == TYPE_CODE_STRUCT || code() == TYPE_CODE_UNION; }
    void set_flags(unsigned core_flags) { main_type->flags |= core_flags; }
    void clear_flags(unsigned core_flags) { main_type->flags &= ~core_flags; }

    // Null for a type that belongs to an architecture.
    objfile* owning_objfile() const { return held<objfile*>(main_type->owner); }

    // The type-specific records; null when the type has none of that kind.
    cplus_struct* own_cplus_stuff() const { return held<cplus_struct*>(contents().type_specific); }
    kelda_aux_type* kelda_stuff() const { return held<kelda_aux_type*>(contents().type_specific); }
    func_type_info* func_info() const { return held<func_type_info*>(contents().type_specific); }
    const floatformat_pair* float_formats() const { return held<const floatformat_pair*>(contents().type_specific); }

    // The C++ part for reading; allocate_cplus_struct_type gives it for writing.
    const cplus_struct& cplus_stuff() const { return own_cplus_stuff() ? *own_cplus_stuff() : empty_cplus_struct; }
    int n_baseclasses() const { return cplus_stuff().n_baseclasses; }
    std::span<fn_fieldlist> method_groups() const { return cplus_stuff().fn_fieldlists; }
    bool base_is_virtual(int index) const { return cplus_stuff().virtual_field_bits.test(index); }
    bool field_is_private(int index) const { return cplus_stuff().private_field_bits.test(index); }
    bool field_is_protected(int index) const { return cplus_stuff().protected_field_bits.test(index); }
    bool field_is_public(int index) const { return !field_is_private(index) && !field_is_protected(index); }
    bool field_is_ignored(int index) const { return cplus_stuff().ignore_field_bits.test(index); }

private:
    template <typename T, typename Variant>
    static T held(const Variant& choice)
    {
        const T* found = std::get_if<T>(&choice);
        return found ? *found : nullptr;
    }
};

// Storage.

type* alloc_type(objfile* owner);
type* alloc_type_arch(kivarch* owner);
type* alloc_type_copy(const type* same_owner);
kivarch* get_type_arch(const type* t);
byte_order type_byte_order(const type* t);

// The pool that lives as long as the type: for its names, fields and methods.
obstack& type_storage(const type* t);

// Gives the type `count` new, empty fields.
std::span<field> allocate_type_fields(type* t, std::size_t count);

// Gives the type its own record of that kind unless it has one, and returns it.
cplus_struct& allocate_cplus_struct_type(type* t);
kelda_aux_type& allocate_kelda_aux_type(type* t);

// Sets one bit of a vector in the C++ part of `owner`, finding storage for the vector when it needs some.
void set_field_bit(type* owner, field_bits& bits, std::size_t index);

// Empties the core, keeping its owner; the type becomes its own only variant.
void clear_type_main_part(type* t);

// Makes every variant of `replaced` describe what `source` describes.
void replace_type(type* replaced, type* source);

// Qualified variants. A `storage` type, when given, is rebuilt in place as the variant.

type* make_qualified_type(type* t, unsigned instance_flags, type* storage = nullptr);
type* make_cv_type(bool is_const, bool is_volatile, type* t, type** storage = nullptr);
type* make_type_with_address_space(type* t, unsigned space_flags);
unsigned address_space_name_to_flags(kivarch* arch, std::string_view name);
const char* address_space_flags_to_name(kivarch* arch, unsigned space_flags);

// Queries. Those about a type's nature look through typedefs.

// Null when the type has neither.
const char* type_tag_or_name(const type* t);

struct discrete_bounds {
    longest low = 0;
    longest high = 0;
};

// None for a type that is not discrete. The bounds of a range are given even when they are marked undefined.
std::optional<discrete_bounds> get_discrete_bounds(type* t);

// None when the array has no discrete index type or a bound that is wanted is undefined.
enum class wanted_bounds { both, low, high };
std::optional<discrete_bounds> get_array_bounds(type* array, wanted_bounds wanted = wanted_bounds::both);
bool array_upper_bound_is_undefined(const type* array);

std::string wide_integer_text(wide_integer number);

// The number of elements from LOW to HIGH, exactly: HIGH - LOW + 1, and 0 for any HIGH below LOW.
wide_integer bounds_count(const discrete_bounds& bounds);

// The length of ARRAY, of COUNT elements of the resolved type ELEMENT. Where that passes 32 bits it is 0, and the array
// is marked TYPE_FLAG_OVERSIZED; otherwise the mark is taken off.
std::uint32_t array_length_for(type* array, wide_integer count, const type* element);

// Gives a structure or union its stated size, which may pass what a length holds.
void set_aggregate_length(type* aggregate, ulongest size);

// The size in bytes of an object of the type, also where `length` cannot hold it. A size past what the result holds
// is `type_size_past_limit`.
wide_integer type_size(type* t);
inline constexpr wide_integer type_size_past_limit = ~(__extension__ static_cast<unsigned __int128>(1) << 127);
// "17179869184", or "more than ..." for a size past the limit.
std::string type_size_text(wide_integer size);

// The length of the resolved type; an error for an aggregate or set whose size passes what a length holds.
std::uint32_t checked_type_length(type* t);

bool is_integral_type(type* t);
// " &" or " &&" for a method qualified so, as C++ spells it after the parameter list and any " const"; else empty.
std::string_view method_reference_qualifier(const type* function);
bool is_scalar_type_recursive(type* t);

} // namespace kiv
