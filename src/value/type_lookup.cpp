// Resolving typedefs and incomplete types, and finding types and members by name.

#include "value/type_lookup.h"

#include "cli/complaints.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/names.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "expr/evaluate.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "ui/ui_file.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/members.h"
#include "value/type_builders.h"
#include "value/type_ranking.h"
#include "value/type_ring.h"

#include <string>
#include <vector>

namespace kiv {

namespace {

bool opaque_type_resolution = true;

// Only a circular chain is longer.
constexpr int longest_typedef_chain = 10000;

bool is_opaque(const type* t)
{
    return t->is_struct_or_union() && t->has_no_fields() && t->has_no_methods() &&
           (t->is_stub() || !t->has(TYPE_STUB_SUPPORTED));
}

// The name under which to look for the rest of an incomplete type; null when no lookup can be made.
const char* name_to_complete(const type* t)
{
    if (currently_reading_symtab)
        return nullptr;
    const char* name = type_tag_or_name(t);
    if (!name)
        complaint("stub type has NULL name");
    return name;
}

type* lookup_tag(const char* name)
{
    symbol* tag = lookup_symbol(name, nullptr, STRUCT_DOMAIN).sym;
    return tag ? tag->type : nullptr;
}

bool find_typedef_target(type* alias)
{
    const char* name = name_to_complete(alias);
    if (!name)
        return false;
    type* target = lookup_tag(name);
    alias->main_type->target_type = target ? target : alloc_type_arch(get_type_arch(alias));
    return true;
}

// The outermost address space and address class hold; other qualifiers add up.
unsigned merge_qualifiers(unsigned outer, unsigned inner)
{
    for (unsigned exclusive : {TYPE_SPACE_ALL, TYPE_ADDRESS_CLASS_ALL})
        if (outer & exclusive)
            inner &= ~exclusive;
    return outer | inner;
}

// Within one object file the declaration's own record becomes a variant of the definition, so that its holders never
// look again. Across files it cannot: the other file may go away first.
type* complete_declaration(type* declaration)
{
    const char* name = name_to_complete(declaration);
    if (!name)
        return declaration;
    type* definition =
        opaque_type_resolution && is_opaque(declaration) ? lookup_transparent_type(name) : lookup_tag(name);
    if (!definition || definition->main_type == declaration->main_type)
        return declaration;
    if (definition->owning_objfile() != declaration->owning_objfile())
        return definition;
    leave_ring(declaration);
    join_ring(declaration, definition);
    return declaration;
}

void recompute_array_length(type* array, const type* element)
{
    const range_bounds& range = *array->index_type()->bounds();
    set_length_of_variants(array, array_length_for(array, bounds_count({range.low, range.high}), element));
}

void recompute_length(type* t)
{
    check_host_stack();
    type* target = check_typedef(t->target_type());
    if (target->has(TYPE_FLAG_STUB | TYPE_FLAG_TARGET_STUB))
        return;
    if (t->code() == TYPE_CODE_ARRAY && t->nfields() == 1 && t->index_type()->code() == TYPE_CODE_RANGE)
        recompute_array_length(t, target);
    else if (t->code() == TYPE_CODE_RANGE)
        set_length_of_variants(t, target->length);
    else
        return;
    t->clear_flags(TYPE_FLAG_TARGET_STUB);
}

type* lookup_tagged_type(std::string_view name, const block* scope, type_code code, std::string_view keyword,
                         std::string_view others, std::string_view article)
{
    symbol* tag = lookup_symbol(name, scope, STRUCT_DOMAIN).sym;
    if (!tag)
        throw_formatted_error("No %s type named %s.", keyword, name);
    if (tag->type->code() != code)
        throw_formatted_error("This context has class, %s %s, not %s %s.", others, name, article, keyword);
    return tag->type;
}

type* find_member_type(type* aggregate, std::string_view name)
{
    check_host_stack();
    aggregate = check_typedef(aggregate);
    if (!aggregate->is_struct_or_union())
        return nullptr;
    for (int i = aggregate->nfields() - 1; i >= 0; --i) {
        const field& member = aggregate->fields()[i];
        if (i < aggregate->n_baseclasses() || member.name_or_empty().empty()) {
            if (type* found = find_member_type(member.type, name))
                return found;
        } else if (compare_names_ignoring_space(member.name, name) == 0) {
            return member.type;
        }
    }
    return nullptr;
}

// The parameters of a demangled signature, given from just after its "(".
std::vector<std::string_view> split_parameters(std::string_view text)
{
    std::vector<std::string_view> parameters;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size() && depth >= 0; ++i) {
        if (depth == 0 && (text[i] == ',' || text[i] == ')')) {
            parameters.push_back(trim_whitespace(text.substr(start, i - start)));
            start = i + 1;
        }
        if (text[i] == '(' || text[i] == '<')
            ++depth;
        else if (text[i] == ')' || text[i] == '>')
            --depth;
    }
    return parameters;
}

void complete_stub_method(type* class_type, int group, int overload)
{
    std::string mangled = mangle_method_name(class_type, group, overload);
    std::string signature = demangle_name(mangled, demangle_params | demangle_ansi).value_or("");
    std::size_t open = signature.find('(');
    if (open == std::string::npos)
        throw_formatted_error("Internal: Cannot demangle mangled name `%s'.", mangled);

    fn_field& method = class_type->method_groups()[group].overloads[overload];
    std::vector<field> parameters;
    if (!method.is_static())
        parameters.push_back({.type = lookup_pointer_type(class_type)});
    for (std::string_view text : split_parameters(std::string_view(signature).substr(open + 1))) {
        if (text == "...")
            method.type->set_flags(TYPE_FLAG_VARARGS);
        else if (!text.empty() && text != "void")
            parameters.push_back({.type = safe_parse_type(get_type_arch(class_type), text)});
    }

    obstack& pool = type_storage(class_type);
    method.physname = pool.copy_string(mangled);
    method.is_stub = false;
    method.type->main_type->vptr_basetype = class_type;
    method.type->main_type->fields = pool.copy_array(parameters);
    method.type->clear_flags(TYPE_FLAG_STUB);
}

} // namespace

type* check_typedef(type* t)
{
    bool may_be_opaque = t->is_struct_or_union() && t->has_no_fields();
    if (t->code() != TYPE_CODE_TYPEDEF && !t->has(TYPE_FLAG_STUB | TYPE_FLAG_TARGET_STUB) && !may_be_opaque) [[likely]]
        return t;

    type* resolved = t;
    unsigned qualifiers = t->instance_flags;
    for (int steps = 0; resolved->code() == TYPE_CODE_TYPEDEF; ++steps) {
        if (steps == longest_typedef_chain)
            resolved->main_type->target_type = alloc_type_arch(get_type_arch(resolved));
        if (!resolved->target_type() && !find_typedef_target(resolved))
            return make_qualified_type(resolved, qualifiers);
        resolved = resolved->target_type();
        qualifiers = merge_qualifiers(qualifiers, resolved->instance_flags);
    }
    if (resolved->is_stub() || (opaque_type_resolution && is_opaque(resolved)))
        resolved = complete_declaration(resolved);
    if (resolved->has(TYPE_FLAG_TARGET_STUB))
        recompute_length(resolved);

    resolved = make_qualified_type(resolved, qualifiers);
    t->length = resolved->length;
    return resolved;
}

type* lookup_typename(const language_record* language, kivarch* arch, std::string_view name, const block* scope,
                      bool no_error)
{
    symbol* found = lookup_symbol(name, scope, VAR_DOMAIN).sym;
    if (found && found->aclass == LOC_TYPEDEF)
        return found->type;
    type* primitive = language_lookup_primitive_type(language, arch, name);
    if (!primitive && !no_error)
        throw_formatted_error("No type named %s.", name);
    return primitive;
}

type* lookup_unsigned_typename(const language_record* language, kivarch* arch, std::string_view name)
{
    return lookup_typename(language, arch, string_printf("unsigned %s", name));
}

type* lookup_signed_typename(const language_record* language, kivarch* arch, std::string_view name)
{
    type* explicitly_signed = lookup_typename(language, arch, string_printf("signed %s", name), nullptr, true);
    return explicitly_signed ? explicitly_signed : lookup_typename(language, arch, name);
}

type* lookup_struct_type(std::string_view name, const block* scope)
{
    return lookup_tagged_type(name, scope, TYPE_CODE_STRUCT, "struct", "union or enum", "a");
}

type* lookup_union_type(std::string_view name, const block* scope)
{
    return lookup_tagged_type(name, scope, TYPE_CODE_UNION, "union", "struct or enum", "a");
}

type* lookup_enum_type(std::string_view name, const block* scope)
{
    return lookup_tagged_type(name, scope, TYPE_CODE_ENUM, "enum", "struct or union", "an");
}

type* lookup_template_type(std::string_view name, type* argument, const block* scope)
{
    symbol* instance = lookup_symbol(string_printf("%s<%s >", name, argument->name()), scope, VAR_DOMAIN).sym;
    if (!instance)
        throw_formatted_error("No template type named %s.", name);
    if (instance->type->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("This context has class, union or enum %s, not a struct.", name);
    return instance->type;
}

type* lookup_struct_elt_type(type* aggregate, std::string_view name, bool no_error)
{
    aggregate = check_typedef(aggregate);
    while (aggregate->code() == TYPE_CODE_PTR || aggregate->code() == TYPE_CODE_REF)
        aggregate = check_typedef(aggregate->target_type());
    if (!aggregate->is_struct_or_union())
        throw_formatted_error("Type %s is not a structure or union type.", type_to_string(aggregate).value_or(""));

    type* found = find_member_type(aggregate, name);
    if (!found && !no_error)
        throw_formatted_error("Type %s has no component named %s.", type_to_string(aggregate).value_or(""), name);
    return found;
}

std::optional<vptr_location> get_vptr_fieldno(type* class_type)
{
    check_host_stack();
    class_type = check_typedef(class_type);
    type_core& core = class_type->contents();
    if (core.vptr_fieldno >= 0)
        return vptr_location{core.vptr_basetype, core.vptr_fieldno};

    for (const field& base : class_type->fields().first(class_type->n_baseclasses())) {
        if (std::optional<vptr_location> found = get_vptr_fieldno(base.type)) {
            if (found->holder->owning_objfile() == class_type->owning_objfile()) {
                core.vptr_fieldno = found->fieldno;
                core.vptr_basetype = found->holder;
            }
            return found;
        }
    }
    return std::nullopt;
}

const char* type_name_or_error(type* t)
{
    if (const char* name = type_tag_or_name(check_typedef(t)))
        return name;
    const char* alias = type_tag_or_name(t);
    objfile* file = t->owning_objfile();
    throw_formatted_error("Invalid anonymous type %s [in module %s]", alias ? alias : "<anonymous>",
                          file ? file->name : "<arch>");
}

void check_stub_method_group(type* class_type, int group)
{
    fn_fieldlist& methods = class_type->method_groups()[group];
    bool had_stub = false;
    for (std::size_t i = 0; i < methods.overloads.size(); ++i) {
        if (methods.overloads[i].is_stub) {
            complete_stub_method(class_type, group, i);
            had_stub = true;
        }
    }
    if (had_stub && !text_or_empty(methods.overloads[0].physname).starts_with("_Z"))
        methods.name = type_storage(class_type).copy_string(method_group_name(methods));
}

type* safe_parse_type(kivarch* arch, std::string_view text)
{
    null_file silence;
    scoped_restore quiet(std_err_stream, &silence);
    try {
        return parse_and_eval_type(text);
    } catch (const error_exception&) {
        return arch_builtin_types(arch).builtin_void;
    }
}

void _initialize_kivtypes()
{
    add_setshow_zinteger_cmd(overload_debug, {.name = "overload",
                                              .lists = debug_settings,
                                              .set_doc = "Set debugging of C++ overloading.",
                                              .show_doc = "Show debugging of C++ overloading.",
                                              .help_doc = "When enabled, ranking of the functions is displayed.",
                                              .show_format = "Debugging of C++ overloading is %s.\n"});
    add_setshow_boolean_cmd(
        opaque_type_resolution,
        {.name = "opaque-type-resolution",
         .category = command_class::support,
         .set_doc = "Set resolution of opaque struct/class/union types (if set before loading symbols).",
         .show_doc = "Show resolution of opaque struct/class/union types (if set before loading symbols).",
         .show_format = "Resolution of opaque struct/class/union types (if set before loading symbols) is %s.\n"});
}

} // namespace kiv
