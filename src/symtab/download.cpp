// Writes an object file's loadable sections into the target, reporting as it goes.
#include "symtab/download.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/internal.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "symtab/overlay.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "target/exec.h"
#include "target/flash.h"
#include "target/target.h"
#include "ui/ui_out.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

namespace kiv {

void (*show_load_progress_hook)(std::string_view, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) = nullptr;
int (*ui_load_progress_hook)(std::string_view, std::uint64_t) = nullptr;

namespace {

class download {
public:
    download(ruk_file* file, core_addr offset)
    {
        for (ruk_section* section : file->sections) {
            total_size_ += section->size;
            if (!section->has(ruk_section::LOAD) || section->size == 0)
                continue;
            std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(file, section);
            if (!contents)
                throw_formatted_error("Can't read section %s of \"%s\": %s", section->name, file->filename,
                                      ruk_error_message());
            requests_.push_back({section->lma + offset, *contents, static_cast<int>(sections_.size())});
            sections_.push_back({section->name});
        }
    }

    void write()
    {
        auto progress = [&](ulongest bytes, int index) { load_progress(bytes, index); };
        if (target_write_memory_blocks(requests_, flash_preserve_mode::discard, progress) != 0)
            throw_formatted_error("Load failed");
    }

    std::uint64_t data_count = 0, write_count = 0;

private:
    struct section_progress {
        const char* name;
        std::uint64_t sent = 0;
    };

    void load_progress(ulongest bytes, int index)
    {
        if (index < 0) // padding between sections
            return;
        section_progress& section = sections_[index];
        const memory_write_request& request = requests_[index];
        if (bytes == 0 && section.sent == 0)
            return current_uiout->message("Loading section %s, size %s lma %s\n", section.name,
                                          hex_string_64(request.data.size()),
                                          format_target_address(target_kivarch, static_cast<core_addr>(request.begin)));

        data_count += bytes;
        ++write_count;
        section.sent += bytes;
        if (quit_flag)
            throw_formatted_error("Canceled the download");
        if (show_load_progress_hook)
            show_load_progress_hook(section.name, section.sent, request.data.size(), data_count, total_size_);
    }

    std::vector<memory_write_request> requests_;
    std::vector<section_progress> sections_; // one for each request
    std::uint64_t total_size_ = 0;
};

core_addr parse_load_offset(std::string_view word)
{
    std::string_view rest = word;
    std::optional<ulongest> offset = parse_unsigned_with_base(rest, 0);
    if (!offset || word.substr(0, word.size() - rest.size()).find_first_of("0123456789") == word.npos)
        throw_formatted_error("Invalid download offset:%s.", word);
    return static_cast<core_addr>(*offset);
}

ruk_file_ptr open_file_to_load(const std::string& name)
{
    check_may_open_as_file(name);
    ruk_file_ptr file = ruk_openr(name, text_or_empty(zelktarget));
    if (!file)
        raise_error_with_errno(name);
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("\"%s\" is not an object file: %s", name, ruk_error_message());
    return file;
}

// So that the target, which splits its argument into words, gets the name back whole.
std::string as_one_word(std::string_view name)
{
    std::string word;
    for (char c : name) {
        if (std::string_view("\\\"'\t ").find(c) != std::string_view::npos)
            word += '\\';
        word += c;
    }
    return word;
}

void load_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    reopen_exec_file();
    reread_symbols();
    target_load(args.empty() ? as_one_word(get_exec_file(true)) : std::string(args), from_tty);
    overlay_cache_invalid = true;
}

void print_quantity(std::string_view field, std::uint64_t number, std::string_view unit)
{
    current_uiout->field_fmt(field, "%u", number);
    current_uiout->text(unit);
}

} // namespace

void load_command_1(std::string_view args, bool)
{
    if (args.empty())
        error_missing_argument("file to load");
    std::vector<std::string> words = argv_build(args);
    core_addr offset = words.size() > 1 ? parse_load_offset(words[1]) : 0;
    if (words.size() > 2)
        throw_formatted_error("Too many parameters.");
    ruk_file_ptr file = open_file_to_load(expand_tilde(words[0]));

    download transfer(file.get(), offset);
    auto started = std::chrono::steady_clock::now();
    transfer.write();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    current_uiout->text("Start address ");
    current_uiout->field_fmt("address", "%s", format_target_address(target_kivarch, file->start_address));
    current_uiout->text(", load size ");
    print_quantity("load-size", transfer.data_count, "\n");
    regcache_write_pc(get_current_regcache(), file->start_address);
    // The code has changed, and with it where prologues end.
    breakpoint_re_set();
    print_transfer_performance(transfer.data_count, transfer.write_count, elapsed);
}

void print_transfer_performance(std::uint64_t data_count, std::uint64_t write_count, std::chrono::milliseconds elapsed)
{
    current_uiout->text("Transfer rate: ");
    if (elapsed.count() <= 0)
        print_quantity("transferred-bits", data_count * 8, " bits in <1 sec");
    else if (std::uint64_t rate = data_count * 1000 / elapsed.count(); current_uiout->is_mi_like_p())
        print_quantity("transfer-rate", rate * 8, " bits/sec");
    else if (rate >= 1024)
        print_quantity("transfer-rate", rate / 1024, " KB/sec");
    else
        print_quantity("transfer-rate", rate, " bytes/sec");

    if (write_count > 0) {
        current_uiout->text(", ");
        print_quantity("write-rate", data_count / write_count, " bytes/write");
    }
    current_uiout->text(".\n");
}

void report_transfer_performance(std::uint64_t data_count, std::chrono::seconds elapsed)
{
    print_transfer_performance(data_count, 0, elapsed);
}

void _initialize_download()
{
    set_cmd_completer(add_top_command("load", command_class::files, load_command,
                                      "Dynamically load FILE into the running program, and record its symbols\n"
                                      "for access from KIV.\n"
                                      "A load OFFSET may also be given."),
                      filename_completer);
}

} // namespace kiv
