// What a front end hears from a target that only a test supplies: the progress of a download, and libraries.
#include "arch/register_cache.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "symtab/download.h"
#include "target/target.h"
#include "target/transfer.h"
#include "top/interpreter.h"

#include "top/startup.h"
#include "ui/ui_file.h"

#include <gtest/gtest.h>

#include <regex>

namespace kiv {
namespace {

// This program has the sections .text and .ovly1, which the download test looks for by name.
const std::string overlays = KIV_TEST_PROGRAMS "/overlays.clang-O0";

// What the target says is loaded. Its memory takes every write and reads as zeros.
std::string library_list;

// Returns the count of bytes moved, or -1 for an object other than the library list and memory.
// Written data is dropped but its full length is returned, so a download to this target runs to
// its end.
longest sink_transfer(target_vector*, const transfer_request& request)
{
    if (request.object == TARGET_OBJECT_LIBRARIES) {
        // The offset is clamped because substr throws when it starts past the end. With the 15
        // characters of "<library-list/>", a request at offset 0 for 4096 bytes yields 15, and one
        // at offset 15 yields 0, which tells the reader that the list is complete.
        const std::string part =
            library_list.substr(std::min<std::size_t>(request.offset, library_list.size()), request.length());
        std::ranges::copy(part, request.read_buffer.begin());
        return std::ssize(part);
    }
    if (request.object != TARGET_OBJECT_MEMORY)
        return -1;
    if (!request.is_write())
        std::ranges::fill(request.read_buffer, byte{0});
    return static_cast<longest>(request.length());
}

// The debugger as a front end starts it, with the records going to `output_`.
class mi_records : public testing::Test {
protected:
    // The streams go in before the debugger starts, so that what it prints while starting lands in
    // `output_` too, where the last step discards it.
    void SetUp() override
    {
        targetdebug = 0;
        output_streams::all(output_).install();
        initialize_debugger();
        interp_set(*interp_lookup("mi"), true);
        output_.rewind();
    }

    void connect()
    {
        send("-file-exec-and-symbols " + overlays);
        // Static because add_target and push_target are given its address, which must stay valid
        // after this function returns.
        static target_vector sink;
        sink.to_shortname = sink.to_longname = sink.to_doc = "sink";
        sink.to_stratum = process_stratum;
        sink.to_fetch_registers = [](target_vector*, regcache* cache, int regno) {
            regcache_raw_supply(cache, regno, {});
        };
        sink.to_store_registers = [](target_vector*, regcache*, int) {};
        sink.to_prepare_to_store = [](regcache*) {};
        sink.to_load = load_command_1;
        sink.to_has_memory = sink.to_has_all_memory = [](target_vector*) { return true; };
        sink.to_xfer_partial = sink_transfer;
        sink.to_magic = target_magic;
        add_target(&sink);
        push_target(&sink);
        // Process 1 and its thread are made up by hand, since nothing really runs. The argument of
        // add_thread_silent also sets inferior_ptid, so the new thread is the current one as well.
        inferior_appeared(current_inferior(), 1);
        add_thread_silent(inferior_ptid = ptid_from_pid(1));
        // Drops what connecting printed, so that the records of a test's own command come first;
        // the download test anchors its first pattern to the start of the text.
        output_.rewind();
    }

    // Taking the text empties the buffer, so each call returns only what its own command printed.
    std::string send(std::string_view line)
    {
        current_interpreter()->exec(line);
        return output_.take();
    }

private:
    mem_file output_;
};

TEST_F(mi_records, a_download_reports_each_section_and_then_its_progress)
{
    connect();
    const std::string records = send("4-target-download");
    EXPECT_TRUE(std::regex_search(records, std::regex(R"(^4\+download,\{section="\.text",section-size="\d+",)"
                                                      R"(total-size="\d+"\}\n)")))
        << records;
    EXPECT_TRUE(std::regex_search(records, std::regex(R"(\n4\+download,\{section="\.text",section-sent="\d+",)"
                                                      R"(section-size="\d+",total-sent="\d+",total-size="\d+"\}\n)")))
        << records;
    EXPECT_TRUE(std::regex_search(records, std::regex(R"(\n4\+download,\{section="\.ovly1",section-size="\d+",)")))
        << records;
    EXPECT_TRUE(std::regex_search(records, std::regex(R"(\n4\^done,address="0x[0-9a-f]{8}",load-size="\d+",)")))
        << records;
}

TEST_F(mi_records, a_library_name_is_escaped_once_in_its_notifications)
{
    connect();
    // The attribute stands in single quotes so that the name can hold a double quote: once the C++
    // escapes are resolved it is /lib/a"b\c.
    library_list =
        "<library-list><library name='/lib/a\"b\\c'><segment address='0x50000000'/></library></library-list>";
    const std::string loaded = send("info sharedlibrary");
    EXPECT_TRUE(std::regex_search(loaded, std::regex(R"(\n=library-loaded,id="/lib/a\\"b\\\\c",)"
                                                     R"(target-name="/lib/a\\"b\\\\c",host-name="/lib/a\\"b\\\\c",)"
                                                     R"(symbols-loaded="0"(,thread-group="i1")?\n)")))
        << loaded;

    library_list = "<library-list/>";
    const std::string unloaded = send("info sharedlibrary");
    EXPECT_TRUE(std::regex_search(unloaded, std::regex(R"(\n=library-unloaded,id="/lib/a\\"b\\\\c",)"
                                                       R"(target-name="/lib/a\\"b\\\\c",host-name="/lib/a\\"b\\\\c")")))
        << unloaded;
}

} // namespace
} // namespace kiv
