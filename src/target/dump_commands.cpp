// "dump", "append" and "restore": copying the program's memory, or a value, to a file on the host and back.
#include "arch/kivarch.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "cli/help.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "target/memory.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/file_replacement.h"
#include "utility/process.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/value.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kiv {

namespace {

// How a dump is written.
struct dump_context {
    const char* format; // of the object-file library; null for raw bytes
    bool appends = false;
};

constexpr dump_context raw_dump = {nullptr};
constexpr dump_context raw_append = {nullptr, true};
constexpr dump_context srec_dump = {"srec"};
constexpr dump_context ihex_dump = {"ihex"};
constexpr dump_context tekhex_dump = {"tekhex"};

std::string_view scan_word(std::string_view& args)
{
    const std::string_view word = take_while(args, [](char c) { return !is_blank(c); });
    args = skip_spaces(args);
    return word;
}

std::string scan_filename(std::string_view& args)
{
    if (args.empty())
        throw_formatted_error("Missing filename.");
    return expand_tilde(scan_word(args));
}

file_ptr open_host_file_for_reading(const std::string& name)
{
    file_ptr file(may_open_as_file(name) ? std::fopen(name.c_str(), "rb") : nullptr);
    if (!file)
        raise_error_with_errno(name);
    return file;
}

ruk_file_ptr checked_open(ruk_file_ptr file, const std::string& name)
{
    if (!file)
        throw_formatted_error("Failed to open %s: %s.", name, ruk_error_message());
    return file;
}

// The end of a file that is appended to, so that a failure can take back what was added: a file made for the bytes is
// removed, and one that was there is cut back to its old length. A device, or a FIFO that another reads, keeps what
// reached it.
class appended_file {
public:
    explicit appended_file(const std::string& name) : name_(name)
    {
        // A file made through a dangling link is made where the link leads.
        std::optional<std::string> end = follow_links(name);
        if (!end)
            raise_error_with_errno(name);
        path_ = std::move(*end);
        file_ = file_descriptor(open_for_output(path_, O_WRONLY | O_APPEND));
        if (!file_ && errno == ENOENT) {
            // Made exclusively, so that the file removed on failure can only be this one.
            file_ = file_descriptor(open_for_output(path_, O_WRONLY | O_APPEND | O_CREAT | O_EXCL));
            made_ = static_cast<bool>(file_);
        }
        struct stat status;
        if (!file_ || ::fstat(file_.get(), &status) != 0)
            raise_error_with_errno(name);
        broken_pipe_ = broken_pipe_tolerance_for(file_.get());
        regular_ = S_ISREG(status.st_mode);
        old_length_ = status.st_size;
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }

    // Every byte reaches the disk, or the file is as it was and the error is raised.
    void append(std::span<const byte> bytes)
    {
        if (!write_all(file_.get(), bytes))
            fail(errno);
        if (regular_ && ::fsync(file_.get()) != 0 && errno != EINVAL)
            fail(errno);
        if (::close(file_.release()) != 0 && errno != EINTR)
            fail(errno);
    }

private:
    [[noreturn]] void fail(int error_number)
    {
        if (regular_ && made_ && still_named())
            ::unlink(path_.c_str());
        else if (regular_ && file_)
            static_cast<void>(::ftruncate(file_.get(), old_length_));
        errno = error_number;
        raise_error_with_errno(name_);
    }

    // Whatever has come to stand under the name since the file was made is not this command's to remove.
    bool still_named() const
    {
        struct stat status;
        return ::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
    }

    const std::string& name_;
    std::string path_; // the end of the links from the name
    file_descriptor file_;
    std::optional<broken_pipe_tolerance> broken_pipe_; // while a FIFO is written
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool made_ = false;
    bool regular_ = false;
    off_t old_length_ = 0;
};

// Appending adds to what the file holds; a dump makes the whole file, which takes the name only once every byte is
// written. Either way a failure leaves the file as it was.
void write_raw_file(const std::string& name, bool appends, std::span<const byte> bytes)
{
    if (appends) {
        appended_file(name).append(bytes);
        return;
    }
    file_replacement file;
    if (!file.open(name) || !file.write(bytes) || !file.commit())
        raise_error_with_errno(name);
}

void write_object_file(const std::string& name, const char* format, core_addr address, std::span<const byte> bytes)
{
    ruk_file_ptr file = checked_open(ruk_openw(name, format), name);
    if (!ruk_set_format(file.get(), ruk_format::object))
        throw_formatted_error("ruk_openw_with_cleanup: %s.", ruk_error_message());

    ruk_section* section = ruk_make_section_anyway_with_flags(
        file.get(), ".newsec", ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
    section->size = static_cast<uint32_t>(bytes.size());
    ruk_set_section_vma(section, address);
    if (!ruk_set_section_contents(file.get(), section, bytes, 0))
        report_warning("writing dump file '%s' (%s)", name, ruk_error_message());
    // These formats write nothing until they are closed.
    if (!ruk_close(std::move(file))) {
        check_quit(); // a write that the user interrupted ends as any interrupted command does
        throw_formatted_error("writing dump file '%s' (%s)", name, ruk_error_message());
    }
}

void write_dump(const std::string& name, const dump_context& context, core_addr address, std::span<const byte> bytes)
{
    if (context.format)
        write_object_file(name, context.format, address, bytes);
    else
        write_raw_file(name, context.appends, bytes);
}

// In pieces, so that a mistyped range meets its memory error before gigabytes have been allocated. The error names
// the first byte that cannot be read, not the start of the piece that holds it.
std::vector<byte> read_memory_range(core_addr start, ulongest stop)
{
    constexpr size_t piece_size = 1 << 20;
    std::vector<byte> bytes;
    for (size_t done = 0; done < stop - start; done = bytes.size()) {
        check_quit();
        bytes.resize(std::min<size_t>(done + piece_size, stop - start));
        const core_addr piece_start = start + static_cast<core_addr>(done);
        const std::span<byte> piece = std::span(bytes).subspan(done);
        if (target_read_memory(piece_start, piece) != 0) {
            check_memory_readable(piece_start, piece.size(), false);
            read_memory(piece_start, piece); // what failed at first may have been read since
        }
    }
    return bytes;
}

template <const dump_context& Context>
void dump_memory_command(std::string_view args, bool)
{
    const std::string name = scan_filename(args);
    if (args.empty())
        throw_formatted_error("Missing start address.");
    const std::string_view start_text = scan_word(args);
    if (args.empty())
        throw_formatted_error("Missing stop address.");

    const core_addr start = parse_and_eval_address(start_text);
    const ulongest stop = parse_and_eval_end(args);
    if (stop <= start)
        throw_formatted_error("Invalid memory address range (start >= end).");
    write_dump(name, Context, start, read_memory_range(start, stop));
}

template <const dump_context& Context>
void dump_value_command(std::string_view args, bool)
{
    const std::string name = scan_filename(args);
    if (args.empty())
        throw_formatted_error("No value to %s.", Context.appends ? "append" : "dump");
    value* dumped = parse_and_eval(args);
    if (!dumped)
        throw_formatted_error("Invalid expression.");

    const bool has_address = value_lval_const(dumped) != not_lval;
    if (Context.format && !has_address)
        report_warning("value is not an lval: address assumed to be zero");
    write_dump(name, Context, has_address ? value_address(dumped) : 0, value_contents(dumped));
}

struct restore_args {
    std::string name;
    bool binary = false;
    core_addr load_offset = 0;
    core_addr load_start = 0;
    core_addr load_end = 0; // 0 for none

    uint64_t clip_end(uint64_t end) const { return load_end != 0 ? std::min<uint64_t>(end, load_end) : end; }
};

restore_args parse_restore_args(std::string_view args)
{
    restore_args parsed = {.name = scan_filename(args)};
    parsed.binary = consume_prefix(args, "binary");
    args = skip_spaces(args);
    if (!args.empty())
        parsed.load_offset = parse_and_eval_address(scan_word(args));
    if (!args.empty())
        parsed.load_start = static_cast<core_addr>(parse_and_eval_long(scan_word(args)));
    if (!args.empty()) {
        parsed.load_end = static_cast<core_addr>(parse_and_eval_long(args));
        if (parsed.load_end <= parsed.load_start)
            throw_formatted_error("Start must be less than end.");
    }
    return parsed;
}

bool restore_bytes(core_addr address, std::span<const byte> bytes)
{
    const int error = target_write_memory(address, bytes);
    if (error)
        report_warning("restore: memory write failed (%s).", system_error_text(error));
    return error == 0;
}

void restore_binary_file(const restore_args& args)
{
    const file_ptr file = open_host_file_for_reading(args.name);
    const off_t length = ::fseeko(file.get(), 0, SEEK_END) == 0 ? ::ftello(file.get()) : -1;
    if (length < 0)
        raise_error_with_errno(args.name);
    if (length <= args.load_start)
        throw_formatted_error("Start address is greater than length of binary file %s.", args.name);
    // A directory has an enormous length, and no bytes.
    if (::fseeko(file.get(), args.load_start, SEEK_SET) != 0 || std::ungetc(std::fgetc(file.get()), file.get()) == EOF)
        raise_error_with_errno(args.name);

    const uint64_t count = args.clip_end(std::min<off_t>(length, UINT32_MAX)) - args.load_start;
    const core_addr address = args.load_start + args.load_offset;
    check_within_address_space(address, count);
    filtered_printf("Restoring binary file %s into memory (0x%lx to 0x%lx)\n", args.name, address, address + count);

    // A piece at a time, so that a file of any size takes little memory; the first write that fails ends it.
    std::vector<byte> piece(std::min<uint64_t>(count, 64 * 1024));
    for (uint64_t done = 0; done < count;) {
        check_quit();
        const std::span<byte> part = std::span(piece).first(std::min<uint64_t>(piece.size(), count - done));
        if (std::fread(part.data(), part.size(), 1, file.get()) != 1)
            raise_error_with_errno(args.name);
        if (!restore_bytes(address + static_cast<core_addr>(done), part))
            return;
        done += part.size();
    }
}

bool is_skipped(const ruk_section* section, const restore_args& args)
{
    const uint64_t section_end = uint64_t{section->vma} + section->size;
    return section_end <= args.load_start || (args.load_end != 0 && section->vma >= args.load_end);
}

// Where the restored part of a section begins in the file's addresses, and how long it is.
std::pair<core_addr, uint64_t> restored_part(const ruk_section* section, const restore_args& args)
{
    const core_addr start = std::max(section->vma, args.load_start);
    return {start, args.clip_end(uint64_t{section->vma} + section->size) - start};
}

void restore_section(ruk_section* section, const restore_args& args)
{
    if (is_skipped(section, args)) {
        filtered_printf("skipping section %s...\n", section->name);
        return;
    }
    const std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(section->owner, section);
    if (!contents)
        throw_formatted_error("Failed to read ruk file %s: '%s'.", args.name, ruk_error_message());

    const auto [start, length] = restored_part(section, args);
    const auto bytes = contents->subspan(start - section->vma, length);
    const core_addr address = start + args.load_offset;
    filtered_printf("Restoring section %s (0x%lx to 0x%lx)", section->name, section->vma,
                    uint64_t{section->vma} + section->size);
    if (args.load_offset != 0 || args.load_start != 0 || args.load_end != 0)
        filtered_printf(" into memory (%s to %s)", format_target_address(target_kivarch, address),
                        format_target_end(target_kivarch, uint64_t{address} + bytes.size()));
    filtered_puts("\n");
    restore_bytes(address, bytes);
}

void restore_object_file(const restore_args& args)
{
    check_may_open_as_file(args.name);
    const ruk_file_ptr file = checked_open(ruk_openr(args.name, ""), args.name);
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("'%s' is not a recognized file format.", args.name);
    // Every section must fit below the end of memory before any of them is written.
    for (const ruk_section* section : file->sections)
        if (section->has(ruk_section::LOAD) && !is_skipped(section, args)) {
            const auto [start, length] = restored_part(section, args);
            check_within_address_space(static_cast<core_addr>(start + args.load_offset), length);
        }
    for (ruk_section* section : file->sections)
        if (section->has(ruk_section::LOAD))
            restore_section(section, args);
}

void restore_command(std::string_view text, bool)
{
    if (!target_has_execution_current_thread())
        noprocess();
    const restore_args args = parse_restore_args(text);
    if (info_verbose)
        filtered_printf("Restore file %s offset 0x%lx start 0x%lx end 0x%lx\n", args.name, args.load_offset,
                        args.load_start, args.load_end);
    if (args.binary)
        restore_binary_file(args);
    else
        restore_object_file(args);
}

void list_subcommands(std::string_view, bool, cmd_list_element& prefix)
{
    const std::string_view words = remove_trailing_blanks(prefix.prefixname);
    unfiltered_printf("\"%s\" must be followed by a subcommand.\n%s", words, words == prefix.name ? "\n" : "");
    help_list(*prefix.prefixlist, prefix.prefixname, command_class::none, *std_out_stream);
}

command_list dump_cmdlist, append_cmdlist;

void add_prefix(std::string_view name, command_class category, std::string_view doc, command_list& sub_commands,
                std::string_view prefixname, command_list& parent)
{
    add_prefix_cmd(name, category, nullptr, doc, sub_commands, prefixname, false, parent)->record_handler =
        list_subcommands;
}

// Under "dump", and under "append" with the first word of its help changed.
void add_dump_command(std::string_view name, command_handler dump, command_handler append, std::string_view doc)
{
    set_cmd_completer(add_cmd(name, command_class::none, dump, string_printf("Write %s", doc), dump_cmdlist),
                      filename_completer);
    set_cmd_completer(add_cmd(name, command_class::none, append, string_printf("Append %s", doc), append_cmdlist),
                      filename_completer);
}

struct format_docs {
    const char* prefix;
    const char* memory;
    const char* value;
};

template <const dump_context& Context>
void add_format_commands(const format_docs& docs)
{
    static command_list sub_commands;
    const char* name = Context.format ? Context.format : "binary";
    add_prefix(name, command_class::none, docs.prefix, sub_commands,
               string_printf("%s %s ", Context.appends ? "append" : "dump", name),
               Context.appends ? append_cmdlist : dump_cmdlist);
    add_cmd("memory", command_class::none, dump_memory_command<Context>, docs.memory, sub_commands);
    add_cmd("value", command_class::none, dump_value_command<Context>, docs.value, sub_commands);
}

} // namespace

void _initialize_cli_dump()
{
    add_prefix("dump", command_class::data, "Dump target code/data to a local file.", dump_cmdlist, "dump ", cmdlist);
    add_prefix("append", command_class::data, "Append target code/data to a local file.", append_cmdlist, "append ",
               cmdlist);

    add_dump_command("memory", dump_memory_command<raw_dump>, dump_memory_command<raw_append>,
                     "contents of memory to a raw binary file.\n"
                     "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                     "range [START .. STOP) to the specified FILE in raw target ordered bytes.");
    add_dump_command("value", dump_value_command<raw_dump>, dump_value_command<raw_append>,
                     "the value of an expression to a raw binary file.\n"
                     "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION to\n"
                     "the specified FILE in raw target ordered bytes.");

    add_format_commands<srec_dump>({.prefix = "Write target code/data to an srec file.",
                                    .memory = "Write contents of memory to an srec file.\n"
                                              "Arguments are FILE START STOP.  Writes the contents of memory\n"
                                              "within the range [START .. STOP) to the specified FILE in srec format.",
                                    .value = "Write the value of an expression to an srec file.\n"
                                             "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                             "to the specified FILE in srec format."});
    add_format_commands<ihex_dump>({.prefix = "Write target code/data to an intel hex file.",
                                    .memory = "Write contents of memory to an ihex file.\n"
                                              "Arguments are FILE START STOP.  Writes the contents of memory within\n"
                                              "the range [START .. STOP) to the specified FILE in intel hex format.",
                                    .value = "Write the value of an expression to an ihex file.\n"
                                             "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                             "to the specified FILE in intel hex format."});
    add_format_commands<tekhex_dump>({.prefix = "Write target code/data to a tekhex file.",
                                      .memory =
                                          "Write contents of memory to a tekhex file.\n"
                                          "Arguments are FILE START STOP.  Writes the contents of memory\n"
                                          "within the range [START .. STOP) to the specified FILE in tekhex format.",
                                      .value = "Write the value of an expression to a tekhex file.\n"
                                               "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                               "to the specified FILE in tekhex format."});
    add_format_commands<raw_dump>({.prefix = "Write target code/data to a raw binary file.",
                                   .memory = "Write contents of memory to a raw binary file.\n"
                                             "Arguments are FILE START STOP.  Writes the contents of memory\n"
                                             "within the range [START .. STOP) to the specified FILE in binary format.",
                                   .value = "Write the value of an expression to a raw binary file.\n"
                                            "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                            "to the specified FILE in raw target ordered bytes."});
    add_format_commands<raw_append>({.prefix = "Append target code/data to a raw binary file.",
                                     .memory =
                                         "Append contents of memory to a raw binary file.\n"
                                         "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                                         "range [START .. STOP) to the specified FILE in raw target ordered bytes.",
                                     .value = "Append the value of an expression to a raw binary file.\n"
                                              "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                                              "to the specified FILE in raw target ordered bytes."});

    set_cmd_completer(add_top_command("restore", command_class::data, restore_command,
                                      "Restore the contents of FILE to target memory.\n"
                                      "Arguments are FILE OFFSET START END where all except FILE are optional.\n"
                                      "OFFSET will be added to the base address of the file (default zero).\n"
                                      "If START and END are given, only the file contents within that range\n"
                                      "(file relative) will be restored to target memory."),
                      filename_completer);
}

} // namespace kiv
