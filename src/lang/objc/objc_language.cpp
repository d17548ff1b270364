// The Objective-C record, its printers, its method names, and what it asks of the program's run-time library.
#include "lang/objc/objc_language.h"

#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/catchers.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "expr/builder.h"
#include "expr/expression.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "target/memory.h"
#include "target/target.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// The number of an object file's minimal symbols whose names have the method form, once a search has counted them:
// a file that has none is passed over by later searches.
const data_key<objfile, int> objc_objfile_data;

// The selector of each message expression being parsed, innermost last.
struct msglist_frame {
    // Grows piece by piece while the message is parsed: the keywords "setX" and "y", with a colon
    // after each, leave "setX:y:", the spelling the run-time library is asked for.
    std::string selector;
    // Can exceed the number of colons, because an unnamed further argument raises it and leaves
    // the selector alone.
    int argument_count = 0;
};
// A parse that throws inside a message leaves its entries here, so clear_msglists has to run
// before the next parse, or new keywords would join an old selector.
std::vector<msglist_frame> msglist_stack;

// Calls the first run-time function that exists of the two with the name's address.
core_addr call_lookup_function(kivarch* arch, std::string_view name, const char* first, const char* second,
                               const char* complaint_text)
{
    // The lookup runs code in the program and so needs a live thread. Without one the answer is 0,
    // the same as for an unknown name, and no complaint is made.
    if (!target_has_execution_current_thread())
        return 0;
    // FIRST wins when both exist. The choice rests on the symbols alone, so a program with neither
    // function costs a complaint and no call.
    const char* function = lookup_minimal_symbol(first) ? first : lookup_minimal_symbol(second) ? second : nullptr;
    if (!function) {
        complaint("%s", complaint_text);
        return 0;
    }
    std::string text(name);
    type* char_type = arch_builtin_types(arch).builtin_char;
    // The called function reads the name from the program's own memory, so the text is copied
    // there first. The extra byte is the terminating zero that c_str() provides; without it a C
    // function could not find the end of the name.
    value* string = value_coerce_to_target(
        value_cstring({reinterpret_cast<const byte*>(text.c_str()), text.size() + 1}, char_type));
    // The function expects a char pointer, so the array is passed as the address of its first
    // element.
    value* argument = value_coerce_array(string);
    value* result = call_function_by_hand(find_function_in_inferior(function).function, {&argument, 1});
    return static_cast<core_addr>(value_as_long(result));
}

} // namespace

// Characters and strings.

void objc_emit_char(int character, type*, ui_file& stream, char quoter)
{
    // Keeps the low eight bits, so a character of -1 is handled as 255 and the range tests below
    // meet no negative number.
    const unsigned char c = static_cast<unsigned char>(character);
    switch (c) {
    case 7: return filtered_fputs("\\a", stream);
    case 8: return filtered_fputs("\\b", stream);
    case 9: return filtered_fputs("\\t", stream);
    case 10: return filtered_fputs("\\n", stream);
    case 12: return filtered_fputs("\\f", stream);
    case 13: return filtered_fputs("\\r", stream);
    case 27: return filtered_fputs("\\e", stream);
    default: break;
    }
    // Three octal digits: 1 prints as \001 and 127 as \177. A byte of 200 prints as \310 when
    // print_sevenbit_strings is set and goes out raw otherwise, while 128 to 159 are escaped
    // either way.
    if (c < 32 || (c >= 127 && c < 160) || (c >= 160 && print_sevenbit_strings)) {
        filtered_fprintf(stream, "\\%.3o", static_cast<int>(c));
        return;
    }
    // The quote in use is the one escaped, so an apostrophe inside a string and a double quote
    // inside a character constant stay plain.
    if (c == '\\' || c == static_cast<unsigned char>(quoter))
        filtered_fputs("\\", stream);
    filtered_fputs(std::string_view(reinterpret_cast<const char*>(&c), 1), stream);
}

void objc_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    objc_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

void objc_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view,
                   bool force_ellipses, const value_print_settings& options)
{
    std::size_t length = bytes.size();
    // One trailing zero is dropped as the terminator: the bytes 'a', 'b', 0 print as "ab", but of
    // two trailing zeros the first is still shown. With FORCE_ELLIPSES the last byte counts as
    // content, and an empty text prints as the dots alone.
    if (!force_ellipses) {
        if (length > 0 && bytes[length - 1] == 0)
            --length;
        if (length == 0) {
            filtered_fputs("\"\"", stream);
            return;
        }
    }
    const std::string_view quote = options.inspect ? "\\\"" : "\"";
    std::size_t i = 0;
    std::size_t printed = 0;
    bool in_quotes = false;
    bool need_comma = false;
    while (i < length && printed < options.elements) {
        check_quit();
        if (need_comma) {
            filtered_fputs(", ", stream);
            need_comma = false;
        }
        // Length of the run of equal bytes that starts at i, so at least 1.
        std::size_t reps = 1;
        while (i + reps < length && bytes[i + reps] == bytes[i])
            ++reps;
        // With a threshold of 10, twelve 'a's followed by "bc" print as 'a' <repeats 12 times>,
        // "bc". The comparison is strict, so a run of exactly ten is written out inside the
        // quotes.
        if (reps > options.repeats) {
            if (in_quotes) {
                filtered_fputs(quote, stream);
                filtered_fputs(", ", stream);
                in_quotes = false;
            }
            objc_printchar(bytes[i], element_type, stream);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(reps));
            i += reps;
            // A collapsed run is charged at the threshold, not at its real length: with a
            // threshold of 10, a thousand zeros use up 10 of the element limit.
            printed += options.repeats;
            need_comma = true;
        } else {
            if (!in_quotes) {
                filtered_fputs(quote, stream);
                in_quotes = true;
            }
            objc_emit_char(bytes[i], element_type, stream, '"');
            ++i;
            ++printed;
        }
    }
    if (in_quotes)
        filtered_fputs(quote, stream);
    // i falls short of length when the element limit ended the loop, and the dots then show that
    // more bytes follow.
    if (force_ellipses || i < length)
        filtered_fputs("...", stream);
}

// Method names.

std::optional<std::string> objc_demangle(std::string_view mangled, demangle_options)
{
    // "_i_Foo_Bar_setX_y_" becomes "-[Foo(Bar) setX:y:]", and "_c_Foo__alloc" becomes "+[Foo
    // alloc]".
    const bool is_instance = mangled.starts_with("_i_");
    if (!is_instance && !mangled.starts_with("_c_"))
        return std::nullopt;
    std::string result = is_instance ? "-[" : "+[";
    std::string_view rest = mangled.substr(3);
    // Underscores that open the class name belong to it: "_i__Foo__bar" has the class "_Foo". If
    // the search for the end of the class did not start after them, the class would come out
    // empty.
    const std::size_t leading = rest.find_first_not_of('_');
    if (leading == std::string_view::npos)
        return std::nullopt;
    const std::size_t class_end = rest.find('_', leading);
    if (class_end == std::string_view::npos)
        return std::nullopt;
    result += rest.substr(0, class_end);
    rest.remove_prefix(class_end + 1);
    // A second '_' right after the class stands for an empty category, so no parentheses are
    // written.
    if (consume_prefix(rest, "_")) {
        result += ' ';
    } else {
        const std::size_t category_end = rest.find('_');
        if (category_end == std::string_view::npos)
            return std::nullopt;
        result.append("(").append(rest.substr(0, category_end)).append(") ");
        rest.remove_prefix(category_end + 1);
    }
    const std::size_t selector_start = rest.find_first_not_of('_');
    // Leading underscores stay part of the selector, as in "_init". When nothing but underscores
    // is left, selector_start is npos and the min takes the whole rest.
    result += rest.substr(0, std::min(selector_start, rest.size()));
    if (selector_start != std::string_view::npos) {
        std::string selector(rest.substr(selector_start));
        // The stored form uses '_' where the selector has a colon, so past the leading ones each
        // '_' turns into ':'.
        std::ranges::replace(selector, '_', ':');
        result += selector;
    }
    return result + "]";
}

namespace {

constexpr bool is_word_character(char c)
{
    return is_alnum(c) || c == '_';
}

constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skip_spaces(std::string_view text, std::size_t at)
{
    // Stops at text.size() when nothing but blanks is left, so callers test the bound before they
    // index.
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

// Letters, digits, '_' and ':', with blanks dropped, up to the first other character.
std::size_t read_selector(std::string_view text, std::size_t at, std::string& selector)
{
    // SELECTOR is appended to, not cleared, so it must come in empty. "setX: y:" is read as
    // "setX:y:", and the result is the index of the character that ended the reading, or the
    // text's size.
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (is_word_character(c) || c == ':')
            selector += c;
        else if (!is_space(c))
            break;
    }
    return at;
}

// A selector alone, as "bar:baz:" or 'bar:baz:'.
std::optional<std::size_t> split_bare_selector(std::string_view text, std::string& selector)
{
    std::size_t at = skip_spaces(text, 0);
    const bool quoted = at < text.size() && text[at] == '\'';
    if (quoted)
        at = skip_spaces(text, at + 1);
    at = read_selector(text, at, selector);
    // Reading may end at the end of the text or at a quote. Another character, such as '(' or '.',
    // means that the text is no selector alone.
    if (at < text.size() && text[at] != '\'')
        return std::nullopt;
    at = skip_spaces(text, at);
    // A closing quote is taken when an opening one was seen; otherwise it stays in the text for
    // the caller.
    if (quoted && at < text.size() && text[at] == '\'')
        at = skip_spaces(text, at + 1);
    return at;
}

} // namespace

// From "-[Foo(Bar) setX: y:] rest" this gives kind '-', class "Foo", category "Bar" and selector
// "setX:y:", and returns the index of the 'r', since the blanks after the name are taken too. On
// failure METHOD may hold the parts read so far.
std::optional<std::size_t> split_method_name(std::string_view text, objc_method_name& method)
{
    method = {};
    std::size_t at = skip_spaces(text, 0);
    const bool quoted = at < text.size() && text[at] == '\'';
    if (quoted)
        at = skip_spaces(text, at + 1);
    // The sign may be missing; kind then stays 0, and find_imps matches class and instance methods
    // alike.
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        method.kind = text[at++];
    at = skip_spaces(text, at);
    if (at >= text.size() || text[at] != '[')
        return std::nullopt;
    ++at;
    const std::size_t class_start = at;
    while (at < text.size() && is_word_character(text[at]))
        ++at;
    method.class_name = text.substr(class_start, at - class_start);
    // Kept to tell whether a blank followed the class name: in "[Foo]" the position has not moved
    // past this point, and the text is refused.
    const std::size_t after_class = at;
    at = skip_spaces(text, at);
    if (at < text.size() && text[at] == '(') {
        at = skip_spaces(text, at + 1);
        const std::size_t category_start = at;
        while (at < text.size() && is_word_character(text[at]))
            ++at;
        // Set even for empty parentheses. To find_imps a missing category matches whatever it
        // meets, while an empty one is compared like a name.
        method.category = std::string(text.substr(category_start, at - category_start));
        if (at < text.size())
            ++at; // the ')'
    } else if (at == after_class) {
        return std::nullopt; // the selector must be set off by a blank
    }
    at = read_selector(text, at, method.selector);
    if (at >= text.size() || text[at] != ']')
        return std::nullopt;
    at = skip_spaces(text, at + 1);
    // An opening quote obliges a closing one after the bracket; blanks may stand between them.
    if (quoted) {
        if (at >= text.size() || text[at] != '\'')
            return std::nullopt;
        at = skip_spaces(text, at + 1);
    }
    return at;
}

namespace {

// Only this language's demangler writes a name that begins "+[" or "-[", but for one that holds it already. So the
// names of a large program of another language need not be demangled to be passed over, nor even measured: one
// search for the bracket, which their names hardly ever hold, passes over each.
bool may_print_as_method(const char* linkage_name)
{
    // These are the two prefixes objc_demangle accepts, so such a name may turn into the method
    // form when displayed.
    if (std::strncmp(linkage_name, "_i_", 3) == 0 || std::strncmp(linkage_name, "_c_", 3) == 0)
        return true;
    // The sign is looked for before the bracket, hence the test that the bracket is not the first
    // character. Brackets without a sign are passed over and the search goes on behind them.
    for (const char* bracket = std::strchr(linkage_name, '['); bracket; bracket = std::strchr(bracket + 1, '['))
        if (bracket != linkage_name && (bracket[-1] == '+' || bracket[-1] == '-'))
            return true;
    return false;
}

} // namespace

// Tries the text as a full method name, then as a bare selector. If it is neither, TEXT stays
// whole; otherwise the part read is removed even when no implementation was found.
std::vector<std::string> find_imps(std::string_view& text)
{
    objc_method_name wanted;
    std::optional<std::size_t> consumed = split_method_name(text, wanted);
    const bool bare = !consumed;
    if (bare) {
        // The failed attempt may have filled some parts. A bare selector needs kind, class and
        // category unset, so that methods of whatever class can match.
        wanted = {};
        if (!(consumed = split_bare_selector(text, wanted.selector)))
            return {};
    }

    std::vector<std::string> names;
    for (objfile* file : current_objfiles()) {
        // A known count of 0 skips the file. Another known count saves no work here and is
        // compared with the new one after the loop.
        const int* known_count = objc_objfile_data.get(file);
        if (known_count && *known_count == 0)
            continue;
        int count = 0;
        for (const minimal_symbol& sym : file->msymbols) {
            check_quit();
            if (!may_print_as_method(sym.name))
                continue;
            // Whatever "print demangle" says: the count kept for the file must not depend on it.
            const std::string_view name = symbol_display_name(&sym);
            if (name.size() < 2 || (name[0] != '+' && name[0] != '-') || name[1] != '[')
                continue;
            // Counted before the name is split or matched, so the number depends on the file's
            // symbols and not on what is searched for. The comparison after the loop relies on
            // this.
            ++count;
            objc_method_name found;
            if (!split_method_name(name, found))
                continue;
            // Parts left unset in the wanted name match freely: "[Foo bar]" finds both "+[Foo
            // bar]" and "-[Foo(Cat) bar]".
            if ((wanted.kind && wanted.kind != found.kind) ||
                (!wanted.class_name.empty() && wanted.class_name != found.class_name) ||
                (wanted.category && wanted.category != found.category) ||
                (!wanted.selector.empty() && wanted.selector != found.selector))
                continue;
            names.emplace_back(name);
        }
        // Stored after the loop has gone through the whole file, so a search that is broken off
        // leaves no partial count. A later search that counts differently means the file's symbols
        // no longer agree with the stored number, which is an internal error.
        if (!known_count)
            objc_objfile_data.emplace(file, count);
        else if (*known_count != count)
            KIV_INTERNAL_ERROR("*objc_csym == objfile_csym");
    }
    release_mapped_object_file_pages(); // of every name, most of which the search will not look at again

    // A bare selector may also be the name of a plain function, which is added beside the methods
    // found. With no method the result stays empty. A full symbol is preferred to a minimal one.
    if (bare && !names.empty()) {
        if (const symbol* function = lookup_symbol(wanted.selector, nullptr, VAR_DOMAIN).sym)
            names.emplace_back(symbol_display_name(function));
        else if (const minimal_symbol* plain = lookup_minimal_symbol(wanted.selector))
            names.emplace_back(symbol_display_name(plain));
    }
    // std::unique removes equal neighbours, so the names must be sorted first. The same name can
    // come from more than one object file.
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    text.remove_prefix(std::min(*consumed, text.size()));
    return names;
}

// Structures.

symbol* lookup_struct_typedef(std::string_view name, const block* scope, bool no_error)
{
    symbol* tag = lookup_symbol(name, scope, STRUCT_DOMAIN).sym;
    if (!tag) {
        if (no_error)
            return nullptr;
        throw_formatted_error("No struct type named %s.", name);
    }
    // Unions and enums can be found under the same kind of tag, so the type's code decides, after
    // typedefs are resolved. NO_ERROR covers this case as well as a missing tag.
    if (check_typedef(tag->type)->code() != TYPE_CODE_STRUCT) {
        if (no_error)
            return nullptr;
        throw_formatted_error("This context has class, union or enum %s, not a struct.", name);
    }
    return tag;
}

// The run-time library.

core_addr lookup_objc_class(kivarch* arch, std::string_view name)
{
    // The second spelling is that of the GNU run-time library; lookup_objc_selector pairs its
    // names in the same order.
    return call_lookup_function(arch, name, "objc_lookUpClass", "objc_lookup_class",
                                "no way to lookup Objective-C classes");
}

core_addr lookup_objc_selector(kivarch* arch, std::string_view name)
{
    return call_lookup_function(arch, name, "sel_getUid", "sel_get_any_uid", "no way to lookup Objective-C selectors");
}

value* value_nsstring(kivarch* arch, std::string_view text)
{
    // The selector and class lookups answer 0 without a process; here there is no object to hand
    // back, so it is an error.
    if (!target_has_execution_current_thread())
        throw_formatted_error("Objective-C string objects need a running program.");
    const builtin_type_set& types = arch_builtin_types(arch);
    value* string = value_coerce_to_target(
        value_cstring({reinterpret_cast<const byte*>(text.data()), text.size()}, types.builtin_char));
    value* address = value_coerce_array(string);
    value* result;
    // The first of the three functions that the program has is used. The first two take the text
    // alone.
    if (lookup_minimal_symbol("_NSNewStringFromCString")) {
        result = call_function_by_hand(find_function_in_inferior("_NSNewStringFromCString").function, {&address, 1});
    } else if (lookup_minimal_symbol("istr")) {
        result = call_function_by_hand(find_function_in_inferior("istr").function, {&address, 1});
    } else if (lookup_minimal_symbol("+[NSString stringWithCString:]")) {
        // Calling a method's implementation directly skips the send, so its two hidden arguments
        // must be given by hand: the class object as receiver, then the selector, and after them
        // the text.
        value* arguments[] = {
            value_from_longest(types.builtin_long, static_cast<longest>(lookup_objc_class(arch, "NSString"))),
            value_from_longest(types.builtin_long,
                               static_cast<longest>(lookup_objc_selector(arch, "stringWithCString:"))),
            address,
        };
        result = call_function_by_hand(find_function_in_inferior("+[NSString stringWithCString:]").function, arguments);
    } else {
        throw_formatted_error("NSString: internal error -- no way to create new NSString");
    }
    // Both lookups pass NO_ERROR, so a program without a description of either structure still
    // gets its object, typed as a plain data pointer.
    const symbol* tag = lookup_struct_typedef("NSString", nullptr, true);
    if (!tag)
        tag = lookup_struct_typedef("NXString", nullptr, true);
    set_value_type(result, tag ? lookup_pointer_type(tag->type) : types.builtin_data_pointer);
    return result;
}

// Selectors of messages being parsed.

void clear_msglists()
{
    msglist_stack.clear();
}

void start_msglist()
{
    msglist_stack.emplace_back();
}

void add_msglist(std::optional<std::string_view> keyword, bool add_colon)
{
    // Opens a message when none is open, so that back() below has a frame to refer to.
    if (msglist_stack.empty())
        start_msglist();
    msglist_frame& frame = msglist_stack.back();
    if (keyword)
        frame.selector += *keyword;
    if (add_colon)
        frame.selector += ':';
    // For "x: 1 y: 2" the calls ("x", true) and ("y", true) give "x:y:" and 2. A call with neither
    // keyword nor colon adds an unnamed argument, making 3 with the same selector. A lone name
    // without a colon leaves the count at 0.
    if (add_colon || !keyword)
        ++frame.argument_count;
}

int end_msglist()
{
    // A copy, because popping destroys the frame. Popping before the lookup means that an error
    // below leaves the enclosing message on top.
    const msglist_frame frame = msglist_stack.empty() ? msglist_frame{} : msglist_stack.back();
    if (!msglist_stack.empty())
        msglist_stack.pop_back();
    // The selector is resolved while parsing, by a call into the program. A result of 0 covers a
    // missing process and missing run-time functions as well as an unknown name.
    const core_addr selector = lookup_objc_selector(parser_state.arch(), frame.selector);
    if (selector == 0)
        throw_formatted_error("Can't find selector \"%s\"", frame.selector);
    // The selector goes into the expression before the count; whatever reads the expression back
    // depends on that order.
    write_exp_elt_longcst(static_cast<longest>(selector));
    write_exp_elt_longcst(frame.argument_count);
    return frame.argument_count;
}

// Where a message send leads.

namespace {

core_addr read_word(kivarch* arch, core_addr address)
{
    // Words are four bytes in the program's byte order, not the debugger's. The byte offsets used
    // below are multiples of that size.
    return static_cast<core_addr>(read_memory_unsigned_integer(address, 4, kivarch_byte_order(arch)));
}

// A method list: a word the search does not use, the number of methods, then that many entries of three words
// {selector, type string, implementation}.
struct objc_method {
    // Three words make an entry of 12 bytes, the stride that read_objc_methlist_method uses.
    core_addr selector;
    core_addr types;
    core_addr implementation;
};

core_addr read_objc_methlist_nmethods(kivarch* arch, core_addr addr)
{
    return read_word(arch, addr + 4);
}

objc_method read_objc_methlist_method(kivarch* arch, core_addr addr, core_addr num)
{
    // The assertion reads the count from the program again. The entries start behind the two
    // header words, so method 2 lies at addr + 8 + 24 = addr + 32.
    KIV_ASSERT(num < read_objc_methlist_nmethods(arch, addr));
    const core_addr entry = addr + 8 + 12 * num;
    return {read_word(arch, entry), read_word(arch, entry + 4), read_word(arch, entry + 8)};
}

// A class record's words: 1 is its superclass (0 at the root), 7 the 0-terminated array of its method lists.
core_addr find_method_in_class_chain(kivarch* arch, core_addr class_record, core_addr selector)
{
    // The class itself is searched before its superclass, so an overriding method wins. The step
    // sits in the loop header, so the "continue" for a class without lists still moves on to the
    // superclass.
    for (; class_record != 0; class_record = read_word(arch, class_record + 4)) {
        core_addr lists = read_word(arch, class_record + 28);
        if (lists == 0)
            continue;
        // LISTS walks the array one word at a time and stops at the 0 that ends it.
        for (core_addr list; (list = read_word(arch, lists)) != 0; lists += 4) {
            const core_addr count = read_objc_methlist_nmethods(arch, list);
            for (core_addr i = 0; i < count; ++i) {
                const objc_method method = read_objc_methlist_method(arch, list, i);
                // The run-time library keeps one address for each selector name, so comparing
                // addresses is enough and no text is read.
                if (method.selector == selector)
                    return method.implementation;
            }
        }
    }
    return 0;
}

// The receiver and selector with which the current frame's send function was called.
struct message_send_arguments {
    kivarch* arch;
    core_addr receiver;
    core_addr selector;
};

// None when the architecture cannot tell the arguments of a call.
std::optional<message_send_arguments> fetch_message_send_arguments(int receiver_argument)
{
    // The arguments come from the current frame, whatever pc a resolver was given, so the program
    // must be stopped in the send function for them to mean anything.
    frame_record* frame = get_current_frame();
    kivarch* arch = get_frame_arch(frame);
    if (!kivarch_fetch_pointer_argument_p(arch))
        return std::nullopt;
    type* pointer = arch_builtin_types(arch).builtin_function_pointer;
    // The selector is the argument right after the receiver, in plain sends and in sends to super.
    return message_send_arguments{arch, kivarch_fetch_pointer_argument(arch, frame, receiver_argument, pointer),
                                  kivarch_fetch_pointer_argument(arch, frame, receiver_argument + 1, pointer)};
}

// A resolver gives 0 when it found the implementation the send reaches, and stores it in NEW_PC.
int resolve_send_to_object(int receiver_argument, core_addr* new_pc)
{
    const std::optional<message_send_arguments> send = fetch_message_send_arguments(receiver_argument);
    if (!send)
        return 1;
    core_addr method = 0;
    if (send->receiver != 0) {
        // An object's first word is the address of its class. A receiver of 0, a message to nil,
        // has no class to search, so the method stays 0 and the result is 1.
        const core_addr class_record = read_word(send->arch, send->receiver);
        if (class_record != 0)
            method = find_method_in_class_chain(send->arch, class_record, send->selector);
    }
    if (new_pc)
        *new_pc = method;
    return method == 0;
}

// A send to super receives a record of two words: the receiver, and the class at which the search starts.
int resolve_send_to_super(int receiver_argument, core_addr* new_pc)
{
    const std::optional<message_send_arguments> send = fetch_message_send_arguments(receiver_argument);
    if (!send)
        return 1;
    // What was fetched as the receiver is the address of the record. Its second word names the
    // class to search, so the object's own class is not consulted.
    const core_addr class_record = read_word(send->arch, send->receiver + 4);
    if (class_record == 0)
        return 0;
    const core_addr method = find_method_in_class_chain(send->arch, class_record, send->selector);
    if (new_pc)
        *new_pc = method;
    return method == 0;
}

int resolve_message_send(core_addr, core_addr* new_pc)
{
    return resolve_send_to_object(0, new_pc);
}

// A send that returns a structure gets the address for the result as a hidden first argument,
// which moves the receiver to position 1.
int resolve_message_send_stret(core_addr, core_addr* new_pc)
{
    return resolve_send_to_object(1, new_pc);
}

int resolve_message_send_super(core_addr, core_addr* new_pc)
{
    return resolve_send_to_super(0, new_pc);
}

int resolve_message_send_super_stret(core_addr, core_addr* new_pc)
{
    return resolve_send_to_super(1, new_pc);
}

// A row covers begin up to but not including end. A function the program lacks gets {0, 0}, an
// empty range that matches no pc.
struct objc_msgsend_row {
    const char* name;
    int (*resolver)(core_addr pc, core_addr* new_pc); // none for a function that sends nothing
    core_addr begin;
    core_addr end;
};

// Refilled on every use: the program's functions move as object files come and go.
objc_msgsend_row objc_msgsend_table[] = {
    {"_objc_msgSend", resolve_message_send, 0, 0},
    {"_objc_msgSend_stret", resolve_message_send_stret, 0, 0},
    {"_objc_msgSendSuper", resolve_message_send_super, 0, 0},
    {"_objc_msgSendSuper_stret", resolve_message_send_super_stret, 0, 0},
    {"_objc_getClass", nullptr, 0, 0},
    {"_objc_getMetaClass", nullptr, 0, 0},
};

// The address range of the function of that name, or of the name without its '_'.
std::pair<core_addr, core_addr> function_range(const char* name)
{
    // Platforms differ in whether a C function's symbol carries a leading '_', so both spellings
    // are tried.
    const minimal_symbol* found = lookup_minimal_symbol(name);
    if (!found && name[0] == '_')
        found = lookup_minimal_symbol(name + 1);
    if (!found)
        return {0, 0};
    for (objfile* file : current_objfiles()) {
        const std::vector<minimal_symbol>& all = file->msymbols;
        // FOUND points into the symbol vector of one object file, so comparing addresses tells
        // which file it belongs to and subtraction gives its index.
        if (all.empty() || found < all.data() || found >= all.data() + all.size())
            continue;
        // Symbols at the same address are other names of the same function and are passed over.
        // This counts on the vector being in address order: symbols at 0x100, 0x100 and 0x140 give
        // the range {0x100, 0x140}. With no later symbol the range is empty.
        const auto next = std::find_if(all.begin() + (found - all.data()), all.end(),
                                       [found](const minimal_symbol& sym) { return sym.address != found->address; });
        return {found->address, next == all.end() ? found->address : next->address};
    }
    return {found->address, found->address};
}

core_addr objc_skip_trampoline_target(frame_record* frame, core_addr stop_pc)
{
    kivarch* arch = get_frame_arch(frame);
    // The stop may be in a stub that leads to the send function, so the stub is followed first and
    // the send resolved from where it leads.
    const core_addr target = kivarch_skip_trampoline_code(arch, frame, stop_pc);
    core_addr method = 0;
    find_message_call_target(target ? target : stop_pc, &method);
    if (method == 0)
        return target;
    // The method found may itself be reached through a stub, which is followed too. When no method
    // was found, the answer is the plain trampoline target.
    const core_addr beyond = kivarch_skip_trampoline_code(arch, frame, method);
    return beyond ? beyond : method;
}

constexpr language_record objc_language = {
    .la_name = "objective-c",
    .la_number = language_number::objc,
    .la_macro_expansion = macro_expansion_kind::c,
    .la_expression_ops = &standard_expression_ops,
    .la_parser = objc_parse,
    .la_parse_error = objc_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = objc_printchar,
    .la_print_string = objc_printstr,
    .la_emit_char = objc_emit_char,
    .la_print_type = c_print_type,
    .la_print_typedef = c_print_typedef,
    .la_val_print = c_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_skip_trampoline = objc_skip_trampoline_target,
    .la_this_name = "self",
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_demangle = objc_demangle,
    .la_operator_table = c_operators, // the same rows as C's
    .la_c_style_arrays = true,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = c_lang_arch_info,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = default_get_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

} // namespace

int find_message_call_target(core_addr pc, core_addr* new_pc)
{
    for (objc_msgsend_row& row : objc_msgsend_table)
        std::tie(row.begin, row.end) = function_range(row.name);
    // Cleared before the early return and before the resolver runs, so a caller can take 0 to mean
    // that no method was found, as objc_skip_trampoline_target does.
    if (new_pc)
        *new_pc = 0;
    const auto row = std::ranges::find_if(objc_msgsend_table,
                                          [pc](const objc_msgsend_row& r) { return r.begin <= pc && pc < r.end; });
    // Gives 0 for a pc outside these functions and for the rows that send nothing, with NEW_PC
    // left at 0.
    if (row == std::end(objc_msgsend_table) || !row->resolver)
        return 0;
    // Starts as a failure. Reading the program's memory may throw; the error is then caught and
    // reported under this heading, and the caller gets non-zero instead of an exception.
    int failed = 1;
    const bool ran = catch_errors([&] { failed = row->resolver(pc, new_pc); },
                                  "Unable to determine target of Objective-C method call (ignoring):\n", catch_mask::all);
    return !ran || failed != 0;
}

void register_objc_commands();

void _initialize_objc_language()
{
    add_language(objc_language);
    register_objc_commands();
}

} // namespace kiv
