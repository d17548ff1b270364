// The host's files are the program's to use through its "F" requests, and nobody else's: no damaged request, object,
// notification or file reply of a hostile stub may create, change, rename or remove one.
#include "remote/stub_session.h"

#include "remote/protocol.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kiv {
namespace {

namespace fs = std::filesystem;

class host_files : public remote_connection {
protected:
    void SetUp() override
    {
        remote_connection::SetUp();
        folder_ = fs::path(::testing::TempDir()) / ("host-io-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
        std::ofstream("keep") << "safe";
        put_text(0x1000, std::string("victim") + '\0');
        put_text(0x1100, std::string("keep") + '\0');
        put_text(0x1200, "data");
    }

    void TearDown() override
    {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(folder_);
    }

    static void put_text(core_addr address, std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); i++)
            stub.memory[address + i] = static_cast<byte>(text[i]);
    }

    // What the folder holds: each file with its contents.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // Runs the program until its requests are done; the debugger's replies to them.
    std::vector<std::string> run_requests(std::deque<std::string> requests)
    {
        requests.push_back("S05");
        stub.stops = std::move(requests);
        stub.received.clear();
        command("continue");
        return sent({"F"});
    }

    fs::path folder_;
};

TEST_F(host_files, hostile_packets_touch_no_host_file)
{
    answer_by_prefix({
        // Objects and file replies that name host files, and notifications that look like requests.
        {"qSupported", "qXfer:threads:read+"},
        {"qXfer:threads:read::0,", "l<threads><thread id=\"1\">Fopen,1000/7,601,1a4</thread></threads>"},
        {"vFile:open:", "F3;victim"},
        {"vFile:unlink:", "Funlink,1100/5"},
    });
    connect();
    stub.input += frame("Stop:Fopen,1000/7,601,1a4", '%') + frame("Fopen,1000/7,601,1a4", '%');
    command("info threads");
    EXPECT_EQ(command("remote get keep fetched"), "Remote I/O error: Invalid argument");
    EXPECT_EQ(command("remote delete keep"), "Remote I/O error: Invalid argument");

    const std::vector<std::string> replies = run_requests({
        "Fopen,1000/zz,601,1a4",      // a length that is no number
        "Fopen,zz/7,601,1a4",         // nor an address
        "Fopen,1000/7,601",           // no mode
        "Fopen,1000/7",               // no flags
        "Fopen",                      // nothing at all
        "Fopen,1000/7,601,1a4,0",     // a parameter too many
        "Fopen,1000/7,601,1a4;",      // a mode that is no number
        "Fopen,1000/6,601,1a4",       // a name without its NUL
        "Fopen,1000/8,601,1a4",       // a name that ends before its length
        "Fopen,1000/-7,601,1a4",      // a negative length
        "Fopen,1000/fffff,601,1a4",   // a name longer than any path
        "Fopen,-1000/7,601,1a4",      // an address that holds no name
        "Frename,1100/5",             // no second name
        "Frename,1100/5,1000/7,0",    // a parameter too many
        "Funlink,1100",               // no length
        "Funlink,1100/5,0",           // a parameter too many
        "Fwrite,3,1200,4",            // a descriptor that was never opened
        "Fsystem,1000/7",             // a shell, not allowed
        "FOPEN,1000/7,601,1a4",       // no such call
    });
    const std::vector<std::string> expected{"F-1,5",  "F-1,5",  "F-1,5",  "F-1,5",  "F-1,5",  "F-1,5",  "F-1,5",
                                            "F-1,16", "F-1,16", "F-1,16", "F-1,5b", "F-1,16", "F-1,5",  "F-1,5",
                                            "F-1,5",  "F-1,5",  "F-1,9",  "F-1,1",  "F-1,58"};
    EXPECT_EQ(replies, expected);
    const std::map<std::string, std::string> untouched{{"keep", "safe"}};
    EXPECT_EQ(contents(), untouched);

    // What the program may do: a well-formed request opens, writes, closes and removes its file.
    EXPECT_EQ(run_requests({"Fopen,1000/7,601,1a4", "Fwrite,3,1200,4", "Fclose,3"}),
              (std::vector<std::string>{"F3", "F4", "F0"}));
    EXPECT_EQ(contents().at("victim"), "data");
    EXPECT_EQ(run_requests({"Funlink,1000/7"}), std::vector<std::string>{"F0"});
    EXPECT_EQ(contents(), untouched);
}

} // namespace
} // namespace kiv
