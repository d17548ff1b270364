// The targets of call sites, and the searches over tail calls.
#include "dwarf/call_graph.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/entry_values.h"
#include "dwarf/location.h"
#include "dwarf/settings.h"
#include "dwarf/unit.h"
#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "ui/output.h"
#include "value/builtin_types.h"
#include "value/scalars.h"
#include "value/type.h"

#include <algorithm>
#include <unordered_set>

namespace kiv {
namespace {

// "ADDRESS in FUNCTION"; the address is just after the call, and so perhaps already in the next function.
std::string site_text(kivarch* arch, const call_site& site)
{
    const core_addr pc = call_site_pc(site);
    return string_printf("%s in %s", format_target_address(arch, pc), function_name_at(pc - 1));
}

// Evaluates the site's expression in the caller's frame, with a function pointer as the wanted
// type. A result located in memory gives its own address, so one located at 0x401000 means a call
// to 0x401000; any other result is converted to an address by value.
core_addr computed_target(const call_site& site, frame_record* caller)
{
    type* pointer = arch_builtin_types(get_frame_arch(caller)).builtin_function_pointer;
    value* target = dwarf_evaluate_location(pointer, caller, site.target.expression, *site.per_cu);
    if (value_lval_const(target) == lval_memory) // the expression computed an address, not a place to find one
        return value_address(target);
    // This test comes before the conversion, so that a target the caller no longer holds is
    // reported as a no-entry-value error, which call_site_find_chain turns into an empty answer.
    if (value_optimized_out(target))
        throw_error(error_code::no_entry_value, "value has been optimized out");
    return value_as_address(target);
}

// The first of the tail calls of the function that starts there, or null.
const call_site* func_addr_to_tail_call_list(kivarch* arch, core_addr address)
{
    // The lookup finds the function that covers the address, so the start is compared as well: an
    // address in the middle of a function would otherwise be given the tail calls of that whole
    // function.
    const symbol* function = find_pc_function(address);
    if (!function || function->function_block->start != address)
        throw_error(error_code::no_entry_value,
                    "DW_TAG_GNU_call_site resolving failed to find function name for address %s",
                    format_target_address(arch, address));
    const func_type_info* info = function->type->func_info();
    return info ? info->tail_call_list : nullptr;
}

// Tries every path of tail calls, depth first, and keeps what those that reach the callee have in common.
class chain_search {
public:
    chain_search(kivarch* arch, core_addr callee) : arch_(arch), callee_(callee) {}

    // Each turn resolves one site's target. At the callee the path is compared with the result so
    // far and not extended; elsewhere the search goes on into the target's own tail calls. The
    // answer is empty if no path reaches the callee, or once the paths found have neither a start
    // nor an end in common.
    std::optional<tail_call_chain> run(const call_site* first_call)
    {
        for (const call_site* site = first_call; site;) {
            check_quit();
            // No frame is passed, so an indirect call on any path throws and ends the whole
            // search: where it leads is unknown, and nothing could then be said of all paths.
            const core_addr target = call_site_to_target_addr(arch_, *site, nullptr);
            if (target == callee_ && !chain_candidate())
                return std::nullopt;
            site = advance(target == callee_ ? nullptr : func_addr_to_tail_call_list(arch_, target));
        }
        return result_;
    }

private:
    // Extends the path by the first site from `next` on that is not on it already, backing up as far as need be.
    const call_site* advance(const call_site* next)
    {
        // Sites already on the path are skipped, since a cycle of tail calls would otherwise
        // extend it for ever. When a list runs out, the last site is taken off and the search
        // resumes at the one after it: with s1 and s2 in one list, a path ending in s1 next ends
        // in s2.
        for (;;) {
            while (next && std::ranges::count(path_, next))
                next = next->next_tail_call;
            if (next)
                return path_.emplace_back(next);
            // Nothing is left to back up to, so all paths have been tried; the null ends the loop
            // in run.
            if (path_.empty())
                return nullptr;
            next = path_.back()->next_tail_call;
            path_.pop_back();
        }
    }

    // False when nothing is certain any more.
    bool chain_candidate()
    {
        if (entry_values_debug)
            log_printf("tailcall: %s:%s\n", result_ ? "compare" : "initial", sites_text(path_));
        if (!result_) {
            // The first path found is wholly certain until another disagrees, so both counts start
            // at its full length. An empty path is a valid result too: the caller calls the callee
            // directly.
            result_ = {path_, path_.size(), path_.size()};
            return true;
        }

        // Later paths only lower the counts; the stored sites stay those of the first path. With
        // a, b, c stored and a, d, c found, one site matches at the start and one at the end,
        // leaving callers 1 and callees 1. With a, c stored and a, b, c found, the counts are also
        // 1 and 1: they cover every stored site, although another path has one more between them.
        auto& [sites, callers, callees] = *result_;
        const auto same_at_start = std::ranges::mismatch(sites, path_).in1 - sites.begin();
        const auto same_at_end =
            std::mismatch(sites.rbegin(), sites.rend(), path_.rbegin(), path_.rend()).first - sites.rbegin();
        callers = std::min(callers, static_cast<std::size_t>(same_at_start));
        callees = std::min(callees, static_cast<std::size_t>(same_at_end));
        if (entry_values_debug)
            log_printf("tailcall: reduced:%s |%s\n", sites_text(std::span(sites).first(callers)),
                       sites_text(std::span(sites).last(callees)));
        // The counts cannot grow again, so once both are zero further searching is pointless and
        // run gives up.
        return callers != 0 || callees != 0;
    }

    std::string sites_text(std::span<const call_site* const> sites) const
    {
        std::string text;
        for (const call_site* site : sites) {
            const core_addr pc = call_site_pc(*site);
            string_appendf(text, " %s(%s)", format_target_address(arch_, pc), function_name_at(pc - 1));
        }
        return text;
    }

    kivarch* arch_;
    core_addr callee_;
    std::vector<const call_site*> path_; // without the caller's own call
    std::optional<tail_call_chain> result_;
};

tail_call_chain find_chain(kivarch* arch, core_addr caller_pc, core_addr callee_pc)
{
    // Targets are compared for equality with the callee, so the pc, which may lie anywhere in the
    // function, is first taken back to the function's start.
    const core_addr callee = get_pc_function_start(callee_pc);
    if (callee == 0)
        throw_error(error_code::no_entry_value, "Unable to find function for PC %s",
                    format_target_address(arch, callee_pc));

    std::optional<tail_call_chain> chain = chain_search(arch, callee).run(call_site_for_pc(arch, caller_pc));
    if (!chain)
        throw_error(error_code::no_entry_value,
                    "There are no unambiguously determinable intermediate callers or callees between caller function "
                    "\"%s\" at %s and callee function \"%s\" at %s",
                    function_name_at(caller_pc), format_target_address(arch, caller_pc), function_name_at(callee),
                    format_target_address(arch, callee));
    return std::move(*chain);
}

} // namespace

const char* function_name_at(core_addr address)
{
    const minimal_symbol* function = lookup_minimal_symbol_by_pc(address);
    return function ? function->print_name() : "???";
}

core_addr call_site_pc(const call_site& site)
{
    // The site keeps its pc as the debug info gives it, and the offset is added at each use. A pc
    // of 0x1149 with a text offset of 0x555555554000 gives 0x555555555149.
    return site.pc + per_cu_text_offset(*site.per_cu);
}

core_addr call_site_to_target_addr(kivarch* arch, const call_site& site, frame_record* caller)
{
    switch (site.target.kind) {
    case call_target::kind_type::address: return site.target.address + per_cu_text_offset(*site.per_cu);
    case call_target::kind_type::name:
        // The name of a C++ function is demangled, which the search among code symbols alone would not find.
        if (const minimal_symbol* function = lookup_minimal_symbol(site.target.name); function && !function->is_data())
            return function->address;
        throw_error(error_code::no_entry_value, "Cannot find function \"%s\" for a call site target at %s",
                    site.target.name, site_text(arch, site));
    case call_target::kind_type::expression:
        if (caller)
            return computed_target(site, caller);
        throw_error(error_code::no_entry_value,
                    "DW_AT_GNU_call_site_target DWARF block resolving requires known frame which is currently not "
                    "available at %s",
                    site_text(arch, site));
    default:
        throw_error(error_code::no_entry_value, "DW_AT_GNU_call_site_target is not specified at %s",
                    site_text(arch, site));
    }
}

void verify_no_self_tail_call(kivarch* arch, core_addr function)
{
    // A worklist visits each function reachable by tail calls once. If f calls g, g calls h and h
    // calls g, the second g is already in the set and the walk ends; a call back to f throws
    // before f could be added.
    std::unordered_set<core_addr> seen;
    for (std::vector<core_addr> pending{function}; !pending.empty();) {
        const call_site* site = func_addr_to_tail_call_list(arch, pending.back());
        // The pop has to come before the loop's body, which pushes new targets at the same end and
        // would otherwise lose one of them.
        for (pending.pop_back(); site; site = site->next_tail_call) {
            // Without a frame an indirect tail call throws here, so the check passes only if every
            // call reached could be resolved.
            const core_addr target = call_site_to_target_addr(arch, *site, nullptr);
            if (target == function)
                throw_error(error_code::no_entry_value,
                            "DW_OP_GNU_entry_value resolving has found function \"%s\" at %s can call itself via tail "
                            "calls",
                            function_name_at(function), format_target_address(arch, function));
            if (seen.insert(target).second)
                pending.push_back(target);
        }
    }
}

std::optional<tail_call_chain> call_site_find_chain(kivarch* arch, core_addr caller_pc, core_addr callee_pc)
{
    try {
        return find_chain(arch, caller_pc, callee_pc);
    } catch (const error_exception& failure) {
        // Only the failure to find an answer becomes an empty result; any other error goes on to
        // the caller.
        if (failure.code != error_code::no_entry_value)
            throw;
        trace_entry_value_failure(failure);
        return std::nullopt;
    }
}

} // namespace kiv
