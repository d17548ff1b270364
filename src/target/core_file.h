// The core file beside the executable, and the object-file format in which both are opened.
#pragma once

#include "ruk/error.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct ruk_file;
struct target_vector;

// The open core file, if any.
extern ruk_file* core_file;

// The target that opens core files; set once at start-up.
extern target_vector* core_target;
void init_core_ops();

// The format name to hand to the object-file library; null for automatic recognition.
extern const char* zelktarget;
void zelktarget_assign(std::string_view format_name);

// The library's text for the error; for an ambiguous format, with the candidates and a hint.
std::string ambiguous_format_message(ruk_error_type code, std::span<const char* const> candidates);

void core_file_command(std::string_view args, bool from_tty);

// Warns when the executable and the core file do not seem to belong together.
void validate_files();

} // namespace kiv
