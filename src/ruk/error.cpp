// The error code, its texts, and the handlers of messages and failed assertions.
#include "ruk/error.h"

#include "ruk/elf/file_data.h"
#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace kiv {

namespace {

constexpr std::string_view version_text = "(KIV) 7.5.1";

constexpr const char* error_texts[] = {
    "No error",
    "System call error",
    "Invalid ruk target",
    "File in wrong format",
    "Archive object file in wrong format",
    "Invalid operation",
    "Memory exhausted",
    "No symbols",
    "Archive has no index; run ranlib to add one",
    "No more archived files",
    "Malformed archive",
    "File format not recognized",
    "File format is ambiguous",
    "Section has no contents",
    "Nonrepresentable section on output",
    "Symbol needs debug section which does not exist",
    "Bad value",
    "File truncated",
    "File too big",
    "Error reading input",
    "#<Invalid error code>",
};
static_assert(std::size(error_texts) == static_cast<size_t>(ruk_error_type::invalid_error_code) + 1);

void default_assert_handler(std::string_view version, std::string_view source, int line)
{
    ruk_error_handler("RUK %s assertion fail %s:%d", version, source, line);
}

ruk_error_type current_error = ruk_error_type::no_error;
int system_error = 0; // errno when system_call was set: cleaning up after the failure may change errno itself
std::string failed_input_name;
ruk_error_type failed_input_error = ruk_error_type::no_error;

std::string program_name = "RUK";
ruk_error_handler_function error_handler = ruk_default_error_handler;
ruk_assert_handler_function assert_handler = default_assert_handler;

// The functions that have been told that what they call is deprecated; "" for calls that named none.
std::set<std::string, std::less<>> deprecation_reported;

void print_error_line(const std::string& line)
{
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// "ruk/elf/symbols" for the path of that source file.
std::string_view module_name(std::string_view source)
{
    if (size_t start = source.rfind("/ruk/"); start != source.npos)
        source.remove_prefix(start + 1);
    return source.substr(0, source.rfind('.'));
}

} // namespace

void ruk_set_error(ruk_error_type code)
{
    current_error = code;
    if (code == ruk_error_type::system_call)
        system_error = errno;
}

void ruk_set_input_error(const ruk_file* input, ruk_error_type inner)
{
    if (inner >= ruk_error_type::on_input)
        RUK_ABORT();
    ruk_set_error(inner);
    current_error = ruk_error_type::on_input;
    failed_input_name = input->filename;
    failed_input_error = inner;
}

ruk_error_type ruk_get_error()
{
    return current_error;
}

std::string ruk_error_message(ruk_error_type code)
{
    if (code == ruk_error_type::on_input)
        return string_printf("Error reading %s: %s", failed_input_name, ruk_error_message(failed_input_error));
    if (code == ruk_error_type::system_call)
        return strerror_checked(system_error);
    return error_texts[std::min(static_cast<size_t>(code), std::size(error_texts) - 1)];
}

void ruk_perror(std::string_view message)
{
    print_error_line(message.empty() ? ruk_error_message() : string_printf("%s: %s", message, ruk_error_message()));
}

void ruk_default_error_handler(std::string_view message)
{
    print_error_line(string_printf("%s: %s", program_name, message));
}

std::string_view ruk_error_program_name()
{
    return program_name;
}

void ruk_set_error_program_name(std::string_view name)
{
    program_name = name;
}

ruk_error_handler_function ruk_set_error_handler(ruk_error_handler_function handler)
{
    return std::exchange(error_handler, handler);
}

ruk_error_handler_function ruk_get_error_handler()
{
    return error_handler;
}

ruk_assert_handler_function ruk_set_assert_handler(ruk_assert_handler_function handler)
{
    return std::exchange(assert_handler, handler);
}

ruk_assert_handler_function ruk_get_assert_handler()
{
    return assert_handler;
}

std::string ruk_display_name(const ruk_file* file)
{
    return file->my_archive ? string_printf("%s(%s)", file->my_archive->filename, file->filename) : file->filename;
}

std::string ruk_display_name(const ruk_section* section)
{
    const ruk_elf_section_data* elf = elf_section_data(section);
    if (elf && elf->next_in_group && elf->group && !section->has(ruk_section::GROUP))
        return string_printf("%s[%s]", section->name, elf->group);
    return section->name;
}

namespace {
std::optional<std::set<std::string, std::less<>>> reported_once; // the texts, while a ruk_reports_once lives
}

ruk_reports_once::ruk_reports_once() : outermost_(!reported_once)
{
    if (outermost_)
        reported_once.emplace();
}

ruk_reports_once::~ruk_reports_once()
{
    if (outermost_)
        reported_once.reset();
}

void ruk_report_message(std::string_view message)
{
    if (!reported_once || reported_once->emplace(message).second)
        error_handler(message);
}

void ruk_warn_deprecated(std::string_view what, std::string_view source, int line, const char* function)
{
    if (!deprecation_reported.emplace(function ? function : "").second)
        return;
    std::fflush(stdout);
    const std::string text =
        function ? string_printf("Deprecated %s called at %s line %d in %s\n", what, source, line, function)
                 : string_printf("Deprecated %s called\n", what);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void ruk_assert_fail(std::string_view source, int line)
{
    assert_handler(version_text, module_name(source), line);
}

void ruk_abort(std::string_view source, int line, const char* function)
{
    if (function)
        ruk_error_handler("RUK %s internal error, aborting at %s line %d in %s\n", version_text, module_name(source),
                          line, function);
    else
        ruk_error_handler("RUK %s internal error, aborting at %s line %d\n", version_text, module_name(source), line);
    ruk_error_handler("Please report this bug.\n");
    std::exit(1);
}

} // namespace kiv
