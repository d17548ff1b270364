// How the library reports trouble. It never throws: a failed operation leaves an error code, and whatever a person
// should read goes to the error handler (see ruk/report.h).
#pragma once

#include "ruk/types.h"

#include <string>
#include <string_view>

namespace kiv {

enum class ruk_error_type {
    no_error,
    system_call,
    invalid_target,
    wrong_format,
    wrong_object_format,
    invalid_operation,
    no_memory,
    no_symbols,
    no_armap,
    no_more_archived_files,
    malformed_archive,
    file_not_recognized,
    file_ambiguously_recognized,
    no_contents,
    nonrepresentable_section,
    no_debug_section,
    bad_value,
    file_truncated,
    file_too_big,
    on_input,
    invalid_error_code,
};

void ruk_set_error(ruk_error_type code);
// Sets on_input: reading INPUT failed with INNER.
void ruk_set_input_error(const ruk_file* input, ruk_error_type inner);
ruk_error_type ruk_get_error();

std::string ruk_error_message(ruk_error_type code = ruk_get_error());
void ruk_perror(std::string_view message);

using ruk_error_handler_function = void (*)(std::string_view message);
using ruk_assert_handler_function = void (*)(std::string_view version, std::string_view source, int line);

// Prints on the standard error stream, behind "RUK: " or the program's name.
void ruk_default_error_handler(std::string_view message);
void ruk_set_error_program_name(std::string_view name);
// The name that messages for a linker's user begin with.
std::string_view ruk_error_program_name();

// The setters return the handler that they replace.
ruk_error_handler_function ruk_set_error_handler(ruk_error_handler_function handler);
ruk_error_handler_function ruk_get_error_handler();
ruk_assert_handler_function ruk_set_assert_handler(ruk_assert_handler_function handler);
ruk_assert_handler_function ruk_get_assert_handler();

// Recognition tries one file with several formats, and those that read it alike find the same faults in it; so does
// a caller that opens one file twice, for two purposes. While one of these lives, each message reaches the error
// handler only the first time its text is reported.
class ruk_reports_once {
public:
    ruk_reports_once();
    ~ruk_reports_once();
    ruk_reports_once(const ruk_reports_once&) = delete;
    ruk_reports_once& operator=(const ruk_reports_once&) = delete;

private:
    bool outermost_;
};

} // namespace kiv
