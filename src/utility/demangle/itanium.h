// The demangler for names mangled under the Itanium C++ ABI.
#pragma once

#include "utility/demangle/component.h"
#include "utility/demangle/demangle.h"
#include "utility/function_ref.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Receives the printed text in pieces of at most this many characters.
inline constexpr std::size_t demangle_piece_capacity = 1023;
using demangle_sink = function_ref<void(std::string_view)>;

// These allocate nothing for a name of ordinary length. After a failure the text that the sink got is incomplete.
// Substitutions let a short name stand for an exponentially long text: printing fails once it has visited
// MAX_STEPS components, a node that a substitution prints again counting each time.
inline constexpr unsigned demangle_print_steps = 1u << 22;
// A mangled name's own share: enough for what any real name prints, and a small multiple of its length, so that
// no name costs much more than it is long.
constexpr unsigned demangle_print_steps_for(std::size_t mangled_length)
{
    constexpr std::size_t per_character = 256;
    constexpr std::size_t least = 4096;
    return static_cast<unsigned>(std::clamp(mangled_length * per_character, least, std::size_t{demangle_print_steps}));
}
bool demangle_print_callback(demangle_options options, const demangle_component* tree, demangle_sink sink,
                             unsigned max_steps = demangle_print_steps);

// Where a printed text holds the keyword of a qualifier, const, volatile or restrict, that the printer wrote: the
// offset just past each, as many as there is room for, and then somewhere.
class printed_qualifiers {
public:
    static constexpr std::size_t unknown = SIZE_MAX; // somewhere

    void note(std::size_t end)
    {
        if (count_ < ends_.size())
            ends_[count_++] = end;
        else
            ends_.back() = unknown;
    }
    // Whether one of them stands right before one of CHARACTERS in TEXT, or may.
    bool any_before(std::string_view text, std::string_view characters) const;

private:
    std::array<std::size_t, 16> ends_;
    std::size_t count_ = 0;
};
std::optional<printed_qualifiers> demangle_print_noting_qualifiers(demangle_options options,
                                                                   const demangle_component* tree, demangle_sink sink,
                                                                   unsigned max_steps = demangle_print_steps);
bool demangle_itanium_callback(std::string_view mangled, demangle_options options, demangle_sink sink);

std::optional<std::string> demangle_itanium(std::string_view mangled, demangle_options options);
std::optional<demangling> demangle_itanium_noting_qualifiers(std::string_view mangled, demangle_options options);

// False for a name that the demangler is sure to refuse: every name it reads begins "_Z" or "_GLOBAL_", unless it
// is asked for a bare type.
inline bool itanium_may_accept(std::string_view mangled, demangle_options options)
{
    return (options & demangle_types) ||
           (mangled.size() >= 2 && mangled[0] == '_' && (mangled[1] == 'Z' || mangled[1] == 'G'));
}
std::optional<std::string> demangle_java(std::string_view mangled);

// Prints a tree that was made elsewhere. ESTIMATE sizes the first allocation.
std::optional<std::string> demangle_with_allocated_buffer(demangle_options options, const demangle_component* tree,
                                                          std::size_t estimate = 0,
                                                          unsigned max_steps = demangle_print_steps);

// A parsed name. Its texts point into its own copy of the mangled name.
struct demangle_tree {
    demangle_component* root;
    std::unique_ptr<demangle_component[]> components;
    std::unique_ptr<char[]> text;
    unsigned print_steps; // what printing it, or a part of it, may cost
};

std::optional<demangle_tree> demangle_to_components(std::string_view mangled, demangle_options options);

ctor_kind demangle_is_ctor(std::string_view mangled);
dtor_kind demangle_is_dtor(std::string_view mangled);

} // namespace kiv
