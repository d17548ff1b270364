// Whole files that take their name only when they are complete, and failures that leave every earlier name alone.
#include "utility/file_replacement.h"

#include "support/synced_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr uid_t other_user = 65534;

// The exit status of WORK, run in a process of its own as a user who owns nothing here when the test runs as root,
// who may write anything.
int as_another_user(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(other_user) != 0 || ::setuid(other_user) != 0))
            ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class file_replacement_test : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(testing::TempDir()) / ("replacement" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string at(const std::string& name) const { return (folder_ / name).string(); }

    void put(const std::string& name, const std::string& text) const { std::ofstream(at(name)) << text; }

    std::string contents(const std::string& name) const
    {
        std::ostringstream text;
        text << std::ifstream(at(name)).rdbuf();
        return text.str();
    }

    // Nothing but the names the test made: no new file is left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        std::ranges::sort(found);
        return found;
    }

    bool replace(const std::string& name, const std::string& text, bool commits = true) const
    {
        file_replacement file;
        if (!file.open(at(name)) || !file.write(text))
            return false;
        return !commits || file.commit();
    }

    fs::path folder_;
};

TEST_F(file_replacement_test, a_finished_file_takes_the_name_and_links_survive)
{
    put("old", "old text");
    fs::create_hard_link(at("old"), at("other_name"));
    fs::create_symlink("old", at("link"));
    fs::create_symlink("made_by_the_link", at("dangling"));
    ::chmod(at("old").c_str(), 0640);

    ASSERT_TRUE(replace("link", "new text"));
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(contents("old"), "new text");
    EXPECT_EQ(fs::status(at("old")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The other name of the old file keeps what it held.
    EXPECT_EQ(contents("other_name"), "old text");

    ASSERT_TRUE(replace("dangling", "through the link"));
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_EQ(contents("made_by_the_link"), "through the link");

    ASSERT_TRUE(replace("fresh", "from nothing"));
    EXPECT_EQ(contents("fresh"), "from nothing");
    // A name as long as a name may be leaves no room for a suffix of the new file's own.
    const std::string longest(NAME_MAX, 'n');
    ASSERT_TRUE(replace(longest, "long"));
    EXPECT_EQ(contents(longest), "long");
    fs::remove(at(longest));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"dangling", "fresh", "link", "made_by_the_link", "old", "other_name"}));
}

TEST_F(file_replacement_test, a_file_given_up_leaves_every_name_as_it_was)
{
    put("old", "old text");
    fs::create_symlink("old", at("link"));
    fs::create_symlink("never_made", at("dangling"));
    for (const char* name : {"old", "link", "dangling", "absent"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(replace(name, "half of it", false));
        EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "link", "old"}));
        EXPECT_EQ(contents("old"), "old text");
    }

    // A commit that cannot rename leaves the old file and removes the new one.
    file_replacement file;
    ASSERT_TRUE(file.open(at("old")));
    ASSERT_TRUE(file.write(std::string_view("new")));
    fs::remove(at("old"));
    fs::create_directory(at("old"));
    put("old/inside", "");
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(fs::is_directory(at("old")));
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "link", "old"}));
}

TEST_F(file_replacement_test, what_cannot_be_replaced_is_refused_with_its_reason)
{
    ::mkfifo(at("fifo").c_str(), 0600);
    fs::create_directory(at("folder"));
    fs::create_symlink("loop_b", at("loop_a"));
    fs::create_symlink("loop_a", at("loop_b"));
    struct refusal {
        std::string name;
        int error_number;
    };
    for (const auto& [name, error_number] : {refusal{"fifo", EINVAL}, refusal{"folder", EISDIR},
                                             refusal{"loop_a", ELOOP}, refusal{"no/such/folder", ENOENT}}) {
        SCOPED_TRACE(name);
        file_replacement file;
        errno = 0;
        EXPECT_FALSE(file.open(at(name)));
        EXPECT_EQ(errno, error_number);
    }
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "loop_a", "loop_b"}));
}

TEST_F(file_replacement_test, a_file_the_user_may_not_write_is_refused_and_kept)
{
    // The user's own files, in a folder that he may write: only the one that he may not write is refused.
    fs::permissions(folder_, fs::perms::all);
    put("read_only", "old text");
    put("writable", "old text");
    fs::create_symlink("read_only", at("link"));
    struct destination {
        std::string name;
        mode_t mode;
        int error_number; // 0 where the file is replaced
    };
    for (const auto& [name, mode, error_number] :
         {destination{"read_only", 0444, EACCES}, destination{"link", 0444, EACCES},
          destination{"writable", 0644, 0}}) {
        SCOPED_TRACE(name);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(at(name).c_str(), other_user, other_user), 0);
        }
        ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
        EXPECT_EQ(as_another_user([&] {
                      file_replacement file;
                      errno = 0;
                      if (!file.open(at(name)))
                          return errno;
                      return file.write(std::string_view("new text")) && file.commit() ? 0 : 254;
                  }),
                  error_number);
        EXPECT_EQ(contents(name), error_number ? "old text" : "new text");
        EXPECT_EQ(names(), (std::vector<std::string>{"link", "read_only", "writable"}));
    }
}

TEST_F(file_replacement_test, a_new_file_that_another_put_in_its_place_never_takes_the_name)
{
    struct swap {
        std::string what;
        bool impostor;
        int error_number;
    };
    for (const auto& [what, impostor, error_number] :
         {swap{"removed", false, ENOENT}, swap{"replaced", true, EEXIST}}) {
        SCOPED_TRACE(what);
        put("index", "old index");
        file_replacement file;
        ASSERT_TRUE(file.open(at("index")));
        ASSERT_TRUE(file.write(std::string_view("new index")));
        const std::string made = file.writing_name();
        fs::remove(made);
        if (impostor)
            std::ofstream(made) << "not what was written";
        errno = 0;
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(errno, error_number);
        EXPECT_EQ(contents("index"), "old index");
        // What another put there is his.
        EXPECT_EQ(fs::exists(made), impostor);
        if (impostor)
            fs::remove(made);
    }
}

TEST_F(file_replacement_test, every_byte_is_synced_before_the_file_takes_its_name)
{
    // Written by the record itself, and by a stream through a descriptor of its own that it closes first.
    ASSERT_TRUE(replace("direct", "written directly"));
    EXPECT_TRUE(synced_files::synced_whole(at("direct")));

    file_replacement file;
    ASSERT_TRUE(file.open(at("streamed")));
    file_ptr stream = file.open_stream("w");
    ASSERT_TRUE(stream);
    std::fputs("buffered by the stream until it closes", stream.get());
    ASSERT_EQ(std::fclose(stream.release()), 0);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents("streamed"), "buffered by the stream until it closes");
    EXPECT_TRUE(synced_files::synced_whole(at("streamed")));
}

TEST_F(file_replacement_test, only_the_file_that_was_made_is_removed)
{
    file_replacement file;
    ASSERT_TRUE(file.open(at("core")));
    const std::string made = file.writing_name();
    // Something else comes to stand under the new file's name before the writer gives up.
    fs::remove(made);
    ASSERT_EQ(::mkfifo(made.c_str(), 0600), 0);
    file.abandon();
    EXPECT_TRUE(fs::is_fifo(made));
    EXPECT_FALSE(fs::exists(at("core")));
}

TEST_F(file_replacement_test, a_device_is_written_straight_through)
{
    file_replacement null_device;
    ASSERT_TRUE(null_device.open("/dev/null"));
    EXPECT_EQ(null_device.writing_name(), "/dev/null");
    EXPECT_TRUE(null_device.write(std::string_view("anything")));
    EXPECT_TRUE(null_device.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    struct stat status;
    if (::stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode))
        GTEST_SKIP() << "no full device";
    file_replacement full;
    ASSERT_TRUE(full.open("/dev/full"));
    errno = 0;
    EXPECT_FALSE(full.write(std::string_view("anything")));
    EXPECT_EQ(errno, ENOSPC);
    full.abandon();
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

} // namespace
} // namespace kiv
