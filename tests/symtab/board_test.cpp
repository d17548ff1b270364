// What only a target with writable memory and a list of libraries can reach.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "symtab/disassembly.h"
#include "symtab/download.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/section_offsets.h"
#include "symtab/shared_library.h"
#include "symtab/symbol_file.h"
#include "target/transfer.h"

#include <algorithm>
#include <map>
#include <regex>

namespace kiv {
namespace {

// Plays the target's side of a debugging session in memory: one transfer function answers memory
// requests from a byte map and library requests from a string. The fixture loads a program, pushes
// this target and gives it a process and a thread; most tests then run commands and match the
// printed text. The byte map and the string are globals that nothing here resets between tests, so
// a test sets what it depends on after connecting.
const std::string places = KIV_TEST_PROGRAMS "/places.clang-O0";
const std::string overlays = KIV_TEST_PROGRAMS "/overlays.clang-O0";

// Reading through operator[] inserts a zero byte, so an address that was never written reads as
// zero instead of failing.
std::map<ulongest, byte> board_memory;
std::string board_libraries;

longest board_transfer(target_vector*, const transfer_request& request)
{
    if (request.object == TARGET_OBJECT_LIBRARIES) {
        // The part is cut short at the end of the string, and an offset equal to its size yields 0
        // bytes, which tells the reader that the list is complete. For a list of 100 characters, a
        // request for 64 at offset 64 returns 36.
        std::string part = board_libraries.substr(request.offset, request.length());
        std::ranges::copy(part, request.read_buffer.begin());
        return std::ssize(part);
    }
    if (request.object != TARGET_OBJECT_MEMORY)
        return -1;
    for (std::size_t i = 0; i < request.length(); ++i)
        if (request.is_write())
            board_memory[request.offset + i] = request.write_buffer[i];
        else
            request.read_buffer[i] = board_memory[request.offset + i];
    return static_cast<longest>(request.length());
}

class board : public debugger_test {
protected:
    void connect(const std::string& program)
    {
        command("file " + program);
        // Static because the target stack keeps the pointer after this function returns.
        static target_vector vector;
        vector.to_shortname = vector.to_longname = vector.to_doc = "board";
        vector.to_fetch_registers = [](target_vector*, regcache* cache, int regno) {
            regcache_raw_supply(cache, regno, {});
        };
        // Stores are dropped, so a pc set by "load" lives only in the register cache.
        vector.to_store_registers = [](target_vector*, regcache*, int) {};
        vector.to_prepare_to_store = [](regcache*) {};
        vector.to_load = load_command_1;
        vector.to_stratum = process_stratum;
        vector.to_has_all_memory = vector.to_has_memory = [](target_vector*) { return true; };
        vector.to_xfer_partial = board_transfer;
        vector.to_magic = target_magic;
        add_target(&vector);
        push_target(&vector);
        inferior_appeared(current_inferior(), 1);
        add_thread_silent(inferior_ptid = ptid_from_pid(1));
        // Discards the output of connecting, so that a test sees only what it causes itself.
        printed();
    }

    static void report_library(const std::string& name, const std::string& bases)
    {
        // The text replaces the whole list, so one library is reported at a time. Nothing is
        // escaped: a quote or ampersand in the name would break the XML.
        board_libraries = "<library-list><library name='" + name + "'>" + bases + "</library></library-list>";
    }

    static bool matches(const std::string& text, const std::string& pattern)
    {
        // A match anywhere in the text is enough, so patterns need ^ and $ to exclude extra
        // output. A dot stops at a newline; [^] crosses it.
        return std::regex_search(text, std::regex(pattern));
    }
};

TEST_F(board, load_writes_sections_at_their_load_addresses_and_sets_the_pc)
{
    connect(overlays);
    std::string report = command("load " + overlays + " 0x100");
    EXPECT_PRED2(matches, report, "^Loading section .text, size 0x[0-9a-f]+ lma 0x10000100\n");
    EXPECT_PRED2(matches, report,
                 "Loading section .ovly1, size 0x[0-9a-f]+ lma 0x30001100\n"
                 "Start address 0x1000[0-9a-f]{4}, load size \\d+\nTransfer rate: .* bytes/write.\n$");
    EXPECT_EQ(board_memory[0x30001100], 0x94); // the function begins with stwu
    EXPECT_EQ(regcache_read_pc(get_current_regcache()), entry_point_address());

    EXPECT_EQ(command("load " + overlays + " far"), "Invalid download offset:far.");
    EXPECT_EQ(command("load " + overlays + " 1 2"), "Too many parameters.");
}

TEST_F(board, the_transfer_rate_is_given_in_a_fitting_unit)
{
    using std::chrono::milliseconds;
    // 2048 bytes are 16384 bits, and over 4 writes make 512 each. With no time elapsed the total
    // is printed instead of a rate; with no writes the bytes/write part is left out.
    print_transfer_performance(2048, 4, milliseconds(0));
    print_transfer_performance(1024, 0, milliseconds(1000));
    print_transfer_performance(1023, 0, milliseconds(1000));
    EXPECT_EQ(printed(), "Transfer rate: 16384 bits in <1 sec, 512 bytes/write.\n"
                         "Transfer rate: 1 KB/sec.\nTransfer rate: 1023 bytes/sec.\n");
}

TEST_F(board, overlays_follow_the_table_of_the_program)
{
    connect(overlays);
    set_kivarch_overlay_update(symfile_objfile()->arch, simple_overlay_update);
    command("overlay auto");
    // Puts the program's overlay table into board memory, where the updater reads which overlay is
    // mapped.
    command("load");
    EXPECT_PRED2(matches, command("overlay list-overlays"), "^Section .ovly1, [^\n]*\n$");

    command("set var _ovly_table[0][3] = 1, _ovly_table[1][3] = 0");
    // Without this the listing could answer from the mapping state cached by the previous one.
    overlay_cache_invalid = true;
    EXPECT_PRED2(matches, command("overlay list-overlays"), "^Section .ovly0, [^\n]*\n$");
}

TEST_F(board, a_library_is_relocated_read_and_dropped_as_the_target_reports_it)
{
    connect(overlays);
    ruk_file_ref library = symfile_ruk_open(places);
    std::string bases;
    // The table is declared in the loop header so that it outlives the iteration over its
    // segments. Addresses are written in decimal: a base of 0x10000000 becomes 0x50000000, or
    // 1342177280.
    for (file_segment_table table = *get_file_segment_table(library.get()); auto segment : table.segments)
        bases += string_printf("<segment address='%u'/>", segment.base + 0x40000000);
    report_library("/target/places.clang-O0", bases);

    EXPECT_PRED2(matches, command("info sharedlibrary"),
                 "Could not load shared library symbols for /target/places.clang-O0.\n[^]* No +/target/places");
    // The reported path does not exist on the host; the search path lets the library be found by
    // its file name.
    command("set solib-search-path " KIV_TEST_PROGRAMS);
    EXPECT_PRED2(matches, command("info sharedlibrary"),
                 "\n0x50000000  0x50[0-9a-f]{6}  Yes         /.*/places.clang-O0\n$");
    EXPECT_PRED2(matches, command("info line add"), "^Line 8 of \"a.c\" starts at address 0x500[0-9a-f]{5} <add>");
    EXPECT_PRED2(matches, command("info address only_in_b"), "at address 0x500[0-9a-f]{5}");
    EXPECT_EQ(command("info sharedlibrary nothing"), "No shared libraries matched.\n");

    // An empty list must also take the library's symbols away, hence the lookup of "add" below.
    board_libraries = "<library-list/>";
    EXPECT_EQ(command("info sharedlibrary"), "No shared libraries loaded at this time.\n");
    EXPECT_EQ(command("info line add"), "Function \"add\" not defined.");
}

TEST_F(board, a_faulty_library_list_draws_a_warning)
{
    connect(overlays);
    const std::pair<const char*, const char*> cases[] = {
        {"", "No segment or section bases defined"},
        {"<segment address='1'/><section address='2'/>", "Library list with both segments and sections"},
        {"<section address='2'/>", "wrong number of ALLOC sections"}};
    for (auto [bases, warning] : cases) {
        // The name is a real host file, so the warnings stem from the bases and not from a failed
        // search.
        report_library(places, bases);
        EXPECT_PRED2(matches, command("info sharedlibrary"), std::string("warning: .*") + warning);
    }
}

TEST_F(board, an_instruction_limit_holds_across_source_lines)
{
    command("file " + places);
    const minimal_symbol* add = lookup_minimal_symbol("add");
    for (int limit : {1, 7, 9}) {
        disassemble_address_range(target_kivarch, *current_uiout, DISASM_WITH_SOURCE, limit, add->address,
                                  add->address + add->size);
        std::string listing = printed();
        // Each instruction line has one '<', in its <add+N> label, so the count is the number of
        // instructions over the whole listing, not per source line.
        EXPECT_EQ(std::ranges::count(listing, '<'), limit) << listing;
    }
    EXPECT_EQ(instruction_length(target_kivarch, add->address), 4);
    EXPECT_EQ(buffered_instruction_length(target_kivarch, std::vector<byte>{0x4e, 0x80, 0, 0x20}, 0), 4);
}

} // namespace
} // namespace kiv
