// Searching the program's memory for a sequence of bytes, and the "find" command.
#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/evaluate.h"
#include "target/internal.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/print_address.h"
#include "value/scalars.h"
#include "value/value.h"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

constexpr std::size_t search_chunk_size = 16000;

struct find_request {
    ulongest max_count = std::numeric_limits<ulongest>::max();
    std::size_t element_size = 0; // 0: each value has the size of its type
    core_addr start = 0;
    ulongest length = 0;
    std::vector<byte> pattern;
};

void skip_comma(std::string_view& text)
{
    consume_prefix(text, ",");
    text = skip_spaces(text);
}

void parse_options(std::string_view& text, find_request& request)
{
    while (consume_prefix(text, "/")) {
        std::string_view options = take_while(text, [](char c) { return c != '/' && !is_space(c); });
        while (!options.empty()) {
            if (is_digit(options.front())) {
                request.max_count = leading_integer(take_while(options, is_digit));
                continue;
            }
            const std::size_t size_index = std::string_view("bhwg").find(take_front(options, 1));
            if (size_index == std::string_view::npos)
                throw_formatted_error("Invalid size granularity.");
            request.element_size = std::size_t{1} << size_index;
        }
        text = skip_spaces(text);
    }
}

ulongest parse_length(std::string_view& text, core_addr start)
{
    if (consume_prefix(text, "+")) {
        const longest length = value_as_long(parse_to_comma_and_eval(text));
        if (length < 0)
            throw_formatted_error("Invalid length.");
        if (length > std::numeric_limits<core_addr>::max())
            throw_formatted_error("Search space too large.");
        return length;
    }
    const core_addr end = value_as_address(parse_to_comma_and_eval(text));
    if (end < start)
        throw_formatted_error("Invalid search space, end precedes start.");
    const core_addr length = end - start + 1;
    if (length == 0)
        throw_formatted_error("Overflow in address range computation, choose smaller range.");
    return length;
}

void append_to_pattern(find_request& request, value* element, byte_order order)
{
    std::vector<byte>& pattern = request.pattern;
    if (request.element_size == 0) {
        const std::span<const byte> contents = value_contents(element);
        pattern.insert(pattern.end(), contents.begin(), contents.end());
    } else {
        pattern.resize(pattern.size() + request.element_size);
        store_signed_integer(std::span(pattern).last(request.element_size), order, value_as_long(element));
    }
}

find_request parse_find_arguments(std::string_view text, byte_order order)
{
    if (text.empty())
        throw_formatted_error("Missing search parameters.");
    find_request request;
    parse_options(text, request);
    request.start = value_as_address(parse_to_comma_and_eval(text));
    skip_comma(text);
    const ulongest length = parse_length(text, request.start);
    // Memory ends where the address space does: a space that would run on past its end, round to its start, is
    // searched up to the end.
    request.length = std::min(length, address_space_end - request.start);
    if (length == 0) {
        filtered_printf("Empty search range.\n");
        request.max_count = 0;
        return request;
    }
    for (skip_comma(text); !text.empty(); skip_comma(text))
        append_to_pattern(request, parse_to_comma_and_eval(text), order);
    if (request.pattern.empty())
        throw_formatted_error("Missing search pattern.");
    if (request.pattern.size() > length)
        throw_formatted_error("Search space too small to contain pattern.");
    return request;
}

void find_command(std::string_view args, bool)
{
    kivarch* arch = get_current_arch();
    find_request request = parse_find_arguments(args, kivarch_byte_order(arch));

    ulongest count = 0;
    core_addr last_match = 0;
    while (count < request.max_count && request.length >= request.pattern.size()) {
        const memory_search_result found = target_search_memory(request.start, request.length, request.pattern);
        if (found.status <= 0)
            break;
        print_address(arch, found.address, *std_out_stream);
        filtered_printf("\n");
        last_match = found.address;
        ++count;
        // Matches may overlap.
        const core_addr passed = found.address - request.start + 1;
        request.length -= std::min<ulongest>(passed, request.length);
        request.start += passed;
    }

    set_internalvar_integer(lookup_internalvar("numfound"), count);
    if (count == 0) {
        filtered_printf("Pattern not found.\n");
        return;
    }
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(arch_builtin_types(arch).builtin_data_pointer, last_match));
    filtered_printf("%d pattern%s found.\n", count, count > 1 ? "s" : "");
}

} // namespace

memory_search_result simple_search_memory(target_vector* target, core_addr start, ulongest length,
                                          std::span<const byte> pattern)
{
    // The window keeps enough of each chunk for a match that reaches into the next one to be seen.
    const std::size_t window_size = search_chunk_size + pattern.size() - 1;
    std::vector<byte> window;
    while (length >= pattern.size()) {
        const std::size_t kept = window.size();
        window.resize(std::min<ulongest>(length, window_size));
        const std::span<byte> fresh = std::span(window).subspan(kept);
        const core_addr fresh_address = start + kept;
        if (target_read(target, TARGET_OBJECT_MEMORY, {}, fresh, fresh_address) != std::ssize(fresh)) {
            report_warning("Unable to access target memory at %s, halting search.", hex_string_64(fresh_address));
            return {.status = -1};
        }
        if (const auto match = std::ranges::search(window, pattern); !match.empty())
            return {.status = 1, .address = static_cast<core_addr>(start + (match.begin() - window.begin()))};
        if (window.size() == length)
            break;
        window.erase(window.begin(), window.begin() + search_chunk_size);
        start += search_chunk_size;
        length -= search_chunk_size;
    }
    return {};
}

memory_search_result target_search_memory(core_addr start, ulongest length, std::span<const byte> pattern)
{
    trace_target("target_search_memory (0x%x, ...)\n", start);
    target_vector* target = first_target_with(&target_vector::to_search_memory);
    const memory_search_result result = target ? target->to_search_memory(target, start, length, pattern)
                                               : simple_search_memory(top_target(), start, length, pattern);
    trace_target("  = %d\n", result.status);
    return result;
}

void _initialize_findcmd()
{
    add_top_command("find", command_class::data, find_command,
                    "Search memory for a sequence of bytes.\n"
                    "Usage:\n"
                    "find [/size-char] [/max-count] start-address, end-address, expr1 [, expr2 ...]\n"
                    "find [/size-char] [/max-count] start-address, +length, expr1 [, expr2 ...]\n"
                    "size-char is one of b,h,w,g for 8,16,32,64 bit values respectively,\n"
                    "and if not specified the size is taken from the type of the expression\n"
                    "in the current language.\n"
                    "So in a C-like language an untyped 0x42 is searched for as \"(int) 0x42\",\n"
                    "which takes four bytes.\n\n"
                    "The address of the last match is stored as the value of \"$_\".\n"
                    "The convenience variable \"$numfound\" is set to the number of matches.");
}

} // namespace kiv
