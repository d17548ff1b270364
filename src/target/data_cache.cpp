// The cache of the program's memory, its settings and "info dcache".
#include "target/data_cache.h"

#include "arch/kivarch.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <bit>

namespace kiv {

dcache target_dcache;

namespace {

unsigned dcache_size = dcache::default_size;
unsigned dcache_line_size = dcache::default_line_size;
bool remotecache = false;
command_list dcache_set_list;
command_list dcache_show_list;

// A write-only region is passed over.
bool read_line(target_vector* target, core_addr address, std::span<byte> data)
{
    while (!data.empty()) {
        const mem_region region = lookup_mem_region(address);
        const std::span<byte> chunk = data.first(std::min<ulongest>(data.size(), region.end() - address));
        if (region.attrib.mode != MEM_WO &&
            target_read(target, TARGET_OBJECT_DIRECT_MEMORY, {}, chunk, address) < std::ssize(chunk))
            return false;
        address += chunk.size();
        data = data.subspan(chunk.size());
    }
    return true;
}

void print_line_heading(int index, core_addr address, const dcache::line& line)
{
    filtered_printf("Line %d: address %s [%d hits]\n", index, format_target_address(target_kivarch, address),
                    line.hits);
}

void print_line(int index)
{
    if (index >= std::ssize(target_dcache.lines())) {
        filtered_printf("No such cache line exists.\n");
        return;
    }
    const auto& [address, line] = *std::next(target_dcache.lines().begin(), index);
    print_line_heading(index, address, line);
    for (std::size_t count = 1; count <= line.data.size(); ++count)
        filtered_printf("%02x %s", line.data[count - 1], count % 16 == 0 && count != line.data.size() ? "\n" : "");
    filtered_printf("\n");
}

void print_summary()
{
    filtered_printf("Dcache %u lines of %u bytes each.\n", dcache_size, target_dcache.line_size());
    if (target_dcache.thread() == null_ptid) {
        filtered_printf("No data cache available.\n");
        return;
    }
    filtered_printf("Contains data for %s\n", target_pid_to_str(target_dcache.thread()));
    int count = 0;
    int hits = 0;
    for (const auto& [address, line] : target_dcache.lines()) {
        print_line_heading(count++, address, line);
        hits += line.hits;
    }
    filtered_printf("Cache state: %d active lines, %d hits\n", count, hits);
}

void info_dcache_command(std::string_view args, bool)
{
    if (args.empty())
        print_summary();
    else if (is_digit(char_at(args, args.starts_with('+') ? 1 : 0)))
        print_line(leading_integer(args));
    else
        filtered_printf("Usage: info dcache [linenumber]\n");
}

void set_dcache_command(std::string_view, bool)
{
    unfiltered_printf("\"set dcache\" must be followed by the name of a subcommand.\n");
    help_list(dcache_set_list, "set dcache ", command_class::none, *std_out_stream);
}

void show_dcache_command(std::string_view, bool from_tty)
{
    cmd_show_list(dcache_show_list, from_tty, "");
}

void size_was_set(bool)
{
    if (dcache_size == 0) {
        dcache_size = dcache::default_size;
        throw_formatted_error("Dcache size must be greater than 0.");
    }
    target_dcache.clear();
}

void line_size_was_set(bool)
{
    if (dcache_line_size < 2 || !std::has_single_bit(dcache_line_size))
        throw_formatted_error("Invalid dcache line size: %u (must be power of 2).",
                              std::exchange(dcache_line_size, dcache::default_line_size));
    target_dcache.clear();
}

} // namespace

void dcache::clear()
{
    lines_.clear();
    oldest_first_.clear();
    thread_ = null_ptid;
    line_size_ = dcache_line_size;
}

// Null when the line cannot be read whole.
dcache::line* dcache::load_line(target_vector* target, core_addr line_address)
{
    if (lines_.size() >= dcache_size) {
        lines_.erase(oldest_first_.front());
        oldest_first_.pop_front();
    }
    std::vector<byte> data(line_size_);
    if (!read_line(target, line_address, data))
        return nullptr;
    oldest_first_.push_back(line_address);
    return &(lines_[line_address] = {.data = std::move(data)});
}

std::size_t dcache::read(target_vector* target, core_addr address, std::span<byte> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const core_addr offset = address % line_size_;
        const auto cached = lines_.find(address - offset);
        const bool missed = cached == lines_.end();
        line* source = missed ? load_line(target, address - offset) : &cached->second;
        if (!source)
            break;
        const std::size_t count = std::min<std::size_t>(buffer.size() - done, line_size_ - offset);
        std::copy_n(source->data.begin() + offset, count, buffer.begin() + done);
        source->hits += count - missed; // every byte counts but the one that missed
        address += count;
        done += count;
    }
    return done;
}

void dcache::refresh(core_addr address, std::span<const byte> bytes)
{
    while (!bytes.empty()) {
        const core_addr offset = address % line_size_;
        const std::size_t count = std::min<std::size_t>(bytes.size(), line_size_ - offset);
        if (const auto cached = lines_.find(address - offset); cached != lines_.end()) {
            std::ranges::copy(bytes.first(count), cached->second.data.begin() + offset);
            cached->second.hits += count;
        }
        address += count;
        bytes = bytes.subspan(count);
    }
}

longest dcache::transfer(target_vector* target, const transfer_request& request)
{
    if (thread_ != inferior_ptid) {
        clear();
        thread_ = inferior_ptid;
    }
    const auto address = static_cast<core_addr>(request.offset);
    if (!request.is_write())
        return read(target, address, request.read_buffer);
    const longest written = target_write(target, TARGET_OBJECT_DIRECT_MEMORY, {}, request.write_buffer, address);
    if (written > 0)
        refresh(address, request.write_buffer.first(written));
    return written;
}

void target_dcache_invalidate()
{
    target_dcache.clear();
}

void _initialize_dcache()
{
    add_setshow_boolean_cmd(remotecache,
                            {.name = "remotecache",
                             .category = command_class::support,
                             .set_doc = "Set cache use for remote targets.",
                             .show_doc = "Show cache use for remote targets.",
                             .help_doc = "This used to enable the data cache for remote targets.  The cache\n"
                                         "functionality is now controlled by the memory region system and the\n"
                                         "\"stack-cache\" flag; \"remotecache\" now does nothing and\n"
                                         "exists only for compatibility reasons.",
                             .show_format = "Deprecated remotecache flag is %s.\n"});
    add_info_command("dcache", info_dcache_command,
                     "Print information on the dcache performance.\n"
                     "With no arguments, this command prints the cache configuration and a\n"
                     "summary of each line in the cache.  Use \"info dcache <lineno> to dump\"\n"
                     "the contents of a given line.");
    add_prefix_cmd("dcache", command_class::obscure, set_dcache_command,
                   "Use this command to set number of lines in dcache and line-size.", dcache_set_list, "set dcache ",
                   false, setlist);
    add_prefix_cmd("dcache", command_class::obscure, show_dcache_command, "Show dcachesettings.", dcache_show_list,
                   "show dcache ", false, showlist);
    const setting_lists lists{&dcache_set_list, &dcache_show_list};
    add_setshow_uinteger_cmd(dcache_line_size, {.name = "line-size",
                                                .category = command_class::obscure,
                                                .lists = lists,
                                                .set_doc = "Set dcache line size in bytes (must be power of 2).",
                                                .show_doc = "Show dcache line size.",
                                                .after_set = line_size_was_set});
    add_setshow_uinteger_cmd(dcache_size, {.name = "size",
                                           .category = command_class::obscure,
                                           .lists = lists,
                                           .set_doc = "Set number of dcache lines.",
                                           .show_doc = "Show number of dcache lines.",
                                           .after_set = size_was_set});
}

} // namespace kiv
