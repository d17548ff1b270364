// The families of ordinary source locations and of probe locations.
#include "breakpoint/kind_ops.h"

#include "breakpoint/tracepoints.h"
#include "common/errors.h"
#include "frame/frame_printing.h"
#include "run/program_space.h"
#include "symread/probe.h"
#include "symtab/overlay.h"
#include "symtab/source_listing.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

// Turns location text into groups of positions, and groups into breakpoints. A typed location goes
// through create_sals_from_address, and create_breakpoints_sal then makes one breakpoint per
// group. When the text is read again, decode_linespec yields the positions of that single
// breakpoint, using the filter saved when it was made. Source locations are sorted on both paths.
// The probe family replaces only the two parsers and inherits everything else.
linespec_result default_location()
{
    if (!last_displayed_sal_is_valid())
        throw_formatted_error("No default breakpoint address now.");
    sal_record position = get_last_displayed_sal();
    position.section = find_pc_overlay(position.pc);
    position.explicit_pc = true;
    return {.sal_groups = {{.sals = {position}}}};
}

// An offset counts from where the program stopped, not from where the user has been listing. "+[" and "-[" begin
// the names of Objective-C methods.
bool is_relative_to_last_stop(std::string_view text)
{
    // "+3" and "-3" are offsets, while "-[" is not. Other text also counts from the last stop if
    // no source file is current, but nothing does without a valid last position.
    const bool is_offset = (text.starts_with('+') || text.starts_with('-')) && char_at(text, 1) != '[';
    return last_displayed_sal_is_valid() && (is_offset || !current_source_sal().symtab);
}

std::vector<sal_record> only_group(linespec_result found)
{
    // A breakpoint owns one group at most, so a second one here is a broken invariant, not a user
    // error. No group gives an empty list.
    KIV_ASSERT(found.sal_groups.size() <= 1);
    return found.sal_groups.empty() ? std::vector<sal_record>{} : std::move(found.sal_groups.front().sals);
}

class probe_ops final : public breakpoint_kind_ops {
    linespec_result create_sals_from_address(std::string_view& text) const override { return parse_probes(text); }

    std::vector<sal_record> decode_linespec(const user_breakpoint&, std::string_view& text) const override
    {
        std::vector<sal_record> positions = only_group(parse_probes(text));
        // Finding no probe is an error here, so a caller never gets an empty list from this
        // family.
        if (positions.empty())
            throw_formatted_error("probe not found");
        return positions;
    }
};

const breakpoint_kind_ops source_family;
const probe_ops probe_family;

} // namespace

// The decoder's order depends on which symbols happened to be read first. The numbers of locations must not, since
// saved scripts refer to them.
linespec_result in_address_order(linespec_result found)
{
    // The program space's number outranks the address: (2, 0x1000), (1, 0x3000), (1, 0x2000)
    // become (1, 0x2000), (1, 0x3000), (2, 0x1000). Equal pairs keep the decoder's order. Every
    // position needs a program space, since it is dereferenced.
    for (linespec_sals& group : found.sal_groups)
        std::ranges::stable_sort(group.sals, {},
                                 [](const sal_record& each) { return std::pair(each.pspace->number, each.pc); });
    return found;
}

// The wanted kind picks the record, so breakpoints, dynamic printfs and tracepoints can share a family.
const breakpoint_kind_ops& bkpt_breakpoint_ops = source_family;
const breakpoint_kind_ops& dprintf_breakpoint_ops = source_family;
const breakpoint_kind_ops& tracepoint_breakpoint_ops = source_family;
const breakpoint_kind_ops& bkpt_probe_breakpoint_ops = probe_family;
const breakpoint_kind_ops& tracepoint_probe_breakpoint_ops = probe_family;

std::unique_ptr<user_breakpoint> breakpoint_kind_ops::make_record(kivarch* arch, bptype type) const
{
    // A tracepoint needs its larger record, because other code casts to that type after asking
    // is_tracepoint.
    if (is_tracepoint_type(type))
        return std::make_unique<tracepoint>(arch, type, *this);
    return std::make_unique<user_breakpoint>(arch, type, *this);
}

linespec_result breakpoint_kind_ops::create_sals_from_address(std::string_view& text) const
{
    // "break if x > 3" names no place, so the default is used and the text is left untouched for
    // the condition to be read from it. The space is required so that a function called "iffy" is
    // still looked up.
    if (text.empty() || (text.starts_with("if") && is_space(char_at(text, 2))))
        return default_location();
    const sal_record origin = is_relative_to_last_stop(text) ? get_last_displayed_sal() : current_source_sal();
    return in_address_order(decode_line_full(text, DECODE_LINE_FIRST_LINE, origin.symtab, origin.line));
}

std::vector<breakpoint*> breakpoint_kind_ops::create_breakpoints_sal(const breakpoint_request& request,
                                                                     const breakpoint_keywords& keywords,
                                                                     const linespec_result& found) const
{
    // A result that was expanded beforehand must be a single group, and so becomes a single
    // breakpoint.
    KIV_ASSERT(!found.pre_expanded || found.sal_groups.size() == 1);
    std::vector<breakpoint*> made;
    for (const linespec_sals& group : found.sal_groups) {
        std::unique_ptr<user_breakpoint> b = init_breakpoint_sal(request, keywords, found, group.sals);
        // Must be set before the next line gives the record away. decode_linespec passes it on
        // later, to find the same group again.
        b->filter = group.group_name;
        made.push_back(add_new_breakpoint(request.internal, std::move(b), false));
    }
    return made;
}

std::vector<sal_record> own_positions(linespec_result decoded)
{
    return only_group(in_address_order(std::move(decoded)));
}

std::vector<sal_record> breakpoint_kind_ops::decode_linespec(const user_breakpoint& b, std::string_view& text) const
{
    // All matches are asked for and the filter narrows them. Unlike for typed text, no default
    // file or line is handed over.
    return own_positions(decode_line_full(text, DECODE_LINE_FIRST_LINE, nullptr, 0, multiple_symbols_all, b.filter));
}

} // namespace kiv
