// The entry points of the Itanium demangler, which give the parser its storage and the printer its sink.
#include "utility/demangle/itanium.h"

#include "utility/demangle/itanium_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kiv {
namespace {

// Turns a mangled name into source text, a component tree or a constructor or destructor variant.
// The printing entry points first let form_of pick a grammar production from the name's first
// characters, then parse a zero-padded copy and hand the tree to the printer with a step budget
// taken from the name's length. Components point at one another and into that copy, so the storage
// has to outlive each use of the tree. demangle_to_components therefore gives its buffers to the
// caller, while the others keep them in a local parse_storage.
constexpr demangle_options java_options = demangle_params | demangle_java_names | demangle_return_postfix;

// Room for one parse: in the caller's frame for all but the longest names. The parser reads a copy of the name that
// is followed by characters that no production takes, so that it can look ahead without testing for the end.
class parse_storage {
public:
    // The text view and the spans point into this object, so it must stay where it was built for
    // as long as the tree is in use. A name of 512 characters still fits inline; one of 513 takes
    // the heap, with 1026 components and 513 substitution slots.
    explicit parse_storage(std::string_view mangled) : length_(mangled.size())
    {
        char* text = text_.data();
        if (length_ > inline_length) {
            heap_components_.resize(2 * length_);
            heap_substitutions_.resize(length_);
            heap_text_.resize(length_ + itanium_parser::lookahead);
            text = heap_text_.data();
        }
        std::memcpy(text, mangled.data(), length_);
        // The inline array starts out uninitialised, so these zeros are what ends the digit loop
        // in the parser's number() and its peeks past the end.
        std::memset(text + length_, 0, itanium_parser::lookahead);
        text_view_ = {text, length_};
    }

    std::string_view text() const { return text_view_; }

    std::span<demangle_component> components()
    {
        // Bounded by the name's length even when the inline array has more room: a name of 10
        // characters gets 20 components. Running out makes the parser's make() return null, which
        // refuses the name.
        return {length_ > inline_length ? heap_components_.data() : components_.data(), 2 * length_};
    }

    std::span<demangle_component*> substitutions()
    {
        return {length_ > inline_length ? heap_substitutions_.data() : substitutions_.data(), length_};
    }

private:
    static constexpr std::size_t inline_length = 512;

    std::size_t length_;
    std::string_view text_view_;
    std::array<demangle_component, 2 * inline_length> components_;
    std::array<demangle_component*, inline_length> substitutions_;
    std::array<char, inline_length + itanium_parser::lookahead> text_;
    std::vector<demangle_component> heap_components_;
    std::vector<demangle_component*> heap_substitutions_;
    std::vector<char> heap_text_;
};

enum class input_form { refused, mangled_name, global_constructor_or_destructor, type };

input_form form_of(std::string_view text, demangle_options options)
{
    if (!itanium_may_accept(text, options))
        return input_form::refused;
    // Tested before the type option, so "_Z" selects the name grammar even when bare types are
    // accepted.
    if (text.starts_with("_Z"))
        return input_form::mangled_name;
    // The size test comes first because it keeps the indexes up to 10 in range. In
    // "_GLOBAL__I_foo" the separator is the second underscore, and "foo" is left as the key.
    if (text.size() >= 11 && text.starts_with("_GLOBAL_") && (text[8] == '.' || text[8] == '_' || text[8] == '$') &&
        (text[9] == 'I' || text[9] == 'D') && text[10] == '_')
        return input_form::global_constructor_or_destructor;
    return options & demangle_types ? input_form::type : input_form::refused;
}

// The tree is null when the name was refused. The flag says that some text in the name begins with
// const, volatile or restrict, so a printed keyword need not be a qualifier.
struct parsed_name {
    demangle_component* tree;
    bool spells_qualifier;
};

parsed_name parse_noting(std::string_view text, input_form form, demangle_options options,
                         std::span<demangle_component> components, std::span<demangle_component*> substitutions)
{
    itanium_parser parser(text, options, components, substitutions);
    demangle_component* tree = form == input_form::mangled_name ? parser.mangled_name(true)
                               : form == input_form::type       ? parser.type()
                                                                : parser.global_constructor_or_destructor();
    // Without the parameters, the parser stops after the name.
    const bool whole = parser.at_end() || !(options & demangle_params);
    // An oversized number does not stop the parser, which carries on with 0, so a tree may exist
    // and still name the wrong thing. That is why the flag is checked once parsing is over.
    return {whole && !parser.number_too_large() ? tree : nullptr, parser.spells_qualifier()};
}

demangle_component* parse(std::string_view text, input_form form, demangle_options options,
                          std::span<demangle_component> components, std::span<demangle_component*> substitutions)
{
    return parse_noting(text, form, options, components, substitutions).tree;
}

// The variant of the constructor or destructor (as WANTED says) that a mangled name names; 0 for any other name.
int structor_variant(std::string_view mangled, component_kind wanted)
{
    parse_storage storage(mangled);
    // With no options the parser returns the bare entity without its parameters or method
    // qualifiers. form_of is not needed here, since mangled_name itself refuses text that does not
    // begin "_Z".
    const demangle_component* component = parse(storage.text(), input_form::mangled_name, demangle_no_options,
                                                 storage.components(), storage.substitutions());
    // Descends to the last part of the name. For "_ZN3FooC1Ev" the qualified name leads right to a
    // constructor whose number is 1; asking for a destructor there gives 0.
    while (component) {
        const component_kind kind = component->kind;
        if (kind == component_kind::typed_name || kind == component_kind::template_id || is_this_qualifier(kind) ||
            kind == component_kind::abi_tag)
            component = component->left;
        else if (kind == component_kind::qualified_name || kind == component_kind::local_name)
            component = component->right;
        else
            return kind == wanted ? component->number : 0;
    }
    return 0;
}

} // namespace

bool demangle_itanium_callback(std::string_view mangled, demangle_options options, demangle_sink sink)
{
    const input_form form = form_of(mangled, options);
    if (form == input_form::refused)
        return false;
    parse_storage storage(mangled);
    const demangle_component* tree =
        parse(storage.text(), form, options, storage.components(), storage.substitutions());
    // A null tree never reaches the sink, but a print that runs out of steps may already have
    // delivered pieces. A name of 100 characters may cost 25600 steps.
    return tree && demangle_print_callback(options, tree, sink, demangle_print_steps_for(mangled.size()));
}

namespace {

// A first piece that fills the buffer says that more follows: room for a few more saves growing the text piece by
// piece.
void append_piece(std::string& text, std::string_view piece)
{
    // A full first piece of 1023 characters reserves 4092; a shorter one is taken to be the whole
    // text and reserves just its size.
    if (text.empty())
        text.reserve(piece.size() == demangle_piece_capacity ? 4 * demangle_piece_capacity : piece.size());
    text += piece;
}

} // namespace

std::optional<std::string> demangle_itanium(std::string_view mangled, demangle_options options)
{
    std::string text;
    // Text gathered before a failure is dropped here.
    if (!demangle_itanium_callback(mangled, options, [&](std::string_view piece) { append_piece(text, piece); }))
        return std::nullopt;
    return text;
}

bool printed_qualifiers::any_before(std::string_view text, std::string_view characters) const
{
    // Each offset is that of the character after a keyword: in "f(int const)" it is 11, the
    // closing parenthesis. A keyword that ends the text has no such character, and an unknown
    // offset counts as a match.
    return std::any_of(ends_.begin(), ends_.begin() + count_, [&](std::size_t end) {
        return end == unknown || (end < text.size() && characters.find(text[end]) != std::string_view::npos);
    });
}

std::optional<demangling> demangle_itanium_noting_qualifiers(std::string_view mangled, demangle_options options)
{
    const input_form form = form_of(mangled, options);
    if (form == input_form::refused)
        return std::nullopt;
    parse_storage storage(mangled);
    const parsed_name parsed =
        parse_noting(storage.text(), form, options, storage.components(), storage.substitutions());
    std::string text;
    const auto append = [&](std::string_view piece) { append_piece(text, piece); };
    const std::optional<printed_qualifiers> qualifiers =
        parsed.tree ? demangle_print_noting_qualifiers(options, parsed.tree, append,
                                                       demangle_print_steps_for(mangled.size()))
                    : std::nullopt;
    // Covers both a failed parse and a failed print.
    if (!qualifiers)
        return std::nullopt;
    // The keywords may be spelt by the name's own identifiers as well: one that begins with one follows a blank or
    // holds a blank itself, for an identifier that is printed is never joined to another. A Java name spells
    // characters by escapes.
    const bool spelt = parsed.spells_qualifier || (options & demangle_java_names) ||
                       mangled.find(' ') != std::string_view::npos;
    // Must be worked out before the text is moved into the result below, because any_before reads
    // it.
    const bool may_end_item = spelt || qualifiers->any_before(text, ",)");
    return demangling{std::move(text), may_end_item};
}

std::optional<std::string> demangle_java(std::string_view mangled)
{
    return demangle_itanium(mangled, java_options);
}

std::optional<std::string> demangle_with_allocated_buffer(demangle_options options, const demangle_component* tree,
                                                          std::size_t estimate, unsigned max_steps)
{
    std::string text;
    text.reserve(estimate);
    if (!demangle_print_callback(options, tree, [&](std::string_view piece) { text += piece; }, max_steps))
        return std::nullopt;
    return text;
}

std::optional<demangle_tree> demangle_to_components(std::string_view mangled, demangle_options options)
{
    const input_form form = form_of(mangled, options);
    if (form != input_form::mangled_name && form != input_form::type)
        return std::nullopt;
    // Left uninitialised because make() assigns a whole component as it hands it out. The
    // substitution table is needed only during the parse, so it stays local.
    auto components = std::make_unique_for_overwrite<demangle_component[]>(2 * mangled.size());
    std::vector<demangle_component*> substitutions(mangled.size());
    auto text = std::make_unique<char[]>(mangled.size() + itanium_parser::lookahead); // the rest zeros
    std::memcpy(text.get(), mangled.data(), mangled.size());
    demangle_component* root = parse({text.get(), mangled.size()}, form, options,
                                     {components.get(), 2 * mangled.size()}, substitutions);
    if (!root)
        return std::nullopt;
    // Moving the owners leaves the heap blocks in place, so the root and the pointers inside the
    // tree stay valid.
    return demangle_tree{root, std::move(components), std::move(text), demangle_print_steps_for(mangled.size())};
}

ctor_kind demangle_is_ctor(std::string_view mangled)
{
    // Relies on the parser numbering variants from 1 in the order of the enumeration, which leaves
    // 0 for a name that is no constructor or cannot be parsed.
    return static_cast<ctor_kind>(structor_variant(mangled, component_kind::constructor));
}

dtor_kind demangle_is_dtor(std::string_view mangled)
{
    return static_cast<dtor_kind>(structor_variant(mangled, component_kind::destructor));
}

} // namespace kiv
