// Gathers the names that could complete what has been typed. They are neither sorted nor free of duplicates.
#include "symtab/completion.h"

#include "cli/completer.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "symtab/macro_scope.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "utility/file_name.h"
#include "utility/text.h"
#include "value/type.h"

#include <unordered_set>

namespace kiv {

namespace {

// The tail of the text that is the start of a name; nothing inside a string.
std::optional<std::string_view> find_symbol_text(std::string_view text, std::string_view word_characters)
{
    char open_quote = '\0';
    std::size_t after_quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (open_quote && text[i] == '\\' && char_at(text, i + 1) == open_quote) {
            ++i;
        } else if (text[i] == open_quote) {
            open_quote = '\0';
        } else if (!open_quote && (text[i] == '\'' || text[i] == '"')) {
            open_quote = text[i];
            after_quote = i + 1;
        }
    }
    // Text after an open single quote is taken whole as a symbol, so 'foo(int gives foo(int, while
    // an open double quote gives nothing to complete.
    if (open_quote)
        return open_quote == '\'' ? std::optional(text.substr(after_quote)) : std::nullopt;

    auto is_part_of_name = [&](char c) { return is_alnum(c) || c == '_' || word_characters.find(c) != text.npos; };
    // A "~" just after "::" begins a destructor's name; anywhere else it is an operator.
    auto is_destructor_tilde = [&](std::size_t at) {
        return text[at] == '~' && at >= 2 && text.substr(at - 2, 2) == "::";
    };
    // Walks back from the end to the first character that cannot be in a name: with ":" among the
    // word characters, "a+ns::~B" gives "ns::~B", and "a+" gives an empty tail.
    std::size_t start = text.size();
    while (start > 0 && (is_part_of_name(text[start - 1]) || is_destructor_tilde(start - 1)))
        --start;
    return text.substr(start);
}

// Whether the text is a name with template arguments, as in "Box<short, 3>::sc", perhaps with the list still open.
bool is_template_name(std::string_view text)
{
    if (text.empty() || !(is_alpha(text[0]) || text[0] == '_' || text[0] == ':'))
        return false;
    // Blanks, commas, "*" and "&" are allowed only inside an argument list: "x<y" passes with its
    // list open, "x < y" fails at the blank before the list, and "a>b" fails as the depth falls
    // below zero.
    int depth = 0;
    bool has_arguments = false;
    for (char c : text) {
        if (c == '<')
            ++depth, has_arguments = true;
        else if (c == '>' && --depth < 0)
            return false;
        else if (!is_alnum(c) && c != '_' && c != ':' && c != '>' &&
                 !(depth > 0 && std::string_view(", *&").find(c) != std::string_view::npos))
            return false;
    }
    return has_arguments;
}

// The longest tail of the text, reaching back before `plain`, that is a name with template arguments; or `plain`.
std::string_view with_template_arguments(std::string_view text, std::string_view plain)
{
    // `plain` must be a tail of `text`, since its start is worked out from its length. Starts are
    // tried from the left, so the first match is the longest; one in the middle of a name is
    // passed over. In "print Box<int>::sc" the start at "print" fails on the blank and the one at
    // "Box" matches.
    const std::size_t plain_start = text.size() - plain.size();
    for (std::size_t start = 0; start < plain_start; ++start)
        if ((start == 0 || !(is_alnum(text[start - 1]) || text[start - 1] == '_' || text[start - 1] == ':')) &&
            is_template_name(text.substr(start)))
            return text.substr(start);
    return plain;
}

// Matches offered names against the typed text and collects those that fit. It keeps views of the
// text and word, whose storage must outlast it.
class name_completer {
public:
    name_completer(std::string_view symbol_text, std::string_view word) : text_(symbol_text), word_(word), stem_(text_)
    {}

    // Partial symbols have no parameter lists, so only the name before one can be compared.
    void ignore_parameters() { stem_ = text_.substr(0, text_.find('(')); }

    bool accepts(std::string_view name) const
    {
        std::string_view front = name.substr(0, stem_.size());
        if (case_sensitivity == case_sensitivity_level::off ? !equal_ignoring_case(front, stem_) : front != stem_)
            return false;
        // With the parameters cut off, the name must end where the stem does or open its own list
        // there: "foo(i" accepts "foo" and "foo(int)" but not "foobar".
        return stem_.size() == text_.size() || name.size() == stem_.size() || name[stem_.size()] == '(';
    }

    // Whether some name that the text holds could be accepted: its start is in it.
    bool may_accept_part_of(std::string_view text) const
    {
        // An accepted name starts with the stem, so a text without the stem holds none. The search
        // heeds case, so with case ignored it could miss one, and the answer is yes.
        return case_sensitivity == case_sensitivity_level::off || text.find(stem_) != text.npos;
    }

    void offer(std::string_view name)
    {
        if (accepts(name))
            found_.push_back(adjust_completion(name, text_, word_));
    }

    void offer_symbols(const block* b)
    {
        for (const symbol* sym : block_symbols(b)) {
            check_quit();
            offer(symbol_display_name(sym));
        }
    }

    void offer_field_names(const block* b)
    {
        for (const symbol* sym : block_symbols(b))
            if (sym->aclass == LOC_TYPEDEF && sym->type->is_struct_or_union())
                for (const field& member : sym->type->fields().subspan(sym->type->n_baseclasses()))
                    if (!member.name_or_empty().empty())
                        offer(member.name);
    }

    // "-[Class(Category) selector:]" may be typed without its sign or category, or as its selector alone.
    void offer_objc_method(std::string_view method)
    {
        // For "-[Box(Extra) size:]" the selector alone is "size:" and the form without category is
        // "-[Box size:]". Typing "[Bo" also tries both bracketed forms without the sign. A
        // parenthesis after the blank is no category.
        std::size_t blank = method.find(' '), category = method.find('(');
        if ((!method.starts_with("-[") && !method.starts_with("+[")) || blank == method.npos)
            return;
        bool without_sign = text_.starts_with('[');
        if (without_sign)
            offer(method.substr(1));
        if (category < blank) {
            std::string plain = string_printf("%s%s", method.substr(0, category), method.substr(blank));
            offer(plain);
            if (without_sign)
                offer(std::string_view(plain).substr(1));
        }
        std::string_view selector = method.substr(blank + 1);
        offer(selector.substr(0, selector.rfind(']')));
    }

    std::vector<std::string> take() { return std::move(found_); }

private:
    std::string_view text_, word_, stem_;
    std::vector<std::string> found_;
};

// A function template's instance is offered by its name without the return type too, which a location takes. That name
// lies within the demangled one.
void offer_minimal_symbols(name_completer& completer)
{
    for (objfile* file : current_objfiles())
        for (const minimal_symbol& sym : file->msymbols) {
            check_quit();
            std::string_view name = symbol_display_name(&sym);
            completer.offer(name);
            completer.offer_objc_method(name);
            // A name equal to the linkage name has not been demangled and has no return type to
            // drop. The text search comes first to spare the derivation where its result could not
            // be accepted.
            if (name != sym.name && completer.may_accept_part_of(name))
                if (const char* bare = minimal_symbol_name_without_return_type(file, &sym))
                    completer.offer(bare);
        }
}

void offer_names_in_scope(name_completer& completer)
{
    const block* scope = get_selected_block();
    const block* static_block = block_static_block(scope);
    if (!static_block)
        return;
    // Blocks are offered from the innermost outward, up to and including that of an inlined
    // function, since what lies beyond belongs to its caller.
    for (const block* b = scope; b != static_block; b = b->superblock) {
        completer.offer_symbols(b);
        completer.offer_field_names(b);
        if (block_is_inlined(b))
            break;
    }
    // Only field names are taken from these two, because complete_symbol_text offers the symbols
    // of global and static blocks itself.
    completer.offer_field_names(static_block);
    completer.offer_field_names(block_global_block(scope));
}

void offer_macros(name_completer& completer)
{
    auto offer = [&](std::string_view name, const macro_def&) { completer.offer(name); };
    macro_walk_in_scope(default_macro_position(), offer);
    macro_walk_all(user_macro_position().file->table, offer);
}

std::vector<std::string> complete_symbol_text(std::string_view symbol_text, std::string_view word)
{
    name_completer completer(symbol_text, word);
    language_number language = current_language->la_number;
    if (language == language_number::cplus || language == language_number::java || language == language_number::fortran)
        completer.ignore_parameters();

    // Goes before the walk over the symtabs, so that the symtabs it brings in are walked too.
    expand_partial_symbol_names([&](const char* name) { return completer.accepts(name); });
    offer_minimal_symbols(completer);
    offer_names_in_scope(completer);
    // The symtabs of a unit share one blockvector, so the primary one alone stands for them all.
    for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
        for (objfile* file : current_objfiles())
            for (const symtab* table : file->all_primary_symtabs())
                completer.offer_symbols(table->blockvector->blocks[index]);
    if (current_language->la_macro_expansion == macro_expansion_kind::c)
        offer_macros(completer);
    return completer.take();
}

} // namespace

std::vector<std::string> make_symbol_completion_list(std::string_view text, std::string_view word)
{
    return current_language->la_completion_list(text, word);
}

std::vector<std::string> default_make_symbol_completion_list(std::string_view text, std::string_view word)
{
    return default_make_symbol_completion_list_break_on(text, word, "");
}

std::vector<std::string> default_make_symbol_completion_list_break_on(std::string_view text, std::string_view word,
                                                                      std::string_view word_characters)
{
    // ":" is added so that a qualified name stays whole.
    std::optional<std::string_view> symbol_text = find_symbol_text(text, string_printf(":%s", word_characters));
    if (!symbol_text)
        return {};
    // "a<b" may be a template's name or a comparison: the template is tried first.
    if (const std::string_view templated = with_template_arguments(text, *symbol_text); templated != *symbol_text)
        if (std::vector<std::string> found = complete_symbol_text(templated, word); !found.empty())
            return found;
    return complete_symbol_text(*symbol_text, word);
}

std::vector<std::string> make_file_symbol_completion_list(std::string_view text, std::string_view word,
                                                          std::string_view source_file)
{
    bool allows_method_names = current_language->la_number == language_number::objc;
    // Without ":" here, "ns::fo" is completed as "fo" outside Objective-C, whose extra characters
    // keep a start such as "-[Box" in one piece.
    std::optional<std::string_view> symbol_text = find_symbol_text(text, allows_method_names ? "-+[]():" : "");
    if (!symbol_text)
        return {};
    const symtab* table = lookup_symtab(source_file);
    // A path that is not known is tried again by its last part, "src/foo.c" as "foo.c"; for a name
    // without directories that would only repeat the lookup.
    if (!table && file_base_name(source_file) != source_file)
        table = lookup_symtab(file_base_name(source_file));
    if (!table)
        return {};

    name_completer completer(*symbol_text, word);
    // The blockvector belongs to the whole unit, so names from its other source files are offered
    // along with those of `table`.
    completer.offer_symbols(table->blockvector->global_block());
    completer.offer_symbols(table->blockvector->static_block());
    return completer.take();
}

std::vector<std::string> make_source_files_completion_list(std::string_view text, std::string_view word)
{
    std::vector<std::string> found;
    // Holds views, so each filename must stay in place until the walks are over.
    std::unordered_set<std::string_view> seen;
    auto offer = [&](const char* filename, const char*) {
        std::string_view name = filename;
        // Users type "foo.c" even where the compiler recorded "src/foo.c".
        if (!name.starts_with(text))
            name = file_base_name(name);
        // The insertion comes last, so that only names that fit are entered. "src/foo.c" and
        // "lib/foo.c" both give "foo.c" for "fo", which is offered once.
        if (name != "_globals_" && name.starts_with(text) && seen.insert(name).second)
            found.push_back(adjust_completion(name, text, word));
    };
    for (objfile* file : current_objfiles())
        for (const symtab* table : file->all_symtabs())
            offer(table->filename, nullptr);
    map_partial_symbol_filenames(offer, false);
    return found;
}

} // namespace kiv
