// The standard contexts, and the bookkeeping of conditions.
#include "decimal/context.h"

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace kiv {
namespace {

struct condition_row {
    dec_status condition;
    const char* text;
};

// Searched by condition and by text. Each row holds at most one condition, so a status with
// several matches none.
constexpr condition_row conditions_by_name[] = {
    {0, "No status"},
    {dec_conversion_syntax, "Conversion syntax"},
    {dec_division_by_zero, "Division by zero"},
    {dec_division_impossible, "Division impossible"},
    {dec_division_undefined, "Division undefined"},
    {dec_insufficient_storage, "Insufficient storage"},
    {dec_inexact, "Inexact"},
    {dec_invalid_context, "Invalid context"},
    {dec_invalid_operation, "Invalid operation"},
    {dec_overflow, "Overflow"},
    {dec_clamped, "Clamped"},
    {dec_rounded, "Rounded"},
    {dec_subnormal, "Subnormal"},
    {dec_underflow, "Underflow"},
};

constexpr dec_context interchange_context(std::int32_t digits, std::int32_t emax)
{
    // Traps and status are left out and so start at zero. For an emax of 96, emin is -95.
    return {.digits = digits, .emax = emax, .emin = 1 - emax, .round = dec_rounding::half_even, .clamp = true};
}

bool set_named_status(dec_context& context, std::string_view text, void (*set)(dec_context&, dec_status))
{
    // The projected text is compared with a string_view, so by content and not by pointer; case
    // and spacing must match exactly.
    const auto row = std::ranges::find(conditions_by_name, text, &condition_row::text);
    // "No status" is found too: it adds nothing and still answers true.
    if (row != std::end(conditions_by_name))
        set(context, row->condition);
    return row != std::end(conditions_by_name);
}

} // namespace

dec_context& dec_context_default(dec_context& context, int kind)
{
    switch (kind) {
    case 32: return context = interchange_context(7, 96);
    case 64: return context = interchange_context(16, 384);
    case 128: return context = interchange_context(34, 6144);
    default:
        // Status and clamp, not named here, become zero and false, so whatever the context held
        // before is gone.
        context = {.digits = 9,
                   .emax = dec_max_digits,
                   .emin = -dec_max_digits,
                   .round = dec_rounding::half_up,
                   .traps = dec_default_traps};
        // An unknown kind still gets the base context, filled in first because setting this
        // condition raises SIGFPE under the default traps.
        if (kind != 0)
            dec_context_set_status(context, dec_invalid_operation);
        return context;
    }
}

void dec_context_set_status(dec_context& context, dec_status conditions)
{
    // Recorded before the signal, so that the status is already complete when a handler runs. Only
    // the conditions passed in are tested against the traps; older ones do not raise again.
    context.status |= conditions;
    if (conditions & context.traps)
        std::raise(SIGFPE);
}

void dec_context_set_status_quiet(dec_context& context, dec_status conditions)
{
    context.status |= conditions;
}

int dec_context_test_endian(bool quiet)
{
    // On a little-endian machine the low byte, 1, comes first in memory. This is seen at run time
    // and compared with what the compiler assumed.
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    const bool little = first == 1;
    if (little == (std::endian::native == std::endian::little))
        return 0;
    if (!quiet)
        std::fputs("Decimal arithmetic was built for the other byte order\n", stderr);
    return 1;
}

const char* dec_context_status_to_string(const dec_context& context)
{
    // Compares the whole status, so two conditions together find no row and give "Multiple
    // status".
    const auto row = std::ranges::find(conditions_by_name, context.status, &condition_row::condition);
    return row != std::end(conditions_by_name) ? row->text : "Multiple status";
}

bool dec_context_set_status_from_string(dec_context& context, std::string_view text)
{
    // May raise SIGFPE if the named condition is trapped; the quiet form below never does.
    return set_named_status(context, text, dec_context_set_status);
}

bool dec_context_set_status_from_string_quiet(dec_context& context, std::string_view text)
{
    return set_named_status(context, text, dec_context_set_status_quiet);
}

} // namespace kiv
