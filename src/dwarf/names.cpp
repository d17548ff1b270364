// Simple, qualified and overload-distinguishing names of DIEs.
#include "dwarf/names.h"

#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/constants.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/partial_die.h"
#include "dwarf/location.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "dwarf/types.h"
#include "lang/c/c_language.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ranges>
#include <utility>
#include <vector>

namespace kiv {
namespace {

bool has_scopes(const dwarf_loaded_unit& unit)
{
    return unit.is_cplus_or_java() || unit.is(language_number::fortran);
}

bool is_unit_tag(std::uint32_t tag)
{
    return tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit;
}

const char* canonical_string(attribute& name, const dwarf_loaded_unit& unit)
{
    if (!name.canonical_string) {
        name.canonical_string = true;
        name.set_string(canonicalize_cplus_name(name.string(), unit));
    }
    return name.string();
}

// "typedef struct {...} name;" gives the structure no name, but a linkage name that spells out the typedef's.
const char* qualified_name_of_unnamed_structure(const die_record* die)
{
    attribute* linkage = die_linkage_name_attribute(die);
    if (!linkage || !linkage->string())
        return nullptr;
    if (!linkage->canonical_string)
        if (const auto demangled = demangle_name(linkage->string(), demangle_types)) {
            linkage->set_string(die->unit->dwarf.pool().copy_string(*demangled));
            linkage->canonical_string = true;
        }
    return canonical_string(*linkage, *die->unit);
}

const char* java_constructor_name(const die_record* die, const char* as_given)
{
    check_host_stack();
    if (const die_record* origin = die_origin_of(die))
        return die_name(origin);
    for (const die_record* outer = die->parent; outer && !is_unit_tag(outer->tag); outer = outer->parent)
        if (outer->tag == DW_TAG_class_type)
            return die_name(outer);
    return as_given;
}

bool variable_needs_qualified_name(const die_record* die)
{
    for (cycle_guard guard; !guard.revisits(die);)
        if (const attribute* specification = die_find_attribute(die, DW_AT_specification))
            die = follow_die_reference(die, *specification);
    if (die->tag == DW_TAG_member)
        return true;

    const std::uint32_t holder = die->parent ? die->parent->tag : 0;
    if (!die_find_attribute(die, DW_AT_external))
        return holder == DW_TAG_namespace || holder == DW_TAG_module;
    return holder != DW_TAG_lexical_block && holder != DW_TAG_try_block && holder != DW_TAG_catch_block &&
           holder != DW_TAG_subprogram;
}

// How many names are being built at the moment, each with its template arguments printed.
int names_being_built = 0;

// What note_type_name kept.
struct noted_type_name {
    const die_record* die = nullptr;
    const char* name = nullptr;
} noted;

bool die_needs_qualified_name(const die_record* die)
{
    switch (die->tag) {
    case DW_TAG_namespace:
    case DW_TAG_typedef:
    case DW_TAG_enumeration_type:
    case DW_TAG_enumerator:
    case DW_TAG_subprogram:
    case DW_TAG_member: return true;
    case DW_TAG_variable:
    case DW_TAG_constant: return variable_needs_qualified_name(die);
    default: return is_structure_tag(die->tag);
    }
}

std::optional<std::string_view> anonymous_struct_prefix(const die_record* die)
{
    if (!is_structure_tag(die->tag) || die_string(die, DW_AT_name))
        return std::nullopt;
    const char* qualified = qualified_name_of_unnamed_structure(die);
    if (!qualified)
        return std::nullopt;
    const char* simple = last_name_component(qualified);
    return std::string_view(qualified, simple == qualified ? simple : simple - 2);
}

// With type units, some compilers declare a class at the top level whatever its scope; its methods give it away.
std::string_view guess_structure_prefix(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    const char* name = die_name(die);
    if (!name)
        return {};

    for (const die_record* child : die->children()) {
        const char* linkage = child->tag == DW_TAG_subprogram ? die_linkage_name(child) : nullptr;
        if (!linkage)
            continue;
        const std::string class_name = language_class_name_from_physname(unit.language_details, linkage).value_or("");
        const std::string suffix = std::string("::") + name;
        if (class_name.size() <= suffix.size() || !class_name.ends_with(suffix))
            break;
        return unit.dwarf.pool().copy_string(std::string_view(class_name).substr(0, class_name.size() - suffix.size()));
    }
    return {};
}

// The DIE that stands where the entity was declared.
const die_record* declaring_die(const die_record* die)
{
    for (cycle_guard guard; !guard.revisits(die);)
        if (const die_record* origin = die_origin_of(die))
            die = origin;
        else
            break;
    return die;
}

std::string_view tag_name_of(die_record* scope)
{
    const type* scope_type = type_of_die(scope);
    return text_or_empty(scope_type ? scope_type->tagname() : nullptr);
}

void print_template_value(const die_record* parameter, type* parameter_type, const char* name, ui_file& stream)
{
    const attribute* given = die_find_attribute(parameter, DW_AT_const_value);
    if (!given) {
        complaint("template parameter missing DW_AT_const_value");
        return stream.write("UNKNOWN_VALUE");
    }

    const dwarf_loaded_unit& unit = *parameter->unit;
    const die_constant constant = dwarf2_const_value_attr(*given, parameter_type, name, unit);
    if (parameter_type->has(TYPE_FLAG_NOSIGN))
        return unit.language_details->la_print_char(static_cast<int>(constant.number), parameter_type, stream);

    const scoped_value_mark temporaries;
    value* argument;
    if (constant.computed)
        argument = dwarf_evaluate_location(parameter_type, nullptr,
                                           std::get<exprloc_baton>(constant.computed->place).data, unit.per_cu);
    else if (constant.bytes)
        argument = value_from_bytes(parameter_type, {constant.bytes, check_typedef(parameter_type)->length});
    else
        argument = value_from_longest(parameter_type, constant.number);

    value_print_settings settings = get_formatted_print_options('d');
    settings.raw = true;
    value_print(argument, stream, settings);
}

// Some compilers leave the arguments out of the name of a template's instance.
void print_template_arguments(die_record* die, const char* name, mem_file& stream)
{
    const scoped_restore building(die->building_full_name, true);
    const scoped_restore counting(names_being_built, names_being_built + 1);
    bool any = false;
    for (const die_record* child : die->children()) {
        if (!is_template_parameter_tag(child->tag))
            continue;
        stream.write(std::exchange(any, true) ? ", " : "<");
        if (!die_find_attribute(child, DW_AT_type)) {
            complaint("template parameter missing DW_AT_type");
            stream.write("UNKNOWN_TYPE");
        } else if (child->tag == DW_TAG_template_type_param) {
            c_print_type(die_attribute_type(child), "", stream, -1, 0);
        } else {
            print_template_value(child, die_attribute_type(child), name, stream);
        }
    }
    if (any)
        stream.write(stream.text().ends_with('>') ? " >" : ">");
}

// The object that a method's artificial first parameter points at, or null for a function that is no such method.
const type* method_object(const type* function)
{
    if (function->fields().empty() || !function->fields()[0].artificial)
        return nullptr;
    const type* object_pointer = function->fields()[0].type;
    return object_pointer->code() == TYPE_CODE_PTR ? object_pointer->target_type() : nullptr;
}

void print_signature(die_record* die, ui_file& stream)
{
    const dwarf_loaded_unit& unit = *die->unit;
    type* function = type_of_die(die);
    c_type_print_args(function, stream, true, unit.language);
    if (unit.is(language_number::java))
        unit.language_details->la_print_type(function->target_type(), "", stream, 0, 0);
    else if (const type* object = method_object(function)) {
        // As the demangler writes them: a volatile method is another than the one that is not.
        stream.write(object->is_const() ? " const" : "");
        stream.write(object->is_volatile() ? " volatile" : "");
    }
}

// A function's name, canonical in its first JOINED_LENGTH characters, followed by its parameters and qualifiers as the
// type printer wrote them. The parameters alone are spelt, after a name that stands in for the function's, so that the
// parse is short and many functions share it; a list that cannot be spelt stays as it is, as the whole name would.
const char* join_signature(std::string_view text, std::size_t joined_length, const dwarf_loaded_unit& unit)
{
    constexpr std::string_view stand_in = "f";
    static std::string signature, joined; // reused from name to name
    signature.assign(stand_in).append(text.substr(joined_length));
    const std::string_view spelt = unit.dwarf.qualified_names.canonical(signature, unit.dwarf.pool());
    if (!spelt.starts_with(stand_in))
        return unit.dwarf.qualified_names.canonical(text, unit.dwarf.pool());
    joined.assign(text.substr(0, joined_length)).append(spelt.substr(stand_in.size()));
    return unit.dwarf.qualified_names.keep(joined, unit.dwarf.pool());
}

const char* with_local_arguments_qualified(die_record* die, const char* name);

// `scope`, where given, stands for the scope that the tree gives the DIE. A physname without `signature` leaves out
// the function's parameter list.
const char* die_qualified_name(die_record* die, name_kind kind, std::string_view scope = {}, bool signature = true)
{
    const dwarf_loaded_unit& unit = *die->unit;
    if (unit.is(language_number::ada) || (unit.is(language_number::fortran) && kind == name_kind::physname))
        if (const char* linkage = die_linkage_name(die))
            return linkage;

    const char* name = die_name(die);
    if (!name || !has_scopes(unit) || !die_needs_qualified_name(die))
        return name;
    name = with_local_arguments_qualified(die, name);

    const bool is_cplus = unit.is(language_number::cplus);
    const std::string_view prefix = scope.empty() ? die_scope_prefix(die) : scope;
    const bool adds_arguments = is_cplus && std::string_view(name).find('<') == std::string_view::npos &&
                                std::ranges::any_of(die->children(), is_template_parameter_tag, &die_record::tag);
    const bool adds_signature =
        signature && kind == name_kind::physname && die->tag == DW_TAG_subprogram && unit.is_cplus_or_java();
    if (!adds_arguments && !adds_signature) {
        // Most names are only joined to their scope, and their join is spelt canonically.
        if (prefix.empty())
            return name;
        // Nothing below joins another name before this one is kept, so one buffer serves them all.
        static std::string joined;
        join_scope_names_into(joined, prefix, name, kind, unit);
        if (joined == name)
            return name;
        return is_cplus ? unit.dwarf.qualified_names.keep(joined, unit.dwarf.pool())
                        : unit.dwarf.pool().copy_string(joined);
    }

    mem_file stream;
    stream.write(prefix.empty() ? name : join_scope_names(prefix, name, kind, unit));
    const std::size_t joined_length = stream.text().size();
    if (adds_arguments)
        print_template_arguments(die, name, stream);
    if (adds_signature)
        print_signature(die, stream);

    // Canonical names have no reference qualifiers: that of a method follows its canonical name, as the demangler
    // writes it after the parameters and any " const".
    const std::string_view reference =
        adds_signature && is_cplus ? method_reference_qualifier(type_of_die(die)) : std::string_view();
    if (!reference.empty()) {
        const std::string qualified =
            std::string(unit.dwarf.qualified_names.canonical(stream.text(), unit.dwarf.pool())) + std::string(reference);
        return unit.dwarf.qualified_names.keep(qualified, unit.dwarf.pool());
    }

    if (stream.text() == name)
        return name;
    // The scope and the name are spelt canonically already, and so is their join: only what was printed after them
    // needs a parse.
    if (is_cplus && stream.text().size() == joined_length)
        return unit.dwarf.qualified_names.keep(stream.text(), unit.dwarf.pool());
    if (is_cplus && !adds_arguments)
        return join_signature(stream.text(), joined_length, unit);
    if (is_cplus)
        return unit.dwarf.qualified_names.canonical(stream.text(), unit.dwarf.pool());
    return unit.dwarf.pool().copy_string(stream.text());
}

bool lies_in_function(const die_record* given)
{
    cycle_guard guard;
    for (const die_record* outer = declaring_die(given)->parent; outer && !guard.revisits(outer);
         outer = declaring_die(outer)->parent) {
        if (outer->tag == DW_TAG_subprogram || outer->tag == DW_TAG_lexical_block)
            return true;
        if (!is_structure_tag(outer->tag))
            return false;
    }
    return false;
}

// The names of the unit's classes and enumerations that are defined in functions; null where the unit holds only
// some of its DIEs and was not given them, which cannot tell, and notes that it was asked.
const unqualified_words* local_class_names(dwarf_loaded_unit& unit)
{
    if (unit.local_class_names)
        return unit.local_class_names.get();
    if (unit.more_dies) {
        unit.whole_tree_wanted = true;
        return nullptr;
    }
    unit.local_class_names = std::make_unique<unqualified_words>(find_local_class_names(unit));
    return unit.local_class_names.get();
}

} // namespace

std::vector<std::string_view> find_local_class_names(const dwarf_loaded_unit& unit)
{
    std::vector<std::string_view> names;
    for (const die_record* die : unit.maybe_local_types)
        if (const char* name = lies_in_function(die) ? die_string(die, DW_AT_name) : nullptr; name && *name)
            names.push_back(name);
    std::ranges::sort(names);
    names.erase(std::ranges::unique(names).begin(), names.end());
    return names;
}

std::string_view declarator_of_tag(std::uint32_t tag)
{
    switch (tag) {
    case DW_TAG_pointer_type: return "*";
    case DW_TAG_reference_type: return "&";
    case DW_TAG_rvalue_reference_type: return "&&";
    default: return {};
    }
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> template_argument_places(std::string_view name)
{
    if (!name.ends_with('>'))
        return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> places;
    std::string closers;
    std::size_t start = 0;
    const auto add = [&](std::size_t end) {
        while (start < end && name[start] == ' ')
            ++start;
        while (end > start && name[end - 1] == ' ')
            --end;
        places.emplace_back(start, end);
    };
    // Most of a name is letters and scopes, which the loop passes over at one test each.
    static constexpr std::array<bool, 256> cuts = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view("'([<)]>,"))
            table[c] = true;
        return table;
    }();
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        if (!cuts[static_cast<unsigned char>(c)])
            continue;
        const bool in_list = closers.size() == 1 && closers[0] == '>';
        if (c == '\'') { // a character among the values
            const std::size_t end = name.find('\'', at + (char_at(name, at + 1) == '\\' ? 3 : 2));
            if (end == std::string_view::npos)
                return std::nullopt;
            at = end;
        } else if (c == '(' || c == '[' || (c == '<' && (closers.empty() || closers.back() == '>'))) {
            if (c == '<' && closers.empty())
                start = at + 1;
            closers += c == '(' ? ')' : c == '[' ? ']' : '>';
        } else if (c == ')' || c == ']' || (c == '>' && !closers.empty() && closers.back() == '>')) {
            if (closers.empty() || closers.back() != c)
                return std::nullopt;
            closers.pop_back();
            if (closers.empty()) {
                if (at + 1 != name.size())
                    return std::nullopt; // the list is not the last of the name
                add(at);
            }
        } else if (c == ',' && in_list) {
            add(at);
            start = at + 1;
        }
    }
    if (!closers.empty() || places.empty())
        return std::nullopt;
    return places;
}

namespace {

bool is_identifier_char(char c)
{
    return is_alnum(c) || c == '_';
}

// Whether the word stands at the place, whole and unqualified. What is around it tells most places apart before their
// letters are compared.
bool is_unqualified_word_at(std::string_view name, std::size_t at, std::string_view word)
{
    const std::size_t end = at + word.size();
    return end <= name.size() && (at == 0 || (!is_identifier_char(name[at - 1]) && name[at - 1] != ':')) &&
           (end == name.size() || !is_identifier_char(name[end])) && name.substr(at, word.size()) == word;
}

} // namespace

bool holds_unqualified_word(std::string_view name, std::span<const std::string_view> words)
{
    for (const std::string_view word : words)
        for (std::size_t at = name.find(word); at != std::string_view::npos; at = name.find(word, at + 1))
            if (is_unqualified_word_at(name, at, word))
                return true;
    return false;
}

namespace {

// How often a character turns up in the names of C++ types, roughly: those of the standard library are lower case and
// full of underscores and scopes; capitals and digits count as rarest.
int commonness(char c)
{
    static constexpr std::string_view by_frequency = "_:<> ,etaricnslodmpu*&()gbfhxyvkwzjq";
    const std::size_t rank = by_frequency.find(c);
    return rank == std::string_view::npos ? 0 : static_cast<int>(by_frequency.size() - rank);
}

// The letters of the word that are as rare as any of it, each once.
std::string rarest_letters(std::string_view word)
{
    const int least = std::ranges::min(word | std::views::transform(commonness));
    std::string letters;
    for (const char c : word)
        if (commonness(c) == least && letters.find(c) == std::string::npos)
            letters += c;
    return letters;
}

} // namespace

unqualified_words::unqualified_words(std::span<const std::string_view> words)
{
    std::vector<std::pair<std::string_view, std::string>> left;
    for (const std::string_view word : words)
        if (word.empty())
            has_empty_word_ = true;
        else
            left.emplace_back(word, rarest_letters(word));
    // Each group takes the letter that most of the words left have among their rarest.
    while (!left.empty()) {
        std::array<int, 256> shared{};
        for (const auto& [word, letters] : left)
            for (const char c : letters)
                ++shared[static_cast<unsigned char>(c)];
        const char letter = static_cast<char>(std::ranges::max_element(shared) - shared.begin());
        letter_group& group = groups_.emplace_back(letter_group{.letter = letter});
        std::erase_if(left, [&](const std::pair<std::string_view, std::string>& word) {
            if (word.second.find(letter) == std::string::npos)
                return false;
            group.words.push_back({word.first, word.first.find(letter)});
            return true;
        });
    }
}

bool unqualified_words::held_by(std::string_view name) const
{
    for (const letter_group& group : groups_)
        for (std::size_t at = name.find(group.letter); at != std::string_view::npos;
             at = name.find(group.letter, at + 1))
            for (const anchored_word& word : group.words)
                if (at >= word.anchor && is_unqualified_word_at(name, at - word.anchor, word.text))
                    return true;
    return has_empty_word_ && holds_unqualified_word(name, std::array{std::string_view()});
}

namespace {

// Whether the name holds one of the names of the unit's types that functions define, as a whole word that no scope
// qualifies; true where the unit cannot tell.
bool may_spell_local_type(dwarf_loaded_unit& unit, std::string_view name)
{
    const unqualified_words* locals = local_class_names(unit);
    return !locals || locals->held_by(name);
}

// Whether the name, without its own parameter list, spells a class defined in a function bare, as the DIEs spell it
// among template arguments, where a linkage name qualifies it by the function: "Holder<Obj>" for "Holder<f()::Obj>".
// Only a template's instance may, and only one whose linkage name holds the local name's "Z <function> E".
bool spells_local_class_bare(die_record* die, std::string_view linkage, std::string_view computed)
{
    const std::string_view text = cp_text_without_own_params(computed).value_or(computed);
    if (text.find('<') == std::string_view::npos || linkage.find('Z', 2) == std::string_view::npos)
        return false;
    return may_spell_local_type(*die->unit, text);
}

// Whether the DIE tree spells the name of a C++ function whose linkage name the demangler cannot read as the linkage
// name means it, before the name is spelt (spells_local_class_bare tells afterwards): not where tree_misspells says
// so from the names, nor where the name or its scope spells a class by where it lies, "(lambda at f.cpp:3:9)", which
// the classes of the lambdas of every instance of a template share, or as the mangling does not abbreviate it
// (spelt_otherwise_when_demangled), nor where a scope that the linkage name spells is one that the tree does not
// show: a function's, that of an entity local to it, whose linkage name begins "_ZZ", or a class without a name. The
// partial symbols take the linkage name in the same cases.
bool tree_spells_function(die_record* die, std::string_view linkage)
{
    const char* own = die_name(declaring_die(die));
    if (tree_misspells(linkage, own) || linkage.starts_with("_ZZ") ||
        spelt_otherwise_when_demangled(text_or_empty(own)) || spelt_otherwise_when_demangled(die_scope_prefix(die)))
        return false;
    cycle_guard guard;
    for (const die_record* outer = declaring_die(die)->parent; outer && !is_unit_tag(outer->tag);
         outer = declaring_die(outer)->parent) {
        const bool gives_scope = outer->tag == DW_TAG_namespace || outer->tag == DW_TAG_module ||
                                 outer->tag == DW_TAG_enumeration_type || is_structure_tag(outer->tag);
        if (guard.revisits(outer) || !gives_scope || (is_structure_tag(outer->tag) && !die_name(outer)))
            return false;
    }
    return true;
}

const die_record* type_referred_by(const die_record* die)
{
    const attribute* reference = die_own_attribute(die, DW_AT_type);
    return reference ? follow_die_reference(die, *reference) : nullptr;
}

// Whether the type printer spells a parameter of that type otherwise than a demangled name does: the reader's types
// keep no rvalue references, and a class defined in a function is spelt without that function.
bool type_is_spelt_otherwise(const die_record* given, int depth = 0)
{
    constexpr int deepest = 16;
    for (int step = 0; given && step < deepest && depth < deepest; ++step) {
        switch (given->tag) {
        case DW_TAG_rvalue_reference_type: return true;
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type:
        case DW_TAG_const_type:
        case DW_TAG_volatile_type:
        case DW_TAG_restrict_type:
        case DW_TAG_array_type:
        case DW_TAG_ptr_to_member_type: given = type_referred_by(given); continue;
        case DW_TAG_subroutine_type:
            for (const die_record* child : given->children())
                if (child->tag == DW_TAG_formal_parameter && type_is_spelt_otherwise(type_referred_by(child), depth + 1))
                    return true;
            given = type_referred_by(given);
            continue;
        default: break;
        }
        break;
    }
    // A class without a name, as a lambda's, is spelt "class {...}", the same for every such class.
    return given && (is_structure_tag(given->tag) || given->tag == DW_TAG_enumeration_type) &&
           (!die_string(given, DW_AT_name) || lies_in_function(given));
}

// Whether the type that the DIE stands for holds a named class or enumeration that a function defines, as itself,
// as what it points to or is made of, or among the template arguments of a class.
bool holds_local_argument(const die_record* child, int depth);

bool holds_local_type(const die_record* given, int depth = 0)
{
    constexpr int deepest = 16;
    for (int step = 0; given && step < deepest && depth < deepest; ++step) {
        switch (given->tag) {
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type:
        case DW_TAG_rvalue_reference_type:
        case DW_TAG_const_type:
        case DW_TAG_volatile_type:
        case DW_TAG_restrict_type:
        case DW_TAG_atomic_type:
        case DW_TAG_array_type: given = type_referred_by(given); continue;
        case DW_TAG_ptr_to_member_type:
            // The class of the member is spelt in the pointer's name: "int f()::Local::*".
            if (const attribute* owner = die_own_attribute(given, DW_AT_containing_type);
                owner && holds_local_type(follow_die_reference(given, *owner), depth + 1))
                return true;
            given = type_referred_by(given);
            continue;
        case DW_TAG_subroutine_type:
            for (const die_record* child : given->children())
                if (child->tag == DW_TAG_formal_parameter && holds_local_type(type_referred_by(child), depth + 1))
                    return true;
            given = type_referred_by(given);
            continue;
        case DW_TAG_enumeration_type: return die_string(given, DW_AT_name) && lies_in_function(given);
        default:
            if (!is_structure_tag(given->tag))
                return false;
            if (die_string(given, DW_AT_name) && lies_in_function(given))
                return true;
            // A class nested in an instance for such a type has it in its name too: "Impl<f()::Local>::State", and
            // so has an instance whose pack holds one: "Tuple<f()::Local&>".
            for (const die_record* scope = given; scope && is_structure_tag(scope->tag); scope = scope->parent)
                for (const die_record* child : scope->children())
                    if ((child->tag == DW_TAG_template_type_param ||
                         child->tag == DW_TAG_GNU_template_parameter_pack) &&
                        holds_local_argument(child, depth + 1))
                        return true;
            return false;
        }
    }
    return false;
}

// Whether a child of an instance is a type argument that holds a type that a function defines, or a pack of them
// that holds one.
bool holds_local_argument(const die_record* child, int depth)
{
    constexpr int deepest = 16;
    if (child->tag == DW_TAG_GNU_template_parameter_pack)
        return depth < deepest && std::ranges::any_of(child->children(), [&](const die_record* packed) {
                   return holds_local_argument(packed, depth + 1);
               });
    return child->tag == DW_TAG_template_type_param && holds_local_type(type_referred_by(child), depth);
}

void add_template_parameters(const die_record* die, std::vector<const die_record*>& parameters)
{
    for (const die_record* child : die->children())
        if (is_template_parameter_tag(child->tag))
            parameters.push_back(child);
        else if (child->tag == DW_TAG_GNU_template_parameter_pack)
            add_template_parameters(child, parameters);
}

// The DIE of the type that the DIE's type leads to, past the qualifiers, which the reader's types keep as flags of the
// type they qualify; none without a DIE.
const die_record* unqualified_type_die(const die_record* die)
{
    constexpr int deepest = 16;
    die = die ? type_referred_by(die) : nullptr;
    for (int step = 0; die && step < deepest &&
                       (die->tag == DW_TAG_const_type || die->tag == DW_TAG_volatile_type ||
                        die->tag == DW_TAG_restrict_type || die->tag == DW_TAG_atomic_type);
         ++step)
        die = type_referred_by(die);
    return die;
}

// A template argument spelt canonically from its type ("T const&", "T* const", "R (*&)(P)"), as the partial symbols
// spell it from the DIEs: the printer's "const T &" is canonical only once parsed again, and no parse takes every name
// that a function's class has, as that of a class in a conversion operator template ("A<int>::operator B<long><long,
// 0>() const::Local"). None for a type that those do not spell either: a typedef, an array, a function type that a
// qualifier applies to. `holder`, where known, is the DIE whose type the argument is: the reader's types keep an
// rvalue reference as a reference, and only the reference's DIE tells it, "T&&". `modified` where a pointer,
// reference or qualifier applies to the type.
std::optional<std::string> spelt_function_type(const type* function, const die_record* holder,
                                               std::string_view declarator, int depth, bool method = false);
std::optional<std::string> spelt_member_pointer(const type* pointer, const die_record* holder, int depth);

std::optional<std::string> spelt_argument(const type* argument, const die_record* holder, bool modified = false,
                                          int depth = 0, bool qualified = false)
{
    constexpr int deepest = 16;
    if (!argument || depth > deepest || (argument->is_const() && argument->is_volatile()))
        return std::nullopt; // the DIEs may give the two qualifiers in either order
    if (!qualified && (argument->is_const() || argument->is_volatile())) {
        std::optional<std::string> inner = spelt_argument(argument, holder, true, depth + 1, true);
        if (inner)
            inner->append(argument->is_const() ? " const" : " volatile");
        return inner;
    }
    switch (argument->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF: {
        // The DIE of each pointer or reference, beside its type; none once one is not such a DIE.
        const auto die_of = [](const die_record* at) {
            const die_record* die = unqualified_type_die(at);
            return die && !declarator_of_tag(die->tag).empty() ? die : nullptr;
        };
        const auto declarator_of = [](const type* t, const die_record* die) -> std::string_view {
            if (t->code() == TYPE_CODE_PTR)
                return "*";
            return die && die->tag == DW_TAG_rvalue_reference_type ? "&&" : "&";
        };
        // Only a reference, or what leads on to one, needs its DIE.
        const type* target = argument->target_type();
        const bool leads_on = target && (target->code() == TYPE_CODE_PTR || target->code() == TYPE_CODE_REF ||
                                         target->code() == TYPE_CODE_FUNC);
        const die_record* own = argument->code() == TYPE_CODE_REF || leads_on ? die_of(holder) : nullptr;
        // Pointers and references to a function are its declarator: "R (*&)(P)".
        std::string declarator(declarator_of(argument, own));
        const die_record* target_holder = own;
        for (; !modified && !qualified && target &&
               (target->code() == TYPE_CODE_PTR || target->code() == TYPE_CODE_REF) && !target->is_const() &&
               !target->is_volatile() && declarator.size() < deepest;
             target = target->target_type()) {
            target_holder = die_of(target_holder);
            declarator.insert(0, declarator_of(target, target_holder));
        }
        if (!modified && target && target->code() == TYPE_CODE_FUNC && !target->is_const() && !target->is_volatile())
            return spelt_function_type(target, target_holder, "(" + declarator + ")", depth + 1);
        std::optional<std::string> inner = spelt_argument(argument->target_type(), own, true, depth + 1);
        if (inner)
            inner->append(declarator_of(argument, own));
        return inner;
    }
    case TYPE_CODE_FUNC: return modified ? std::nullopt : spelt_function_type(argument, holder, "", depth + 1);
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR: return spelt_member_pointer(argument, holder, depth + 1);
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_VOID: return argument->name() ? std::optional<std::string>(argument->name()) : std::nullopt;
    default: return std::nullopt;
    }
}

// A function type, "R (P1, P2)", or with the declarator that points to it or refers to it, "R (*)(P1, P2)"; each
// parameter beside its DIE where the function type's DIE is known. A method's object is no parameter of the list but
// its qualifiers follow it: "R (C::*)(P1) const".
std::optional<std::string> spelt_function_type(const type* function, const die_record* holder,
                                               std::string_view declarator, int depth, bool method)
{
    const type* object = method ? method_object(function) : nullptr;
    if (method && (!object || function->has(TYPE_FLAG_LVALUE_METHOD) || function->has(TYPE_FLAG_RVALUE_METHOD)))
        return std::nullopt;
    const die_record* die = unqualified_type_die(holder);
    const auto next_parameter = [](const die_record* at) {
        while (at && at->tag != DW_TAG_formal_parameter)
            at = at->sibling;
        return at;
    };
    const std::span<field> parameters = function->fields();
    std::size_t count = 0;
    if (die && die->tag == DW_TAG_subroutine_type)
        for (const die_record* at = next_parameter(die->child); at; at = next_parameter(at->sibling))
            ++count;
    if (!die || die->tag != DW_TAG_subroutine_type || count != parameters.size())
        die = nullptr;

    std::optional<std::string> spelt = function->target_type()
                                           ? spelt_argument(function->target_type(), die, false, depth + 1)
                                           : std::string("void");
    if (!spelt)
        return std::nullopt;
    spelt->append(" ").append(declarator).append("(");
    const die_record* parameter_die = die ? next_parameter(die->child) : nullptr;
    const std::size_t first = object ? 1 : 0;
    if (object && parameter_die)
        parameter_die = next_parameter(parameter_die->sibling);
    for (std::size_t i = first; i < parameters.size(); ++i) {
        const std::optional<std::string> parameter = spelt_argument(parameters[i].type, parameter_die, false, depth + 1);
        if (!parameter)
            return std::nullopt;
        spelt->append(i > first ? ", " : "").append(*parameter);
        parameter_die = parameter_die ? next_parameter(parameter_die->sibling) : nullptr;
    }
    if (function->has(TYPE_FLAG_VARARGS))
        spelt->append(parameters.size() == first ? "..." : ", ...");
    spelt->append(")");
    if (object)
        spelt->append(object->is_const() ? " const" : "").append(object->is_volatile() ? " volatile" : "");
    return spelt;
}

// A pointer to a data member, "T C::*", or to a method, "R (C::*)(P) const", as the demangler spells it. `holder` is
// the DIE whose type the pointer is.
std::optional<std::string> spelt_member_pointer(const type* pointer, const die_record* holder, int depth)
{
    const die_record* own = unqualified_type_die(holder);
    if (own && own->tag != DW_TAG_ptr_to_member_type)
        own = nullptr;
    const type* owner = pointer->domain_type();
    const std::optional<std::string> scope = owner ? spelt_argument(owner, nullptr, true, depth + 1) : std::nullopt;
    if (!scope)
        return std::nullopt;
    const type* member = pointer->target_type();
    if (pointer->code() == TYPE_CODE_METHODPTR)
        return member && member->code() == TYPE_CODE_METHOD
                   ? spelt_function_type(member, own, "(" + *scope + "::*)", depth + 1, true)
                   : std::nullopt;
    std::optional<std::string> spelt = spelt_argument(member, own, true, depth + 1);
    if (spelt)
        spelt->append(" ").append(*scope).append("::*");
    return spelt;
}

// The DIEs spell a class or enumeration that a function defines bare among the template arguments of an instance's
// name, "Holder<Obj>", where the names of its methods qualify it by that function, "Holder<f()::Obj>", which keeps
// apart the instances for two functions' classes of one name. Each argument that holds such a type is spelt again from
// its type, whose name has the function; `name` stays where the DIE's parameters do not match its arguments.
const char* with_local_arguments_qualified(die_record* die, const char* name)
{
    dwarf_loaded_unit& unit = *die->unit;
    if (!is_structure_tag(die->tag) || !unit.is(language_number::cplus) || die->building_full_name)
        return name;
    // Most units define no class in a function, which is known once their DIEs have been looked at.
    if (unit.local_class_names && unit.local_class_names->empty())
        return name;
    const std::string_view text = name;
    if (!text.ends_with('>') || !may_spell_local_type(unit, text))
        return name;
    std::vector<const die_record*> parameters;
    add_template_parameters(die, parameters);
    // Which arguments hold such a type, each told once: the test follows the DIEs of their types.
    std::vector<bool> respelt_arguments(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        respelt_arguments[i] =
            parameters[i]->tag == DW_TAG_template_type_param && holds_local_type(type_referred_by(parameters[i]));
    if (std::ranges::none_of(respelt_arguments, std::identity()))
        return name;
    const auto places = template_argument_places(text);
    if (!places || places->size() != parameters.size())
        return name;

    const scoped_restore building(die->building_full_name, true);
    const scoped_restore counting(names_being_built, names_being_built + 1);
    mem_file respelt;
    std::size_t copied = 0;
    bool printed = false; // an argument as the type printer spells it, which only a parse makes canonical
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!respelt_arguments[i])
            continue;
        const die_record* parameter = parameters[i];
        const auto [start, end] = (*places)[i];
        respelt.write(text.substr(copied, start - copied));
        type* argument = die_attribute_type(parameter);
        if (const std::optional<std::string> spelt = spelt_argument(argument, parameter)) {
            respelt.write(*spelt);
        } else {
            c_print_type(argument, "", respelt, -1, 0);
            printed = true;
        }
        copied = end;
        // What closes the argument does not run into what closes the list.
        if (respelt.text().ends_with('>') && char_at(text, end) == '>')
            respelt.write(" ");
    }
    respelt.write(text.substr(copied));
    // The rest of the name is canonical already, and so are arguments spelt from the names of their classes: a name
    // made of them needs no parse.
    canonical_text_table& names = unit.dwarf.qualified_names;
    return printed ? names.canonical(respelt.text(), unit.dwarf.pool()) : names.keep(respelt.text(), unit.dwarf.pool());
}

// Whether the parameter list that the tree gives a function would be false: a parameter's type is spelt otherwise.
bool parameters_spelt_otherwise(const die_record* die)
{
    for (const die_record* scope : {die, declaring_die(die)})
        for (const die_record* child : scope->children())
            if (child->tag == DW_TAG_formal_parameter && !die_own_attribute(child, DW_AT_artificial) &&
                type_is_spelt_otherwise(type_referred_by(child)))
                return true;
    return false;
}

bool is_conversion_operator_name(std::string_view name)
{
    constexpr std::string_view keyword = "operator ";
    if (!name.starts_with(keyword))
        return false;
    const std::string_view target = name.substr(keyword.size());
    return !target.starts_with("new") && !target.starts_with("delete");
}

// The scope of a method whose linkage name the demangler cannot read, as the demangler spells it in the linkage name
// of another method that the class declares; empty where it reads none. Only for a method that the partial pass names
// in such a scope too, without demangling its own linkage name (its shares_class_scope): one of a named class in no
// function, that is no instance of a template, no conversion operator and no constructor inherited from a base.
std::string demangled_class_scope(const die_record* die)
{
    const die_record* declared = declaring_die(die);
    const die_record* holder = declared->parent;
    const char* own = die_name(declared);
    if (!own || std::strchr(own, '<') || is_conversion_operator_name(own) || !holder ||
        !is_structure_tag(holder->tag) ||
        std::ranges::any_of(die->children(), is_template_parameter_tag, &die_record::tag) ||
        std::ranges::any_of(declared->children(), is_template_parameter_tag, &die_record::tag))
        return {};
    const std::string_view class_name = text_or_empty(die_name(holder));
    const std::string_view name = own;
    if (class_name.empty() ||
        (die_own_attribute(declared, DW_AT_artificial) && name[0] != '~' && !name.starts_with("operator") &&
         !(class_name.starts_with(name) && (class_name.size() == name.size() || class_name[name.size()] == '<'))))
        return {};
    for (const die_record* outer = holder; outer && !is_unit_tag(outer->tag); outer = declaring_die(outer)->parent)
        if (!(outer->tag == DW_TAG_namespace || outer->tag == DW_TAG_module || is_structure_tag(outer->tag)) ||
            (is_structure_tag(outer->tag) && !die_name(outer)))
            return {};

    dwarf2_per_objfile& dwarf = die->unit->dwarf;
    for (const die_record* child : holder->children()) {
        const char* linkage = child->tag == DW_TAG_subprogram && child != declared ? die_linkage_name(child) : nullptr;
        const char* child_name = linkage ? die_name(child) : nullptr;
        if (!child_name)
            continue;
        const char* physname = physname_of_linkage_name(linkage, dwarf);
        if (physname_is_tree_name(linkage, physname, true))
            continue;
        const std::string_view text = cp_text_without_own_params(physname).value_or(physname);
        if (const std::optional<std::string_view> scope = scope_before(text, child_name))
            return std::string(*scope);
    }
    return {};
}

// The canonical spelling of a C++ name that ends in a terminator: the name itself when it needs no change.
const char* respell_cplus_name(std::string_view text, const dwarf_loaded_unit& unit)
{
    const char* const name = text.data();
    const auto canonicalize = [&] {
        const std::optional<std::string_view> canonical =
            cp_canonicalize_compound_in_place(text, unit.dwarf.partial_spellings.get());
        return canonical && *canonical != text ? unit.dwarf.pool().copy_string(*canonical) : name;
    };
    // One pass over the characters tells a plain identifier (is_plain_identifier) from a word that still needs
    // respelling, one that begins with a digit or is "signed" or "unsigned". Each is looked up, since every name that
    // the reader settles comes here.
    static constexpr auto identifier_characters = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = is_alnum(c) || c == '_';
        return table;
    }();
    if (std::ranges::all_of(text, [](char c) { return identifier_characters[static_cast<unsigned char>(c)]; })) {
        if ((text.empty() || !is_digit(text[0])) && text != "unsigned" && text != "signed")
            return name;
        return canonicalize();
    }

    // Anything else has to be parsed, once.
    canonical_name_table& known = unit.dwarf.canonical_names;
    const char* canonical = known.find(name);
    if (!canonical) {
        canonical = canonicalize();
        known.add(name, canonical);
    }
    return canonical;
}

// A function's linkage name is demangled in each unit that declares it, and the linker has merged equal strings: where
// the name lies stands for its text.
} // namespace

const char* physname_of_linkage_name(const char* linkage, dwarf2_per_objfile& dwarf)
{
    if (const char* physname = dwarf.demangled_linkage_names.find(linkage))
        return physname;
    const bool scanning = dwarf.reading_partial_symbols;
    canonical_name_table& known = scanning ? dwarf.scanned_linkage_names : dwarf.demangled_linkage_names;
    if (scanning)
        if (const char* physname = known.find(linkage))
            return physname;
    auto demangled = demangle_name_noting_qualifiers(linkage, demangle_params | demangle_ansi | demangle_return_drop);
    if (demangled && demangled->qualifier_may_end_item)
        cp_drop_parameter_qualifiers(demangled->text);
    const char* physname =
        demangled ? (scanning ? dwarf.scanned_physnames : dwarf.pool()).copy_string(demangled->text) : linkage;
    known.add(linkage, physname);
    return physname;
}

void forget_scanned_physnames(dwarf2_per_objfile& dwarf)
{
    // A few units' worth, so that emptying the table costs next to nothing.
    constexpr std::size_t names_kept = 2048;
    if (dwarf.scanned_linkage_names.size() < names_kept)
        return;
    dwarf.scanned_linkage_names.clear();
    dwarf.scanned_physnames.clear();
}

// A C++ name that the demangler cannot read is no name that anyone can type: the DIE tree spells it, with its
// parameter list, as the demangled name would.
bool physname_is_tree_name(const char* linkage, const char* physname, bool is_cplus)
{
    return physname == linkage && is_cplus && std::string_view(linkage).starts_with("_Z");
}

bool tree_misspells(std::string_view linkage, const char* name)
{
    // An inheriting constructor is "CI1 <base>" or "CI2 <base>" where another is "C1" or "C2".
    if (linkage.find("CI1") != std::string_view::npos || linkage.find("CI2") != std::string_view::npos)
        return true;
    // A conversion operator template's instance converts to a type of its template parameters, "T_" or "T0_" after
    // the "cv" of its name. Where some other function is a template too, that name costs no more than the tree's.
    constexpr std::string_view keyword = "operator ";
    if (!name || !std::string_view(name).starts_with(keyword))
        return false;
    const std::string_view target = std::string_view(name).substr(keyword.size());
    if (target.starts_with("new") || target.starts_with("delete"))
        return false;
    const std::size_t conversion = linkage.find("cv");
    for (std::size_t at = linkage.find('T', conversion); conversion != std::string_view::npos &&
                                                         at != std::string_view::npos;
         at = linkage.find('T', at + 1)) {
        std::size_t end = at + 1;
        while (end < linkage.size() && is_digit(linkage[end]))
            ++end;
        if (end < linkage.size() && linkage[end] == '_')
            return true;
    }
    return false;
}

std::optional<std::string_view> scope_before(std::string_view name, std::string_view own)
{
    if (name.size() <= own.size() + 2 || !name.ends_with(own) || !name.substr(0, name.size() - own.size()).ends_with("::"))
        return std::nullopt;
    return name.substr(0, name.size() - own.size() - 2);
}

const char* last_name_component(const char* name)
{
    const std::size_t separator = std::string_view(name).rfind("::");
    return separator == std::string_view::npos || separator == 0 ? name : name + separator + 2;
}

const char* canonicalize_cplus_name(const char* name, const dwarf_loaded_unit& unit)
{
    return canonicalize_cplus_name(std::string_view(name), unit).data();
}

// A name that lies in its section ends in a terminator, and so does each spelling made of it.
std::string_view canonicalize_cplus_name(std::string_view text, const dwarf_loaded_unit& unit)
{
    if (!unit.is(language_number::cplus))
        return text;

    const char* const name = text.data();
    const char* const spelt = respell_cplus_name(text, unit);
    return spelt == name ? text : std::string_view(spelt);
}

const char* die_name(const die_record* die)
{
    attribute* name = die_find_attribute(die, DW_AT_name);
    if (!name || !name->string()) {
        const char* qualified = is_structure_tag(die->tag) ? qualified_name_of_unnamed_structure(die) : nullptr;
        return qualified ? last_name_component(qualified) : nullptr;
    }

    // Asked for again and again, the name is only measured where its text decides.
    const char* text = name->string();
    if (is_unit_tag(die->tag) || die->tag == DW_TAG_enumeration_type || die->tag == DW_TAG_enumerator)
        return text;
    if (is_structure_tag(die->tag) && names_no_class(text))
        return nullptr; // how some compilers say that there is none
    if (die->tag == DW_TAG_subprogram && die->unit->is(language_number::java) && std::strcmp(text, "<init>") == 0)
        return java_constructor_name(die, text);
    return canonical_string(*name, *die->unit);
}

std::string_view die_scope_prefix(const die_record* die)
{
    check_host_stack();
    const dwarf_loaded_unit& unit = *die->unit;
    if (!has_scopes(unit))
        return {};
    if (const auto prefix = anonymous_struct_prefix(die))
        return *prefix;

    die_record* parent = declaring_die(die)->parent;
    if (!parent)
        return {};
    if (parent->building_full_name) {
        const auto shown = [](const char* name) { return name ? name : "<unknown>"; };
        complaint("template param type '%s' defined within parent '%s'", shown(die_name(die)), shown(die_name(parent)));
        return {};
    }

    const bool is_cplus = unit.is(language_number::cplus);
    if (parent->tag == DW_TAG_namespace) {
        const std::string_view name = tag_name_of(parent);
        return is_cplus && name == "::" ? std::string_view() : name; // an old compiler's name for the global scope
    }
    if (is_structure_tag(parent->tag) || parent->tag == DW_TAG_module)
        return tag_name_of(parent);
    // An unscoped enumeration's enumerators belong to the scope around it; a scoped one's to the enumeration.
    if (parent->tag == DW_TAG_enumeration_type && die->tag == DW_TAG_enumerator && die_flag(parent, DW_AT_enum_class))
        return tag_name_of(parent);
    if (!is_unit_tag(parent->tag))
        return die_scope_prefix(parent);
    if (is_cplus && !unit.dwarf.types.empty() && is_structure_tag(die->tag) && die->tag != DW_TAG_interface_type)
        return guess_structure_prefix(die);
    return {};
}

namespace {

// Most types take nothing from another DIE, and lie in a namespace or a class.
bool may_have_defining_function(const die_record* die)
{
    return die->attribute_names.may_have_link() ||
           (die->parent && (die->parent->tag == DW_TAG_subprogram || die->parent->tag == DW_TAG_lexical_block));
}

// The function whose body, or a block within it, holds the DIE; null for a DIE in a class, a namespace or a unit.
die_record* defining_function(const die_record* die)
{
    if (!may_have_defining_function(die))
        return nullptr;
    cycle_guard guard;
    die_record* outer = declaring_die(die)->parent;
    while (outer && outer->tag == DW_TAG_lexical_block && !guard.revisits(outer))
        outer = outer->parent;
    return outer && outer->tag == DW_TAG_subprogram ? outer : nullptr;
}

// The function's name as the linkage names of its local entities hold it: demangled with its parameters, or bare
// where the function has no linkage name, as main and a function of C linkage have not. Empty where the demangler
// cannot read it.
std::string_view scope_name_of_function(die_record* function)
{
    const char* linkage = die_linkage_name(function);
    if (!linkage)
        return text_or_empty(die_full_name(function));
    const char* physname = physname_of_linkage_name(linkage, function->unit->dwarf);
    return physname_is_tree_name(linkage, physname, true) ? std::string_view() : std::string_view(physname);
}

} // namespace

namespace {

// Out of the way of the many types that lie in no function.
[[gnu::noinline]] const char* qualified_by_defining_function(die_record* die, const char* name)
{
    die_record* function = defining_function(die);
    const std::string_view function_name = function ? scope_name_of_function(function) : std::string_view();
    if (function_name.empty())
        return name;
    // The tree qualifies the type by the scope around the function, if at all.
    const dwarf_loaded_unit& unit = *die->unit;
    std::string_view own = name;
    const std::string_view around = die_scope_prefix(die);
    if (!around.empty() && own.size() > around.size() + 2 && own.starts_with(around) &&
        own.substr(around.size(), 2) == "::")
        own.remove_prefix(around.size() + 2);
    return unit.dwarf.qualified_names.keep(join_scope_names(function_name, own, name_kind::full, unit),
                                           unit.dwarf.pool());
}

} // namespace

const char* function_qualified_type_name(die_record* die, const char* name)
{
    if (!name || !die->unit->is(language_number::cplus) || !may_have_defining_function(die))
        return name;
    return qualified_by_defining_function(die, name);
}

std::string join_scope_names(std::string_view prefix, std::string_view suffix, name_kind kind,
                             const dwarf_loaded_unit& unit)
{
    std::string joined;
    join_scope_names_into(joined, prefix, suffix, kind, unit);
    return joined;
}

void join_scope_names_into(std::string& joined, std::string_view prefix, std::string_view suffix, name_kind kind,
                           const dwarf_loaded_unit& unit)
{
    std::string_view lead, separator = "::";
    if (prefix.empty() || suffix.empty()) {
        separator = "";
    } else if (unit.is(language_number::java)) {
        separator = ".";
    } else if (unit.is(language_number::fortran) && kind == name_kind::physname) {
        lead = "__";
        separator = "_MOD_";
    }

    // The reader joins the scope of nearly every name it reads: one allocation at most, and a copy of each piece.
    joined.resize(lead.size() + prefix.size() + separator.size() + suffix.size());
    char* at = joined.data();
    const auto copy = [&](std::string_view piece) {
        if (!piece.empty())
            std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    copy(lead);
    copy(prefix);
    for (const char c : separator) // a few characters
        *at++ = c;
    copy(suffix);
}

namespace {

// An inlined copy of a function bears the function's name, as its out-of-line copy does; its own DIE is in its
// caller's scope, which says nothing of the function's. A copy inlined into another inlined function names the DIE
// of that function's abstract tree, which names the function in turn.
die_record* inlined_function_origin(die_record* die)
{
    if (die->tag != DW_TAG_inlined_subroutine)
        return nullptr;
    for (cycle_guard guard; die && die->tag == DW_TAG_inlined_subroutine && !guard.revisits(die);) {
        const attribute* origin = die_own_attribute(die, DW_AT_abstract_origin);
        die = origin ? follow_die_reference(die, *origin) : nullptr;
    }
    return die && die->tag == DW_TAG_subprogram ? die : nullptr;
}

} // namespace

const char* die_full_name(die_record* die)
{
    if (die_record* origin = inlined_function_origin(die))
        return die_qualified_name(origin, name_kind::full);
    return die_qualified_name(die, name_kind::full);
}

const char* die_physname(die_record* die)
{
    if (die_record* origin = inlined_function_origin(die))
        die = origin;
    const char* linkage = die_needs_qualified_name(die) ? die_linkage_name(die) : nullptr;
    if (!linkage)
        return die_qualified_name(die, name_kind::physname);

    const dwarf_loaded_unit& unit = *die->unit;
    const demangle_options style =
        unit.is(language_number::java) ? demangle_java_names | demangle_return_postfix : demangle_return_drop;
    const char* physname = linkage;
    if (unit.is(language_number::go)) {
    } else if (unit.is(language_number::java)) {
        if (const auto demangled = demangle_name(linkage, demangle_params | demangle_ansi | style))
            physname = unit.dwarf.pool().copy_string(*demangled);
    } else {
        physname = physname_of_linkage_name(linkage, unit.dwarf);
        if (physname_is_tree_name(linkage, physname, unit.is(language_number::cplus))) {
            // A parameter list that the tree would spell falsely is left out: the name without it is still the
            // function's, as the partial symbols have it.
            if (tree_spells_function(die, linkage)) {
                if (const char* computed = die_qualified_name(die, name_kind::physname, demangled_class_scope(die),
                                                              !parameters_spelt_otherwise(die)))
                    if (!spells_local_class_bare(die, linkage, computed))
                        return computed;
            }
        }
    }

    if (check_physname)
        if (const std::string_view computed = text_or_empty(die_qualified_name(die, name_kind::physname));
            computed != physname)
            complaint("Computed physname <%s> does not match demangled <%s> (from linkage <%s>) - DIE at 0x%x [in "
                      "module %s]",
                      computed, physname, linkage, die->offset, unit.module());
    return physname;
}

void note_type_name(die_record* die, const char* name)
{
    // Outside the making of another name, die_physname would join the same scope to the same name again. Printed
    // template arguments are left out: what they print may change meanwhile.
    if (!name || names_being_built != 0 || !die->unit->is(language_number::cplus) ||
        (die_needs_qualified_name(die) && die_linkage_name(die)))
        return;
    const char* simple = die_name(die);
    if (!simple || (std::string_view(simple).find('<') == std::string_view::npos &&
                    std::ranges::any_of(die->children(), is_template_parameter_tag, &die_record::tag)))
        return;
    noted = {die, name};
}

const char* take_type_physname(const die_record* die)
{
    const noted_type_name taken = std::exchange(noted, {});
    return taken.die == die ? taken.name : nullptr;
}

die_record* die_namespace_extension(const die_record* die)
{
    const attribute* extended = die_find_attribute(die, DW_AT_extension);
    return extended ? follow_die_reference(die, *extended) : nullptr;
}

const char* namespace_display_name(const die_record* die, bool& anonymous)
{
    anonymous = false;
    for (cycle_guard guard; die && !guard.revisits(die); die = die_namespace_extension(die))
        if (const char* name = die_name(die))
            return name;
    anonymous = true;
    return cp_anonymous_namespace.data();
}

} // namespace kiv
