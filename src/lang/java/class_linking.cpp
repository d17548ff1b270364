// Class types made from the class records that the Java run-time keeps in the program's memory.
//
// The debug information of a program compiled from Java need not describe every class that its objects have. The
// run-time does: each class has a record of its name, superclass, fields and methods. The types made from those
// records live in an object file of their own, one for each program space, whose single symtab holds a class symbol
// for each, so that each record is linked once and then found by its name.
#include "lang/java/java_language.h"

#include "common/data_key.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "run/program_space.h"
#include "symtab/block.h"
#include "symtab/dictionary.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/memory.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

constexpr unsigned access_private = 0x0002;
constexpr unsigned access_protected = 0x0004;
constexpr unsigned access_static = 0x0008;
constexpr unsigned field_unresolved = 0x8000;

// The program space's dynamics object file, while it lives.
struct java_dynamics {
    objfile* file = nullptr;
};

const data_key<program_space, java_dynamics> dynamics_key;

// Hangs on the dynamics object file: the dictionary of its class symtab, and the link back that its death clears.
struct java_class_symtab {
    java_class_symtab(program_space* of_space, objfile* of_file) : space(of_space), file(of_file) {}
    java_class_symtab(const java_class_symtab&) = delete;
    java_class_symtab& operator=(const java_class_symtab&) = delete;
    ~java_class_symtab()
    {
        // While the whole space is dismantled, its own record may have gone first.
        if (java_dynamics* dynamics = dynamics_key.get(space)) {
            KIV_ASSERT(dynamics->file == file);
            dynamics->file = nullptr;
        }
    }

    program_space* space;
    objfile* file;
    symtab* classes_table = nullptr;
    dictionary* classes = nullptr;
};

const data_key<objfile, java_class_symtab> class_symtab_key;

obstack& dynamics_pool(kivarch* arch)
{
    return java_dynamics_objfile(arch)->objfile_obstack;
}

// The class symtab, which is made on first use.
java_class_symtab& class_symtab(objfile* file)
{
    java_class_symtab& data = *class_symtab_key.get(file);
    if (data.classes)
        return data;
    obstack& pool = file->objfile_obstack;
    symtab* table = allocate_symtab("<java-classes>", file);
    table->language = language_number::java;
    blockvector* vector = pool.make<blockvector>();
    vector->blocks = pool.make_array<block*>(2);
    block* global = allocate_global_block(pool);
    global->dict = dict_create_hashed_expandable(pool);
    block* file_static = allocate_block(pool);
    file_static->dict = dict_create_linear(pool, {});
    file_static->superblock = global;
    vector->blocks[GLOBAL_BLOCK] = global;
    vector->blocks[STATIC_BLOCK] = file_static;
    table->blockvector = vector;
    make_symtab_primary(table);
    data.classes_table = table;
    data.classes = global->dict;
    return data;
}

value* member(value* record, std::string_view name)
{
    return value_struct_elt(record, name, "structure");
}

// A member that is a class record, typed as the record that holds it: the member that holds an array class's element
// class is declared as something else.
value* class_member(value* record, std::string_view name)
{
    type* record_type = value_type(record);
    value* found = member(record, name);
    if (check_typedef(record_type)->code() == TYPE_CODE_PTR)
        record_type = check_typedef(record_type)->target_type();
    return value_from_pointer(lookup_pointer_type(record_type), value_as_address(found));
}

bool is_primitive_class(value* record)
{
    return (value_as_address(member(record, "vtable")) & 0x7fffffff) == 0x7fffffff;
}

// The records that follow `first` in memory, `count` of them, each given to `visit` with its index.
template <typename Visit>
void for_each_record(value* first, longest count, Visit visit)
{
    const core_addr start = value_address(first);
    type* record_type = value_type(first);
    const std::uint32_t length = check_typedef(record_type)->length;
    for (longest i = 0; i < count; ++i) {
        check_quit();
        visit(i, i == 0 ? first : value_at_lazy(record_type, start + static_cast<core_addr>(i) * length));
    }
}

void link_fields(kivarch* arch, type* linked, value* record, int bases)
{
    std::span<field> fields = linked->fields();
    cplus_struct& cplus = *linked->own_cplus_stuff();
    const longest declared = static_cast<longest>(fields.size()) - bases - 1;
    if (declared <= 0)
        return;
    value* first = value_ind(member(record, "fields"));
    obstack& pool = dynamics_pool(arch);
    for_each_record(first, declared, [&](longest i, value* field_record) {
        field& made = fields[bases + i];
        const std::size_t index = static_cast<std::size_t>(bases + i);
        made.name = read_utf8_constant(pool, member(field_record, "name"));
        const unsigned flags = static_cast<unsigned>(value_as_long(member(field_record, "accflags")));
        value* info = member(field_record, "info");
        const longest offset = value_as_long(member(info, "boffset"));
        if (flags & access_private)
            set_field_bit(linked, cplus.private_field_bits, index);
        if (flags & access_protected)
            set_field_bit(linked, cplus.protected_field_bits, index);
        if (flags & access_static)
            made.set_physaddr(static_cast<core_addr>(offset));
        else
            made.set_bitpos(static_cast<int>(8 * offset));
        if (flags & field_unresolved) {
            made.type = java_lang_object_type();
        } else {
            type* field_type = java_type_from_class_record(arch, member(field_record, "type"));
            if (field_type && field_type->code() == TYPE_CODE_STRUCT)
                field_type = lookup_pointer_type(field_type);
            made.type = field_type;
        }
    });
}

// Overloads share a list, whose members lie together in the order of the records; lists are in the order of their
// first member.
void link_methods(kivarch* arch, type* linked, value* record, const char* constructor)
{
    const longest count = value_as_long(member(record, "method_count"));
    if (count <= 0)
        return;
    obstack& pool = type_storage(linked);
    std::vector<const char*> names;
    for_each_record(value_ind(member(record, "methods")), count, [&](longest, value* method) {
        const char* name = read_utf8_constant(dynamics_pool(arch), member(method, "name"));
        names.push_back(std::string_view(name) == "<init>" ? constructor : name);
    });

    struct method_list {
        const char* name;
        std::vector<std::size_t> members;
    };
    std::vector<method_list> lists;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto same = std::find_if(lists.rbegin(), lists.rend(), [&](const method_list& list) {
            return std::string_view(list.name) == names[i];
        });
        if (same != lists.rend())
            same->members.push_back(i);
        else
            lists.push_back({names[i], {i}});
    }

    type* result = java_builtin_types(arch).builtin_void;
    std::span<fn_field> slots = pool.make_array<fn_field>(names.size());
    std::span<fn_fieldlist> made = pool.make_array<fn_fieldlist>(lists.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        made[i].name = lists[i].name;
        made[i].overloads = slots.subspan(next, lists[i].members.size());
        for (fn_field& method : made[i].overloads) {
            method.physname = "";
            method.is_stub = true;
            type* method_type = init_type(TYPE_CODE_METHOD, 1, 0, "", linked->owning_objfile());
            method_type->main_type->name = nullptr;
            method_type->main_type->target_type = result;
            method_type->main_type->vptr_basetype = linked;
            method.type = method_type;
        }
        next += lists[i].members.size();
    }
    linked->own_cplus_stuff()->fn_fieldlists = made;
}

// The class symbol by which the type is found again.
void add_class_symbol(objfile* file, type* linked, core_addr record_address)
{
    symbol* made = file->objfile_obstack.make<symbol>();
    symbol_set_language(made, language_number::java);
    symbol_set_names(made, linked->tagname(), false, file);
    made->domain = STRUCT_DOMAIN;
    made->aclass = LOC_TYPEDEF;
    made->address = record_address;
    made->type = linked;
    java_class_symtab& classes = class_symtab(file);
    made->symtab = classes.classes_table;
    dict_add_symbol(classes.classes, made);
}

} // namespace

// The linked types borrow types of the program's other object files, so they go with any of those.
void java_forget_linked_classes(objfile* released)
{
    java_dynamics* dynamics = released->pspace ? dynamics_key.get(released->pspace) : nullptr;
    if (dynamics && dynamics->file && dynamics->file != released)
        free_objfile(dynamics->file);
}

objfile* java_dynamics_objfile(kivarch* arch)
{
    java_dynamics& dynamics = dynamics_key.get_or_create(current_program_space);
    if (!dynamics.file) {
        // Not counted among the shared libraries, as it goes whenever any object file does.
        objfile* file = allocate_objfile(nullptr, 0);
        file->arch = arch;
        file->name = "<java-dynamics>";
        class_symtab_key.emplace(file, current_program_space, file);
        dynamics.file = file;
    }
    return dynamics.file;
}

value* java_array_element_class(value* array_class)
{
    return class_member(array_class, "methods");
}

const char* read_utf8_constant(obstack& pool, value* constant)
{
    value* length_member = member(constant, "length");
    const longest length = value_as_long(length_member);
    if (length < 0 || length > 0xffff)
        throw_formatted_error("Invalid length %ld of a class name.", length);
    std::vector<byte> bytes(static_cast<std::size_t>(length));
    read_memory(value_address(length_member) + check_typedef(value_type(length_member))->length, bytes);
    return pool.copy_string(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

type* java_type_from_class_record(kivarch* arch, value* class_record)
{
    // Superclasses, element classes and field classes lead from record to record, as the program's memory says.
    check_host_stack();
    if (check_typedef(value_type(class_record))->code() == TYPE_CODE_PTR) {
        if (value_as_address(class_record) == 0)
            return nullptr;
        class_record = value_ind(class_record);
    }
    const core_addr address = value_address(class_record);
    objfile* file = java_dynamics_objfile(arch);
    if (is_primitive_class(class_record))
        return java_primitive_type_by_signature(arch,
                                                static_cast<char>(value_as_long(member(class_record, "method_count"))));

    obstack& pool = file->objfile_obstack;
    char* name = const_cast<char*>(read_utf8_constant(pool, member(class_record, "name")));
    std::replace(name, name + std::char_traits<char>::length(name), '/', '.');
    // An array class is known by its display name, "int[]", so that it too is linked only once.
    const bool is_array = name[0] == '[';
    const char* tag = is_array ? pool.copy_string(java_signature_to_display_name(name)) : name;
    if (const symbol* known = lookup_symbol(tag, nullptr, STRUCT_DOMAIN).sym; known && known->type)
        return known->type;

    type* linked = init_type(TYPE_CODE_STRUCT, 0, 0, "", file);
    linked->main_type->name = nullptr;
    allocate_cplus_struct_type(linked).is_java = true;
    if (is_array)
        linked->main_type->target_type = java_type_from_class_record(arch, java_array_element_class(class_record));
    linked->main_type->tagname = tag;
    add_class_symbol(file, linked, address);
    return java_link_class_type(arch, linked, class_record);
}

type* java_link_class_type(kivarch* arch, type* linked, value* class_record)
{
    const char* tag = linked->tagname();
    KIV_ASSERT(tag != nullptr);
    const std::string_view name = tag;
    const char* constructor = tag;
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        constructor = tag + dot + 1;

    const bool is_object_class = name == "java.lang.Object";
    type* base = nullptr;
    if (is_object_class) {
        base = java_lang_object_type();
        if (check_typedef(base)->code() == TYPE_CODE_PTR)
            base = check_typedef(base)->target_type();
    } else {
        base = java_type_from_class_record(arch, member(class_record, "superclass"));
    }
    // A class that is its own ancestor has no superclass: base classes are followed everywhere without a check.
    for (type* ancestor = base; ancestor; ancestor = check_typedef(ancestor)->n_baseclasses() > 0
                                                         ? check_typedef(ancestor)->fields()[0].type
                                                         : nullptr) {
        check_quit();
        if (ancestor == linked) {
            base = nullptr;
            break;
        }
    }
    const int bases = base ? 1 : 0;
    const longest declared = value_as_long(member(class_record, "field_count"));
    if (declared < 0 || declared > 0xffff)
        throw_formatted_error("Invalid field count %ld in the class record of %s.", declared, tag);

    cplus_struct& cplus = allocate_cplus_struct_type(linked);
    cplus.is_java = true;
    cplus.n_baseclasses = bases;
    std::span<field> fields = allocate_type_fields(linked, static_cast<std::size_t>(bases + declared + 1));
    if (base) {
        fields[0].type = base;
        fields[0].name = base->tagname() ? base->tagname() : base->name();
        if (is_object_class)
            set_field_bit(linked, cplus.private_field_bits, 0);
    }
    if (name.size() > 2 && name.ends_with(']') && base)
        linked->length = check_typedef(base)->length + 4;
    else
        linked->length = static_cast<std::uint32_t>(value_as_long(member(class_record, "size_in_bytes")));

    field& class_field = fields.back();
    class_field.name = "class";
    class_field.type = value_type(class_record);
    class_field.set_physaddr(value_address(class_record));
    set_field_bit(linked, cplus.private_field_bits, fields.size() - 1);

    link_fields(arch, linked, class_record, bases);
    link_methods(arch, linked, class_record, constructor);
    return linked;
}

} // namespace kiv
