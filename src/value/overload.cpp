// Choosing among the overloads of a C++ function or method, approximately as the compiler would.

#include "value/overload.h"

#include "cli/setting.h"
#include "common/errors.h"
#include "lang/cxx/lookup.h"
#include "lang/cxx/names.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/type_lookup.h"
#include "value/type_ranking.h"

#include <algorithm>
#include <string>

namespace kiv {

// Picks the function, method or data member that a call by name means. The resolver gathers the
// methods of the object's class, then the functions of the enclosing namespaces, and ranks each
// candidate into a badness vector: slot 0 for the number of arguments, then one slot per argument.
// A contest keeps the best of each kind, the two winners are compared, and the vector of the final
// one decides between silence, a warning and an error. The method search must come before a method
// is located or named, since it sets the object both read. The search itself does not consult this
// flag.
bool overload_resolution = true;

namespace {

// How well the arguments fit: a standard match is silent, a nonstandard one brings a warning and
// an incompatible one an error.
enum class match_class { standard, nonstandard, incompatible };

// The number of arguments is not judged here: a call with too few gets a better message later.
match_class classify_oload_match(const badness_vector& badness)
{
    // Starting from an exact match makes a call without arguments a standard one.
    overload_rank worst = exact_match;
    // Slot 0, the rank of the argument count, is skipped, so the vector must have at least that
    // slot.
    for (overload_rank rank : std::span(badness).subspan(1))
        worst = std::max(worst, rank);
    // A larger rank is a worse one, so the test for incompatible types has to come before the
    // lower threshold.
    if (worst >= incompatible_types)
        return match_class::incompatible;
    return worst >= nonstandard_conversion ? match_class::nonstandard : match_class::standard;
}

// Unlike classify_oload_match this takes in slot 0 too, so a candidate that cannot take that many
// arguments is not viable even when each argument fits.
bool is_viable(const badness_vector& badness)
{
    return std::ranges::max(badness) < incompatible_types;
}

// The best of the candidates entered so far.
class contest {
public:
    // Returns whether the candidate is the new champion.
    bool enter(badness_vector badness)
    {
        // The first candidate wins without a comparison, because best_ is still empty and has no
        // slot 0 to look at.
        const badness_order order = champion_ < 0 ? badness_order::better : compare(badness);
        // A worse candidate leaves the flag as it was. One that ties keeps the earlier champion
        // and records 1 for identical or 2 for incomparable; a new champion sets it back to 0. The
        // flag is shown in the trace and does not change the choice.
        if (order != badness_order::worse)
            ambiguity_ = order == badness_order::identical ? 1 : order == badness_order::incomparable ? 2 : 0;
        if (order == badness_order::better) {
            // The index counts from 0 in order of entry, which is why entered_ is raised after
            // this.
            champion_ = entered_;
            best_ = badness;
        }
        ++entered_;
        if (overload_debug)
            trace(badness);
        return order == badness_order::better;
    }

    // Empty when nothing was entered, so look at the candidate before reading any slot of it.
    const badness_vector& best() const { return best_; }

private:
    // A candidate that is better in some arguments and worse in others only makes the choice ambiguous. But one that
    // cannot take so many arguments loses to one that can, whatever its arguments rank: it could not be called.
    badness_order compare(const badness_vector& badness) const
    {
        const bool takes_them = takes_the_arguments(badness);
        if (takes_them != takes_the_arguments(best_))
            return takes_them ? badness_order::better : badness_order::worse;
        // Here both candidates can take the arguments or neither can, so the ranks decide.
        return compare_badness(badness, best_);
    }

    static bool takes_the_arguments(const badness_vector& badness) { return badness[0] < incompatible_types; }

    void trace(const badness_vector& badness) const
    {
        for (std::size_t i = 0; i + 1 < badness.size(); ++i)
            filtered_fprintf(*std_err_stream, "...Badness @ %d : %d\n", i, badness[i].rank);
        filtered_fprintf(*std_err_stream, "Overload resolution champion is %d, ambiguous? %d\n", champion_, ambiguity_);
    }

    badness_vector best_;
    int entered_ = 0;
    int champion_ = -1;
    int ambiguity_ = 0;
};

// A winner together with the vector it won with, which is kept so that the best method can later
// be compared with the best function.
template <typename Candidate>
struct champion {
    // Null when there was nothing to choose from; the vector is then empty and must not be
    // classified.
    Candidate* candidate = nullptr;
    badness_vector badness;

    bool is_standard() const { return candidate && classify_oload_match(badness) == match_class::standard; }
};

// Ranks the methods of a class, where the first argument stands for the object. The result points
// into `methods`, whose storage must outlive it.
champion<const fn_field> find_oload_champ(std::span<const fn_field> methods, std::span<value* const> arguments)
{
    contest entrants;
    const fn_field* best = nullptr;
    for (const fn_field& method : methods) {
        // Any object suits a static method; saying so keeps its vector comparable with the others.
        badness_vector badness = rank_function(method.type->fields(), arguments.subspan(method.is_static()));
        // The object was left out of the ranking, so its slot goes in behind the count. For a
        // static f(int) called with an object and 5, {count, int} becomes {count, exact, int}, as
        // long as the vector of a non-static f(int).
        if (method.is_static())
            badness.insert(badness.begin() + 1, exact_match);
        if (overload_debug)
            filtered_fprintf(*std_err_stream, "Overloaded method instance %s, # of parms %d\n", method.physname.get(),
                             method.type->nfields());
        if (entrants.enter(std::move(badness)))
            best = &method;
    }
    return {best, entrants.best()};
}

// Ranks plain functions, where every argument meets a declared parameter and no slot has to be
// added. An empty list gives a null candidate.
champion<symbol> find_oload_champ(std::span<symbol* const> functions, std::span<value* const> arguments)
{
    contest entrants;
    symbol* best = nullptr;
    for (symbol* function : functions) {
        badness_vector badness = rank_function(function->type->fields(), arguments);
        if (overload_debug)
            filtered_fprintf(*std_err_stream, "Overloaded function instance %s # of parms %d\n",
                             symbol_display_name(function), function->type->nfields());
        if (entrants.enter(std::move(badness)))
            best = function;
    }
    return {best, entrants.best()};
}

// The namespaces that a qualified name lies in, innermost first and ending with the global one.
std::vector<std::string_view> enclosing_namespaces(std::string_view qualified)
{
    // The list starts with one empty name, the global namespace, which the reversal puts last.
    std::vector<std::string_view> namespaces{{}};
    // Each step moves `end` past "::" and one more component. For "A::B::f" it stops at 1 and 4,
    // adding "A" and "A::B", and ends at 7, where no "::" follows; the result is "A::B", "A" and
    // the global one. The views point into `qualified`.
    for (std::size_t end = cp_find_first_component(qualified); qualified.substr(end).starts_with("::");
         end += 2 + cp_find_first_component(qualified.substr(end + 2)))
        namespaces.push_back(qualified.substr(0, end));
    std::ranges::reverse(namespaces);
    return namespaces;
}

// The first standard match on the way outwards; failing that, the best of the innermost namespace that has any.
champion<symbol> find_oload_champ_namespace_loop(std::string_view name, std::string_view qualified,
                                                 std::span<value* const> arguments, bool argument_dependent_lookup)
{
    champion<symbol> fallback;
    for (std::string_view name_space : enclosing_namespaces(qualified)) {
        std::vector<symbol*> functions = make_symbol_overload_list(name, name_space);
        // The exchange clears the flag on the first pass, so the namespaces of the argument types
        // are searched once, and what they add competes with the functions of the innermost
        // namespace.
        if (std::exchange(argument_dependent_lookup, false)) {
            std::vector<type*> argument_types;
            std::ranges::transform(arguments, std::back_inserter(argument_types), value_type);
            make_symbol_overload_list_adl(functions, argument_types, name);
        }
        champion<symbol> best = find_oload_champ(functions, arguments);
        // Stopping here lets an inner function that fits hide the outer ones, even one that would
        // fit better.
        if (best.is_standard())
            return best;
        // An empty result does not count as a fallback, so the next namespace outwards gets its
        // turn.
        if (!fallback.candidate)
            fallback = std::move(best);
    }
    return fallback;
}

// Carries one request through the search. It keeps a reference to the request, which must outlive
// it, and its own copy of the name, which may be replaced.
class overload_resolver {
public:
    explicit overload_resolver(const overload_request& request) : request_(request), name_(request.name) {}

    overload_choice resolve()
    {
        // A data member of that name ends the search at once, before any function is looked at,
        // even when both kinds were asked for.
        if (request_.search != overload_search::functions) {
            if (value* member = search_methods())
                return {.method = member, .object = request_.arguments[0], .is_static = true};
        }
        // A function that cannot be overloaded is returned unranked, whatever the method search
        // found.
        if (request_.search != overload_search::methods && !search_functions())
            return {.function = request_.function};
        // Candidates that fit badly still count as found, so this is reached when the name itself
        // turned up nothing.
        if (!method_.candidate && !function_.candidate) {
            if (!request_.none_is_error)
                return {};
            throw_error(error_code::not_found, "No symbol \"%s\" in current context.", name_);
        }

        // Just the winner is judged, so a poor match among the losers causes neither a warning nor
        // an error.
        if (function_wins()) {
            judge(function_.badness);
            return {.function = function_.candidate};
        }
        judge(method_.badness);
        return locate_method();
    }

private:
    // Returns a data member of that name, which is called as it is.
    value* search_methods()
    {
        object_ = dereference_fully(request_.arguments[0]);
        type* class_type = check_typedef(value_type(object_));
        if (!class_type->is_struct_or_union())
            throw_formatted_error("Attempt to extract a component of a value that is not a struct or union");
        // Data members are tried before methods, so one that shares the name hides them.
        if (value* member = search_struct_field(name_, object_, class_type))
            return member;

        methods_ = find_method_list(object_, name_, 0, class_type);
        // When functions are searched too, having no method is no error, as a function may still
        // answer.
        if (methods_.overloads.empty() && request_.search == overload_search::methods)
            throw_formatted_error("Couldn't find method %s", method_name());
        method_ = find_oload_champ(methods_.overloads, request_.arguments);
        return nullptr;
    }

    // Returns false when the given function cannot be overloaded: it has C linkage, or is only a pointer.
    bool search_functions()
    {
        std::string_view qualified = request_.name;
        if (request_.function) {
            qualified = symbol_display_name(request_.function);
            std::optional<std::string> unqualified = cp_func_name(qualified);
            // A display name equal to its own bare name has no parameter list or scope to tell
            // overloads apart: "ns::f(int)" gives "f" and goes on, while "puts" gives "puts" and
            // stops.
            if (check_typedef(request_.function->type)->code() != TYPE_CODE_FUNC || !unqualified ||
                *unqualified == qualified)
                return false;
            name_ = *unqualified;
        }
        std::vector<value*> arguments(request_.arguments.begin(), request_.arguments.end());
        // The request holds a pointer to the object, as a method wants for "this", but a plain
        // function such as an operator takes the object itself. The change is made in a copy, as
        // the method search uses the original.
        if (request_.search == overload_search::both)
            arguments[0] = value_ind(arguments[0]);
        function_ = find_oload_champ_namespace_loop(name_, qualified, arguments, request_.argument_dependent_lookup);
        return true;
    }

    bool function_wins() const
    {
        // resolve has made sure that at least one of the two exists, so a missing function means
        // that the method wins.
        if (!method_.candidate || !function_.candidate)
            return function_.candidate;
        // A candidate that could be called beats one that could not, before single arguments are
        // compared.
        if (is_viable(function_.badness) != is_viable(method_.badness))
            return is_viable(function_.badness);
        badness_order order = compare_badness(function_.badness, method_.badness);
        // A tie between a method and a function is an error, unlike a tie within one kind, where
        // the earlier candidate stays.
        if (order == badness_order::identical)
            throw_formatted_error("Ambiguous overload resolution");
        if (order == badness_order::incomparable)
            throw_formatted_error("Internal error: incompatible overload candidates proposed");
        return order == badness_order::better;
    }

    void judge(const badness_vector& badness) const
    {
        match_class quality = classify_oload_match(badness);
        if (quality == match_class::standard)
            return;
        // method_name reads object_, which is null in a search of functions alone, so it is called
        // for method searches only.
        std::string callee =
            request_.search == overload_search::methods ? "method " + method_name() : "function " + name_;
        if (quality == match_class::incompatible)
            throw_formatted_error("Cannot resolve %s to any overloaded instance", callee);
        report_warning("Using non-standard conversion to match %s to supplied arguments", callee);
    }

    overload_choice locate_method()
    {
        const fn_field& method = *method_.candidate;
        // The order matters: a non-virtual method needs no dispatch, and a call qualified by its
        // class must avoid it before locate_virtual is considered. The last case gives a zero
        // value that carries just the method's type.
        value* function = !method.is_virtual()      ? method_function(object_, method, methods_)
                          : request_.as_named       ? value_method_field(&object_, method, methods_.class_type)
                          : request_.locate_virtual ? method_function(object_, method, methods_)
                                                    : value_zero(method.type, not_lval);
        // Tested after the function is found, because value_method_field gets the address of
        // object_ and can replace it.
        bool is_pointer = check_typedef(value_type(object_))->code() == TYPE_CODE_PTR;
        return {.method = function,
                .object = is_pointer ? object_ : value_address_of(object_),
                .is_static = method.is_static()};
    }

    std::string method_name() const
    {
        // A class without a name gives the bare method name, with no "::" in front.
        std::string_view class_name = text_or_empty(value_type(object_)->name());
        return string_printf("%s%s%s", class_name, class_name.empty() ? "" : "::", name_);
    }

    const overload_request& request_;
    std::string name_;
    value* object_ = nullptr;
    method_list methods_;
    champion<const fn_field> method_;
    champion<symbol> function_;
};

} // namespace

// The resolver lives for this one call, so its reference to the request cannot outlast the
// caller's object.
overload_choice find_overload_match(const overload_request& request)
{
    return overload_resolver(request).resolve();
}

void _initialize_valops()
{
    add_setshow_boolean_cmd(overload_resolution,
                            {.name = "overload-resolution",
                             .category = command_class::support,
                             .set_doc = "Set overload resolution in evaluating C++ functions.",
                             .show_doc = "Show overload resolution in evaluating C++ functions.",
                             .show_format = "Overload resolution in evaluating C++ functions is %s.\n"});
}

} // namespace kiv
