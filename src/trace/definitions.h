// The text lines in which a target that already traces, or a trace file, describes its run, its tracepoints and its
// trace state variables; and the adoption of those definitions. Numbers are hexadecimal and texts hex-encoded.
#pragma once

#include "common/basic_types.h"
#include "trace/tracepoint.h"

#include <string>
#include <string_view>
#include <map>
#include <utility>
#include <vector>

namespace kiv {

// Both oldest first, as the records are added at the end; they are taken newest first. A record is found by what
// names it at once, however many a file or a target describes.
struct uploaded_tracepoints {
    std::vector<uploaded_tp> records;
    std::map<std::pair<int, ulongest>, std::size_t> places; // by number and address
};
struct uploaded_variables {
    std::vector<uploaded_tsv> records;
    std::map<int, std::size_t> places; // by number
};

// Digits of either case, up to the first other character.
ulongest unpack_hex_number(std::string_view& text);
// The same, for a number that must be at most `most`: a larger one is the error "WHAT out of range in SOURCE 'LINE'",
// and a field without a digit "WHAT missing in SOURCE 'LINE'".
ulongest unpack_fitting_number(std::string_view& text, ulongest most, std::string_view what, std::string_view line,
                               std::string_view source = "definition");
std::string hex_encode(std::string_view text);
std::string hex_decode_text(std::string_view digits); // an odd last digit is dropped

void parse_status_line(std::string_view line, trace_status& status);
std::string status_line(const trace_status& status);

void parse_tracepoint_line(std::string_view line, uploaded_tracepoints& list);
// Adds the hits and usage to the tracepoint when there is one, else to the record.
void parse_tracepoint_status_line(std::string_view line, tracepoint* t, uploaded_tp& record);
void parse_tsv_line(std::string_view line, uploaded_variables& list);

uploaded_tp& find_or_add_uploaded_tp(uploaded_tracepoints& list, int number, ulongest address);
uploaded_tsv& find_or_add_uploaded_tsv(uploaded_variables& list, int number);

// The payload of one source text of a tracepoint, for a buffer of that size.
std::string encode_tracepoint_source(int number, ulongest address, std::string_view kind, std::string_view source,
                                     std::size_t buffer_size);

// Adopt the definitions, matching them with what the debugger has, and empty the lists.
void merge_target_tracepoints(uploaded_tracepoints& list);
void merge_target_tsvs(uploaded_variables& list);

} // namespace kiv
