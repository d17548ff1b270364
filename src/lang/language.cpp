// The registry of languages, the choice of the current one, and the three pseudo-languages.
#include "lang/language.h"

#include "arch/defaults.h"
#include "arch/kivarch.h"
#include "cli/completer.h"
#include "cli/execute.h"
#include "cli/setting.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/expression.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/checks.h"
#include "lang/type_print.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/symbol_file.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/arithmetic.h"
#include "value/builtin_types.h"
#include "value/print.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <array>

namespace kiv {
namespace {

// The pseudo-languages can be selected, but can neither parse nor print.

[[noreturn]] void unimplemented(std::string_view operation)
{
    // Never returns, so the pseudo-language callbacks that end here need no fallback. The
    // operation's name completes the message: "printchar" gives "unk_lang_printchar".
    throw_formatted_error("internal error - unimplemented function unk_lang_%s called.", operation);
}

// Sets two fields only. The primitive type list stays empty, so name lookups in it give null, and
// the null size type makes language_size_type fall back to unsigned int.
void unk_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    data.string_char_type = arch_builtin_types(arch).builtin_char;
    data.default_bool_type = arch_builtin_types(arch).builtin_int;
}

// Fields not named below are zero-initialized. That leaves the trampoline, class-name and
// name-comparison callbacks null, which their callers must test for, both check levels off and the
// string lower bound 0. The parser's 1 signals failure, since 0 is success.
constexpr language_record pseudo_language(const char* name, language_number number)
{
    return {
        .la_name = name,
        .la_number = number,
        .la_expression_ops = &standard_expression_ops,
        .la_parser = [] { return 1; },
        .la_parse_error =
            [](std::string_view) { throw_formatted_error("Attempted to parse an expression with unknown language"); },
        .la_post_parser = default_post_parser,
        .la_print_char = [](int, type*, ui_file&) { unimplemented("printchar"); },
        .la_print_string = [](ui_file&, type*, std::span<const byte>, std::string_view, bool,
                              const value_print_settings&) { unimplemented("printstr"); },
        .la_emit_char = [](int, type*, ui_file&, char) { unimplemented("emit_char"); },
        .la_print_type = [](type*, std::string_view, ui_file&, int, int) { unimplemented("print_type"); },
        .la_print_typedef = unsupported_print_typedef,
        .la_val_print = [](const value_view&, ui_file&, int,
                           const value_print_settings&) { unimplemented("val_print"); },
        .la_value_print = [](value*, ui_file&, const value_print_settings&) { unimplemented("value_print"); },
        .la_read_var_value = default_read_var_value,
        .la_this_name = "this",
        .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
        .la_lookup_transparent_type = basic_lookup_transparent_type,
        .la_demangle = demangle_name,
        .la_c_style_arrays = true,
        .la_word_break_characters = default_word_break_characters,
        .la_completion_list = default_make_symbol_completion_list,
        .la_arch_info = unk_lang_arch_info,
        .la_print_array_index = default_print_array_index,
        .la_pass_by_reference = default_pass_by_reference,
        .la_get_string = default_get_string,
        .la_iterate_over_symbols = iterate_over_symbols,
        .la_magic = language_magic,
    };
}

// "auto" and "local" carry the same number, so a search by number cannot tell them apart: it
// returns whichever was registered first.
constexpr language_record auto_language = pseudo_language("auto", language_number::automatic);
constexpr language_record local_language = pseudo_language("local", language_number::automatic);
constexpr language_record unknown_language = pseudo_language("unknown", language_number::unknown);

// Holds pointers, not copies, in order of registration. That order decides which record wins when
// two share a number and which trampoline callback is asked first.
std::vector<const language_record*> language_registry;
std::vector<const char*> language_names; // the choices of "set language"
const char* language_setting = "auto";

// Each language's entry is filled when it is first wanted.
using arch_data_table = std::array<std::optional<language_arch_data>, language_count>;
// One table per architecture, indexed by language number. Records with the same number therefore
// share an entry, as "auto" and "local" do, so they must fill it alike.
const data_key<kivarch, arch_data_table> language_arch_data_key;

const language_arch_data& arch_data(const language_record* language, kivarch* arch)
{
    // The record must not be null and its number must be below language_count, because it is used
    // as an index without a check.
    auto& entry = language_arch_data_key.get_or_create(arch)[static_cast<std::size_t>(language->la_number)];
    if (!entry) {
        entry.emplace();
        // A language without this callback keeps a default entry: no primitive types and null
        // pointers.
        if (language->la_arch_info)
            language->la_arch_info(arch, *entry);
    }
    return *entry;
}

// Runs after language_setting has taken its new value. Both "auto" and "local" map to the
// automatic number and so take the second branch, where the frame's language is preferred and
// set_initial_language is used only when that is unknown.
void set_language_command(bool)
{
    const language_number chosen = language_number_by_name(language_setting);
    if (chosen != language_number::automatic) {
        language_mode = selection_mode::manual;
        language_select(chosen);
    } else {
        language_mode = selection_mode::automatic;
        if (const language_number of_frame = get_frame_language(); of_frame != language_number::unknown)
            language_select(of_frame);
        else
            set_initial_language();
    }
    // The user has just chosen, so the new language counts as already announced. Otherwise
    // check_frame_language_change would see a difference at the end of the command and could
    // announce it again.
    expected_language = current_language;
}

void show_language_command(ui_file& stream, std::string_view)
{
    const bool manual = language_mode == selection_mode::manual;
    // With C current this prints "c" in manual mode and "auto; currently c" in automatic mode,
    // assuming the record's name is "c".
    filtered_fprintf(stream, "The current source language is \"%s%s\".\n", manual ? "" : "auto; currently ",
                     current_language->la_name);
    if (!manual)
        return;
    const language_number of_frame = get_frame_language();
    if (of_frame != language_number::unknown && of_frame != current_language->la_number)
        filtered_fputs("Warning: the current language does not match this frame.\n", stream);
}

std::string set_language_help()
{
    std::string help = "Set the current source language.\nThe currently understood settings are:\n\n"
                       "local or auto    Automatic setting based on source file\n";
    // Skips "auto" and "local", which the fixed line above already covers, and any language
    // numbered below them. A record named "java" gives "Use the Java language": the first letter
    // is raised and the rest is printed from the second character on. The width of 16 plus a space
    // lines up with the fixed line.
    for (const language_record* language : language_registry)
        if (language->la_number > language_number::automatic)
            string_appendf(help, "%-16s Use the %c%s language\n", language->la_name, to_upper(language->la_name[0]),
                           language->la_name + 1);
    return help;
}

} // namespace

// Must never be null, as it is dereferenced without a test throughout. It starts at a real record
// so that this holds even before anything is registered.
const language_record* current_language = &auto_language;
const language_record* expected_language = nullptr;
selection_mode language_mode = selection_mode::automatic;

// The registry keeps the address of the record, which must therefore outlive it; the callers here
// pass constants with static lifetime.
void add_language(const language_record& record)
{
    // The magic number is the last field, so a record whose initializer leaves it out has 0 here
    // and is rejected before it enters the registry.
    if (record.la_magic != language_magic) {
        unfiltered_fprintf(*std_err_stream, "Magic number of %s language struct wrong\n", record.la_name);
        KIV_INTERNAL_ERROR("failed internal consistency check");
    }
    // Both lists must grow before the command is added below, because set_language_help walks the
    // registry to build its text.
    language_registry.push_back(&record);
    language_names.push_back(record.la_name);

    // The choices and the help have changed, so the command replaces its predecessor.
    add_setshow_enum_cmd(language_setting, language_names,
                         {.name = "language",
                          .category = command_class::support,
                          .set_doc = set_language_help(),
                          .show_doc = "Show the current source language.",
                          .show_function = show_language_command,
                          .after_set = set_language_command});
}

const language_record* language_record_by_number(language_number number)
{
    const auto found = std::ranges::find(language_registry, number, &language_record::la_number);
    return found != language_registry.end() ? *found : nullptr;
}

// Compares the text of the names, exactly and with case. The result unknown can mean either that
// no such name is registered or that the "unknown" language itself was asked for.
language_number language_number_by_name(std::string_view name)
{
    const auto found = std::ranges::find(language_registry, name, &language_record::la_name);
    return found != language_registry.end() ? (*found)->la_number : language_number::unknown;
}

const char* language_name_of(language_number number)
{
    const language_record* language = language_record_by_number(number);
    return language ? language->la_name : "Unknown";
}

// An unregistered number changes nothing, yet the current number is still returned, so a caller
// can always pass the result back to restore the state. Leaves language_mode and expected_language
// alone.
language_number language_select(language_number number)
{
    const language_number previous = current_language->la_number;
    if (const language_record* language = language_record_by_number(number)) {
        current_language = language;
        // Automatic check levels follow the current language, so they must be taken again after
        // each switch.
        set_type_range_case();
    }
    return previous;
}

void language_info(bool quietly)
{
    if (quietly && expected_language == current_language)
        return;
    // Marks the language as announced, so a second quiet call prints nothing until the language
    // changes.
    expected_language = current_language;
    unfiltered_printf("Current language:  %s\n", language_setting);
    show_language_command(*std_out_stream, {});
    if (!quietly)
        print_check_settings();
}

std::optional<std::string> language_demangle(const language_record* language, std::string_view mangled,
                                             demangle_options options)
{
    return language && language->la_demangle ? language->la_demangle(mangled, options) : std::nullopt;
}

std::optional<std::string> language_class_name_from_physname(const language_record* language, std::string_view physname)
{
    if (!language || !language->la_class_name_from_physname)
        return std::nullopt;
    return language->la_class_name_from_physname(physname);
}

core_addr skip_language_trampoline(frame_record* frame, core_addr pc)
{
    // The first nonzero answer wins. A callback that returns 0 only passes the question on to the
    // next language.
    for (const language_record* language : language_registry)
        if (language->la_skip_trampoline)
            if (const core_addr target = language->la_skip_trampoline(frame, pc))
                return target;
    return 0;
}

bool language_pass_by_reference(type* passed)
{
    return current_language->la_pass_by_reference(passed);
}

type* language_string_char_type(const language_record* language, kivarch* arch)
{
    return arch_data(language, arch).string_char_type;
}

type* language_size_type(const language_record* language, kivarch* arch)
{
    // Null when the language left its size type out.
    type* own = arch_data(language, arch).size_type;
    return own ? own : arch_builtin_types(arch).builtin_unsigned_int;
}

// A signed 4-byte type holds up to 2147483647, so a size of 2147483648 needs the unsigned type. A
// signed 8-byte type holds every 32-bit size. The typedef is resolved only for the test; the
// language's own type is returned unresolved.
type* language_size_type_holding(const language_record* language, kivarch* arch, std::uint32_t size)
{
    type* own = language_size_type(language, arch);
    const type* resolved = check_typedef(own);
    if (resolved->is_unsigned() || resolved->length > sizeof(size) ||
        size <= (std::uint64_t{1} << (resolved->length * 8 - 1)) - 1)
        return own;
    type* unsigned_int = arch_builtin_types(arch).builtin_unsigned_int;
    // Where unsigned int has 2 bytes it could not hold every 32-bit size, so unsigned long long is
    // used instead.
    return unsigned_int->length >= sizeof(size) ? unsigned_int : arch_builtin_types(arch).builtin_unsigned_long_long;
}

type* language_bool_type(const language_record* language, kivarch* arch)
{
    const language_arch_data& data = arch_data(language, arch);
    if (data.bool_type_name) {
        // Looked up afresh on each call, unlike the cached entry. A symbol of that name that has
        // no type, or whose type is not a boolean, is ignored in favour of the default.
        const symbol* own = lookup_symbol(data.bool_type_name, nullptr, VAR_DOMAIN).sym;
        if (own && own->type && own->type->code() == TYPE_CODE_BOOL)
            return own->type;
    }
    return data.default_bool_type;
}

type* language_lookup_primitive_type(const language_record* language, kivarch* arch, std::string_view name)
{
    for (type* primitive : arch_data(language, arch).primitive_types)
        if (name == primitive->name())
            return primitive;
    return nullptr;
}

// Does not call check_typedef, so a caller that wants typedefs seen through should resolve the
// type first.
bool type_is_pointer_or_reference(type* tested)
{
    return tested->code() == TYPE_CODE_PTR || tested->code() == TYPE_CODE_REF;
}

std::string_view default_word_break_characters()
{
    // The underscore is absent, so "my_var" stays one word, while "." and ":" are present:
    // completing "a.my_v" starts at "my_v".
    return " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-";
}

void default_post_parser(expression&, bool) {}

// Prints an index of 3 as "[3] = ". The index goes through the current language, whichever record
// this function was reached from.
void default_print_array_index(value* index, ui_file& stream, const value_print_settings& options)
{
    filtered_fputs("[", stream);
    current_language->la_value_print(index, stream, options);
    filtered_fputs("] = ", stream);
}

fetched_string default_get_string(value*, std::optional<std::size_t>)
{
    throw_formatted_error("Getting a string is unsupported in this language.");
}

bool default_pass_by_reference(type*)
{
    return false;
}

void check_frame_language_change()
{
    // Kept between calls, so that one mismatch is reported once and not after every command.
    static bool warned = false;

    frame_record* frame = get_selected_frame_if_any();
    if (current_language != expected_language) {
        if (language_mode == selection_mode::automatic && info_verbose)
            language_info(true);
        // A change of language makes the earlier warning stale, so a mismatch with the new one may
        // be reported again.
        warned = false;
    }
    if (!frame || warned)
        return;
    const language_number frame_language = get_frame_language();
    if (frame_language != language_number::unknown && frame_language != current_language->la_number) {
        filtered_puts("Warning: the current language does not match this frame.\n");
        warned = true;
    }
}

void _initialize_language()
{
    language_passes_by_reference = language_pass_by_reference;
    command_execution_hooks.line_finished = check_frame_language_change;
    // Reads current_language at each call, so the hook follows later switches without being
    // installed again.
    language_word_break_characters = [] { return current_language->la_word_break_characters(); };
    add_check_commands();
    // Must come before "local": with the shared number, the first one registered is what
    // language_select finds.
    add_language(auto_language);
    add_language(local_language);
    add_language(unknown_language);
    // Has to follow the registration, since selecting an unregistered number does nothing. The
    // pointer already starts at this record; what the call adds is setting the automatic check
    // levels.
    language_select(language_number::automatic);
}

} // namespace kiv
