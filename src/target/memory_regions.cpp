// The memory regions in force, which are the target's until the user takes them over, and the "mem" commands.
#include "target/memory_regions.h"

#include "cli/arguments.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "target/internal.h"
#include "ui/query.h"
#include "utility/text.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace kiv {

namespace {

// Sorted by address.
using region_list = std::vector<mem_region>;

region_list target_mem_region_list;
bool target_mem_regions_valid = false;
region_list user_mem_region_list;
bool mem_use_target = true;
int mem_number = 0;
bool inaccessible_by_default = true;
command_list mem_set_list;
command_list mem_show_list;

const region_list& regions_in_force()
{
    if (!mem_use_target)
        return user_mem_region_list;
    if (!std::exchange(target_mem_regions_valid, true))
        target_mem_region_list = target_memory_map();
    return target_mem_region_list;
}

void switch_to_user_regions(bool from_tty)
{
    if (!std::exchange(mem_use_target, false))
        return;
    user_mem_region_list = target_mem_region_list;
    if (from_tty && !user_mem_region_list.empty())
        report_warning("Switching to manual control of memory regions; "
                       "use \"mem auto\" to fetch regions from the target again.");
}

void apply_attribute(mem_region& region, std::string_view word)
{
    if (word == "rw" || word == "ro" || word == "wo") {
        region.attrib.mode = word == "rw" ? MEM_RW : word == "ro" ? MEM_RO : MEM_WO;
    } else if (word == "8" || word == "16" || word == "32" || word == "64") {
        region.attrib.width = leading_integer(word);
        if ((region.lo | region.hi) % (region.attrib.width / 8) != 0)
            throw_formatted_error("region bounds not %d bit aligned", region.attrib.width);
    } else if (word == "cache" || word == "nocache") {
        region.attrib.cache = word == "cache";
    } else {
        throw_formatted_error("unknown attribute: %s", word);
    }
}

mem_region parse_region(std::string_view args)
{
    const auto next_address = [&](std::string_view which) {
        const std::string_view word = extract_arg(args);
        if (word.empty())
            throw_formatted_error("no %s address", which);
        return parse_and_eval_address(word);
    };
    mem_region region{.lo = next_address("lo"), .hi = next_address("hi")};
    for (std::string_view word = extract_arg(args); !word.empty(); word = extract_arg(args))
        apply_attribute(region, word);
    return region;
}

void add_user_region(mem_region region)
{
    if (region.lo >= region.end()) {
        unfiltered_printf("invalid memory region: low >= high\n");
        return;
    }
    // The regions do not overlap, so only those on either side of the new one's place can overlap it.
    const auto place = std::ranges::lower_bound(user_mem_region_list, region.lo, {}, &mem_region::lo);
    const bool overlaps = (place != user_mem_region_list.end() && place->lo < region.end()) ||
                          (place != user_mem_region_list.begin() && region.lo < std::prev(place)->end());
    if (overlaps) {
        unfiltered_printf("overlapping memory region\n");
    } else {
        region.number = ++mem_number;
        user_mem_region_list.insert(place, region);
    }
}

void mem_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("No mem");
    if (args == "auto") {
        user_mem_region_list.clear();
        mem_use_target = true;
        return;
    }
    switch_to_user_regions(from_tty);
    add_user_region(parse_region(args));
}

// The regions are found by number through a table made once for the whole list, so that a list of thousands costs
// no walk over all the regions for each. An action that answers true has deleted the region: it is no longer found,
// and leaves the list once the whole list of numbers has been gone through, or an interruption stops it.
void for_each_numbered_region(std::string_view numbers, function_ref<bool(mem_region&)> action)
{
    require_number_list(numbers);
    // Regions that the target numbered can share a number with the user's: the first in order of address answers.
    std::unordered_map<longest, std::vector<std::size_t>> places;
    for (std::size_t place = 0; place < user_mem_region_list.size(); ++place)
        places[user_mem_region_list[place].number].push_back(place);
    std::vector<bool> deleted(user_mem_region_list.size());
    scope_exit drop_deleted([&] {
        std::size_t place = 0;
        std::erase_if(user_mem_region_list, [&](const mem_region&) { return deleted[place++]; });
    });

    for (number_range list(numbers, mem_number); !list.finished(); check_quit()) {
        const longest number = list.next();
        const auto found = places.find(number);
        if (list.run_end() != number) {
            unfiltered_printf("No memory region numbers %d-%d.\n", number, list.run_end());
        } else if (found == places.end()) {
            unfiltered_printf("No memory region number %d.\n", number);
        } else if (std::vector<std::size_t>& same = found->second; action(user_mem_region_list[same.front()])) {
            deleted[same.front()] = true;
            same.erase(same.begin());
            if (same.empty())
                places.erase(found);
        }
    }
}

void set_regions_enabled(std::string_view numbers, bool from_tty, bool enabled)
{
    switch_to_user_regions(from_tty);
    target_dcache_invalidate();
    if (numbers.empty())
        for (mem_region& region : user_mem_region_list)
            region.enabled_p = enabled;
    else
        for_each_numbered_region(numbers, [&](mem_region& region) {
            region.enabled_p = enabled;
            return false;
        });
}

void enable_mem_command(std::string_view args, bool from_tty)
{
    set_regions_enabled(args, from_tty, true);
}

void disable_mem_command(std::string_view args, bool from_tty)
{
    set_regions_enabled(args, from_tty, false);
}

void delete_mem_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    switch_to_user_regions(from_tty);
    target_dcache_invalidate();
    if (!args.empty())
        for_each_numbered_region(args, [](mem_region&) { return true; });
    else if (query_user("Delete all memory regions? "))
        user_mem_region_list.clear();
}

std::string attributes_text(const mem_attrib& attrib)
{
    constexpr const char* mode_words[] = {"", "rw ", "ro ", "wo "};
    std::string text =
        attrib.mode == MEM_FLASH ? string_printf("flash blocksize 0x%x ", attrib.blocksize) : mode_words[attrib.mode];
    if (attrib.width != 0)
        string_appendf(text, "%d ", attrib.width);
    return text + (attrib.cache ? "cache " : "nocache ");
}

void info_mem_command(std::string_view, bool)
{
    filtered_puts(mem_use_target ? "Using memory regions provided by the target.\n"
                                 : "Using user-defined memory regions.\n");
    const region_list& regions = regions_in_force();
    if (regions.empty()) {
        unfiltered_printf("There are no memory regions defined.\n");
        return;
    }
    filtered_puts("Num Enb Low Addr   High Addr  Attrs \n");
    for (const mem_region& region : regions)
        filtered_printf("%-3d %-3c\t0x%08x 0x%08x %s\n", region.number, region.enabled_p ? 'y' : 'n', region.lo,
                        region.end(), attributes_text(region.attrib));
    std_out_stream->flush();
}

void show_inaccessible_by_default(ui_file& stream, std::string_view)
{
    filtered_fprintf(stream, "Unknown memory addresses will be treated as %s.\n",
                     inaccessible_by_default ? "inaccessible" : "RAM");
}

void add_region_list_command(command_list& list, command_handler handler, std::string_view verb)
{
    const std::string word = lower_cased(verb);
    add_cmd("mem", command_class::data, handler,
            string_printf("%s memory region.\n"
                          "Arguments are the code numbers of the memory regions to %s.\n"
                          "Usage: %s mem <code number>...\n"
                          "Do \"info mem\" to see current list of code numbers.",
                          verb, word, word),
            list);
}

} // namespace

mem_region lookup_mem_region(core_addr address)
{
    const region_list& regions = regions_in_force();
    mem_region gap;
    // The regions are sorted and apart: the one that may hold the address is the last that begins at or below it,
    // and the gap runs between the nearest enabled regions on either side.
    const auto after = std::ranges::upper_bound(regions, address, {}, &mem_region::lo);
    for (auto region = after; region != regions.end(); ++region)
        if (region->enabled_p) {
            gap.hi = region->lo;
            break;
        }
    for (auto region = after; region != regions.begin();)
        if (--region; region->enabled_p) {
            if (region->contains(address))
                return *region;
            gap.lo = region->hi;
            break;
        }
    if (inaccessible_by_default && !regions.empty())
        gap.attrib.mode = MEM_NONE;
    return gap;
}

void invalidate_target_mem_regions()
{
    target_mem_regions_valid = false;
    target_mem_region_list.clear();
}

std::vector<mem_region> target_memory_map()
{
    trace_target("target_memory_map ()\n");
    target_vector* target = first_target_with(&target_vector::to_memory_map);
    if (!target)
        return {};
    region_list regions = target->to_memory_map(target);
    std::ranges::stable_sort(regions, {}, &mem_region::lo);
    for (std::size_t index = 0; index < regions.size(); ++index) {
        regions[index].number = index;
        if (index > 0 && regions[index].lo < regions[index - 1].end()) {
            report_warning("Overlapping regions in memory map: ignoring");
            return {};
        }
    }
    return regions;
}

void _initialize_mem()
{
    add_top_command("mem", command_class::data, mem_command,
                    "Define attributes for memory region or reset memory region handling to\n"
                    "target-based.\n"
                    "Usage: mem auto\n"
                    "       mem <lo addr> <hi addr> [<mode> <width> <cache>],\n"
                    "where <mode>  may be rw (read/write), ro (read-only) or wo (write-only),\n"
                    "      <width> may be 8, 16, 32, or 64, and\n"
                    "      <cache> may be cache or nocache");
    add_region_list_command(enablelist, enable_mem_command, "Enable");
    add_region_list_command(disablelist, disable_mem_command, "Disable");
    add_region_list_command(deletelist, delete_mem_command, "Delete");
    add_info_command("mem", info_mem_command, "Memory region attributes");

    add_prefix_cmd("mem", command_class::data, real_command_noop, "Memory regions settings", mem_set_list, "set mem ",
                   false, setlist);
    add_prefix_cmd("mem", command_class::data, real_command_noop, "Memory regions settings", mem_show_list,
                   "show mem  ", false, showlist);
    add_setshow_boolean_cmd(inaccessible_by_default,
                            {.name = "inaccessible-by-default",
                             .lists = {&mem_set_list, &mem_show_list},
                             .set_doc = "Set handling of unknown memory regions.",
                             .show_doc = "Show handling of unknown memory regions.",
                             .help_doc = "If on, and some memory map is defined, debugger will emit errors on\n"
                                         "accesses to memory not defined in the memory map. If off, accesses to all\n"
                                         "memory addresses will be allowed.",
                             .show_function = show_inaccessible_by_default});
}

} // namespace kiv
