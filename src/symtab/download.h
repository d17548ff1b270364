// The "load" command, and the download of an object file into a target's memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace kiv {

struct ui_file;

// The load operation of a target whose memory can simply be written.
void load_command_1(std::string_view args, bool from_tty);

// A front end's view of a download, called after each write when set.
extern void (*show_load_progress_hook)(std::string_view section, std::uint64_t section_sent, std::uint64_t section_size,
                                       std::uint64_t total_sent, std::uint64_t total_size);

// A user interface's say in a download record by record, as to a board: asked after each record is sent and once
// more after each section, with the offset reached in it; an answer other than 0 cancels the download.
extern int (*ui_load_progress_hook)(std::string_view section, std::uint64_t offset);

void print_transfer_performance(std::uint64_t data_count, std::uint64_t write_count, std::chrono::milliseconds elapsed);
void report_transfer_performance(std::uint64_t data_count, std::chrono::seconds elapsed);

} // namespace kiv
