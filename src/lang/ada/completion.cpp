// Completing Ada names. The user types decoded names, perhaps without their packages; the files hold encoded ones.
// A name in angle brackets is completed as the encoded name itself.
#include "lang/ada/ada_language.h"
#include "lang/ada/lookup.h"
#include "lang/ada/names.h"

#include "cli/completer.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "symtab/block.h"
#include "symtab/lazy_symbols.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symtab.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kiv {
namespace {

// Gathers the names that could finish the Ada name at the end of the command text.
// ada_symbol_completions cuts out that name, builds an ada_completer from it and expands the
// partial symbols that match, so that the later walks over blocks can find them. It then offers
// the minimal symbols, the blocks around the selected frame, and the global and static blocks of
// the symtabs. Each name passes through ada_completion_match, and a set of the texts already
// offered keeps one found in several places from appearing twice.
bool has_upper_case(std::string_view name)
{
    for (char c : name)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}

// The tail of the text that a name is being typed in.
std::string_view name_being_typed(std::string_view text)
{
    // Walks back from the end while the characters can belong to a name: "print pack.it" gives
    // "pack.it".
    std::size_t start = text.size();
    auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '<' || c == '>' || c == '$';
    };
    while (start > 0 && is_name_char(text[start - 1]))
        --start;
    return text.substr(start);
}

class ada_completer {
public:
    ada_completer(std::string_view typed, std::string_view word) : typed_(typed), word_(word)
    {
        // After the bracket the text is compared as typed, without encoding or folding to lower
        // case, and wild_ stays false.
        if (typed.starts_with('<')) {
            verbatim_ = encoded_ = true;
            search_ = typed.substr(1);
            return;
        }
        search_ = ada_encode(typed);
        for (char& c : search_)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        encoded_ = typed.find("__") != std::string_view::npos;
        // Only a name with neither a dot nor "__" may also match the last part of a longer one.
        wild_ = typed.find('.') == std::string_view::npos && !encoded_;
    }

    // The name to offer for a symbol's, if it is one.
    std::optional<std::string> ada_completion_match(std::string_view name) const
    {
        if (name.starts_with(search_)) {
            bool fits = true;
            // A name whose decoded form comes out in angle brackets is offered only to a user who
            // typed an encoded or bracketed name.
            if (!encoded_)
                fits = !ada_decode(name).starts_with('<');
            if (fits && !verbatim_)
                fits = !has_upper_case(name);
            if (fits) {
                if (verbatim_)
                    return "<" + std::string(name) + ">";
                return encoded_ ? std::string(name) : ada_decode(name);
            }
        }
        // For "it" typed and a name that decodes to pack.item, the part after the last dot is
        // "item", and that alone is offered.
        if (wild_) {
            const std::string decoded = ada_decode(name);
            const std::size_t dot = decoded.rfind('.');
            std::string last = dot == std::string::npos ? decoded : decoded.substr(dot + 1);
            if (last.starts_with(search_))
                return last;
        }
        return std::nullopt;
    }

    void ada_add_completion(std::string_view name)
    {
        if (std::optional<std::string> offered = ada_completion_match(name))
            if (seen_.insert(*offered).second)
                found_.push_back(adjust_completion(*offered, typed_, word_));
    }

    void offer_block(const block* scope)
    {
        for (symbol* sym : block_symbols(scope))
            if (sym->name)
                ada_add_completion(sym->name);
    }

    std::vector<std::string> take() { return std::move(found_); }

private:
    // These are views, so the text given to the constructor must outlive the completer.
    std::string_view typed_, word_;
    std::string search_;
    bool verbatim_ = false, encoded_ = false, wild_ = false;
    std::unordered_set<std::string> seen_;
    std::vector<std::string> found_;
};

} // namespace

std::vector<std::string> ada_symbol_completions(std::string_view text, std::string_view word)
{
    if (std::ranges::count(text, '"') % 2 != 0)
        return {}; // inside a string, or an operator's name being typed
    const std::string_view typed = name_being_typed(text);
    std::optional<ada_completer> made;
    try {
        made.emplace(typed, word);
    } catch (const error_exception&) {
        return {}; // a quoted operator that is none of Ada's: nothing completes it
    }
    ada_completer& completer = *made;

    expand_partial_symbol_names([&](const char* name) { return completer.ada_completion_match(name).has_value(); });
    for (objfile* file : current_objfiles()) {
        check_quit();
        for (const minimal_symbol& sym : file->msymbols)
            if (sym.name)
                completer.ada_add_completion(sym.name);
    }
    // Goes from the innermost scope outwards.
    for (const block* b = get_selected_block(); b; b = b->superblock)
        completer.offer_block(b);
    for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
        for (objfile* file : current_objfiles())
            for (const symtab* table : file->all_primary_symtabs()) {
                check_quit();
                completer.offer_block(table->blockvector->blocks[index]);
            }
    return completer.take();
}

} // namespace kiv
