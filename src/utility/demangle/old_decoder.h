// The state of one old-style demangling. old_names.cpp reads whole names, old_types.cpp the types in them, and
// old_templates.cpp the three notations for templates. Private to the library.
#pragma once

#include "utility/demangle/demangle.h"
#include "utility/text.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct old_operator_row {
    std::string_view code;
    std::string_view text; // follows "operator" directly
    bool ansi;
};

std::span<const old_operator_row> old_operator_table();

// The characters that separate the parts of the compiler's own names.
bool is_demangling_marker(char c);

// Back-references let a short name stand for a great deal of work. All the decoders of one name share a limit.
struct old_decoding_budget {
    int depth = 0;
    std::size_t work = 0;
};

// Every reading function consumes from the text it is given, and answers false or none for a malformed one.
class old_decoder {
public:
    using text = std::string_view;
    using result = std::optional<std::string>;

    old_decoder(demangle_options options, old_decoding_budget& budget) : options_(options), budget_(&budget) {}

    result whole_name(text mangled);

    // True when whole_name is sure to find nothing by a test that is much quicker than trying.
    static bool refuses_at_once(text mangled, demangle_options options);

    // "operator +" for "__pl"; none for a name that is no operator's.
    result operator_function_name(text name);

private:
    // What a template's value argument of some type looks like.
    enum class value_kind { integral, character, boolean, real, pointer, reference };
    enum class structor { none, constructor, destructor };

    struct decoded_type {
        std::string spelling;
        value_kind kind = value_kind::integral;
    };

    struct class_name {
        std::string full;
        std::string bare; // its last component without template arguments: the name of its constructors
    };

    static bool style(demangle_options options, demangling_style wanted) { return options & style_option(wanted); }
    static bool zelk_style(demangle_options options)
    {
        return style(options, demangling_style::automatic) || style(options, demangling_style::zelk);
    }
    static bool arm_like_style(demangle_options options)
    {
        return style(options, demangling_style::arm) || style(options, demangling_style::hp) ||
               style(options, demangling_style::edg);
    }
    static bool cfront_style(demangle_options options)
    {
        return arm_like_style(options) || style(options, demangling_style::lucid);
    }
    bool style(demangling_style wanted) const { return style(options_, wanted); }
    bool zelk_style() const { return zelk_style(options_); }
    bool arm_like_style() const { return arm_like_style(options_); }
    bool cfront_style() const { return cfront_style(options_); }
    bool prints_parameters() const { return options_ & demangle_params; }
    bool prints_qualifiers() const { return options_ & demangle_ansi; }
    bool is_java() const { return options_ & demangle_java_names; }
    std::string scope() const { return is_java() ? "." : "::"; }
    bool spend(std::size_t work);

    static std::optional<int> count(text& in);
    static std::optional<int> short_count(text& in);
    static std::optional<int> underscored_count(text& in);
    static std::optional<text> counted_text(text& in);
    static const char* qualifier_name(char code);
    static bool names_anonymous_namespace(text name);

    // old_names.cpp
    std::string nested_symbol(text mangled) const;
    result special_name(text in);
    result virtual_table(text in);
    result static_member(text in);
    result thunk(text in);
    result type_information(text in, text suffix);
    result ordinary_name(text in);
    result cfront_virtual_table(text in);
    result split_name(text in, std::size_t split);
    result function(text name, text signature);
    result encoding(text in, std::string declaration);
    bool enclosing_class(text& in, std::string& declaration);
    bool prepend_return_type(text& in, std::string& declaration);

    // old_types.cpp
    result argument_list(text& in);
    result nested_argument_list(text& in);
    result argument(text& in);
    bool repeated_arguments(text& in, std::vector<std::string>& arguments);
    std::optional<decoded_type> type(text& in);
    bool modifier(text& in, std::string& declarator);
    bool member_modifier(text& in, std::string& declarator);
    std::optional<decoded_type> base_type(text& in);
    std::optional<decoded_type> fundamental_type(text& in);
    result template_parameter(text& in);
    result remembered_type(text& in);
    std::optional<class_name> counted_class(text& in);
    std::optional<class_name> qualified_class(text& in);
    std::optional<class_name> qualified_part(text& in);
    std::size_t reserve_type();

    // old_templates.cpp
    std::optional<class_name> template_class(text& in);
    std::optional<std::vector<std::string>> template_arguments(text& in);
    result template_argument(text& in);
    result template_template_parameter(text& in);
    static std::string bracketed(std::span<const std::string> arguments, text separator);
    result value(text& in, value_kind kind);
    result value_expression(text& in, value_kind kind);
    result integral_value(text& in);
    result address_value(text& in, value_kind kind);
    class_name cfront_class(text name, text& after);
    std::string cfront_arguments(text in);
    std::string hp_arguments(text& in);
    result hp_argument(text& in);

    demangle_options options_;
    old_decoding_budget* budget_;
    structor pending_structor_ = structor::none; // its name will be that of the class still to be read
    std::vector<text> argument_types_;           // as mangled, for 'T' and 'N'
    std::vector<std::string> class_names_;       // for 'K'
    std::vector<std::string> types_;             // for 'B'
    std::optional<std::vector<std::string>> function_template_arguments_; // for 'X' and 'Y'
    std::optional<std::string> previous_argument_;                        // for 'n'
    int pending_repeats_ = 0;
    int nested_lists_ = 0; // the arguments of a function type are not remembered
};

} // namespace kiv
