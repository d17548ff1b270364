// The user's view of the thread list, as far as the machine interface shares it.
#pragma once

#include <optional>
#include <string_view>

namespace kiv {

struct ui_out;

// The table of "info threads": of the threads in a list of numbers and ranges, and of one process unless pid is -1.
void print_thread_info(ui_out& out, std::optional<std::string_view> requested, int pid);

// These raise their errors.
void mi_list_thread_ids(ui_out& out);
void mi_select_thread(ui_out& out, std::string_view number_expression);

} // namespace kiv
