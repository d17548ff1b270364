// Whole files that take their name only when they are complete, and failures that leave every earlier name alone.
#include "utility/file_replacement.h"
#include "utility/process.h"

#include "support/synced_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr uid_t other_user = 65534;

// The exit status of WORK, run in a process of its own as a user who owns nothing here when the test runs as root,
// who may write anything.
int as_another_user(const std::function<int()>& work, bool other = true)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (other && ::geteuid() == 0 && (::setgid(other_user) != 0 || ::setuid(other_user) != 0))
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
    fs::create_symlink("old", at("link"));
    fs::create_symlink("made_by_the_link", at("dangling"));
    ::chmod(at("old").c_str(), 0640);

    ASSERT_TRUE(replace("link", "new text"));
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(contents("old"), "new text");
    EXPECT_EQ(fs::status(at("old")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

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
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "fresh", "link", "made_by_the_link", "old"}));
}

TEST_F(file_replacement_test, a_file_with_other_names_is_written_in_place)
{
    put("old", "old text");
    fs::create_hard_link(at("old"), at("other_name"));
    file_replacement file;
    ASSERT_TRUE(file.open(at("old")));
    EXPECT_TRUE(file.writes_in_place());
    ASSERT_TRUE(file.write(std::string_view("new text")));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents("old"), "new text");
    EXPECT_EQ(contents("other_name"), "new text");
    EXPECT_EQ(fs::hard_link_count(at("old")), 2u);
    EXPECT_EQ(names(), (std::vector<std::string>{"old", "other_name"}));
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
    for (const auto& [name, error_number] : {refusal{"fifo", fifo_without_reader_error}, refusal{"folder", EISDIR},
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

// A block device takes no stream of bytes as a file does: the writers that make a whole file and those that write as
// they go refuse it alike.
TEST_F(file_replacement_test, a_block_device_is_refused_by_every_writer)
{
    // A number that no driver has, so that nothing could be written even if it were opened.
    if (::mknod(at("block").c_str(), S_IFBLK | 0600, ::makedev(240, 0)) != 0)
        GTEST_SKIP() << "no device may be made here";
    file_replacement file;
    errno = 0;
    EXPECT_FALSE(file.open(at("block")));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_LT(open_for_output(at("block"), O_WRONLY | O_APPEND), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fs::is_block_file(at("block")));
    EXPECT_EQ(names(), (std::vector<std::string>{"block"}));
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

TEST_F(file_replacement_test, a_new_file_has_no_name_for_another_to_take_until_the_commit)
{
    const int probe = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system of the temporary folder makes no file without a name";
    ::close(probe);
    // While it is written the folder holds nothing new, so nobody can take the file away or put another in its
    // place, and neither a writer that gives up nor one that is killed leaves anything behind.
    put("index", "old index");
    {
        file_replacement file;
        ASSERT_TRUE(file.open(at("index")));
        ASSERT_TRUE(file.write(std::string_view("new index")));
        EXPECT_EQ(file.writing_name(), "");
        EXPECT_EQ(names(), std::vector<std::string>{"index"});
    }
    const auto killed_while_writing = [&] {
        file_replacement file;
        if (!file.open(at("index")) || !file.write(std::string_view("never whole")))
            return 1;
        ::raise(SIGKILL);
        return 2;
    };
    EXPECT_EQ(as_another_user(killed_while_writing, false), -1);
    EXPECT_EQ(contents("index"), "old index");
    EXPECT_EQ(names(), std::vector<std::string>{"index"});

    file_replacement file;
    ASSERT_TRUE(file.open(at("index")));
    ASSERT_TRUE(file.write(std::string_view("new index")));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents("index"), "new index");
    EXPECT_EQ(names(), std::vector<std::string>{"index"});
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

// Nothing waiting to be read at the pipe's end READER: what a device that takes its bytes at the commit has not yet
// been given.
bool nothing_to_read(int reader)
{
    char byte;
    return ::read(reader, &byte, 1) < 0 && errno == EAGAIN;
}

std::string read_available(int reader)
{
    std::string bytes;
    char buffer[256];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

TEST_F(file_replacement_test, a_device_that_cannot_seek_gets_what_a_writer_that_seeks_wrote_at_the_commit)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int reader = ends[0], writer = ends[1];
    const std::string name = "/proc/self/fd/" + std::to_string(writer);

    // Written forward, the bytes go straight through.
    {
        file_replacement file;
        ASSERT_TRUE(file.open(name));
        ASSERT_TRUE(file.write(std::string_view("straight")));
        EXPECT_EQ(read_available(reader), "straight");
        EXPECT_TRUE(file.commit());
    }
    // A writer that seeks and reads back writes to a file of its own, which the pipe gets whole at the commit.
    {
        file_replacement file;
        ASSERT_TRUE(file.open(name, write_order::any));
        EXPECT_TRUE(file.writes_in_place());
        file_ptr stream = file.open_stream("w+");
        ASSERT_TRUE(stream);
        std::fputs("header body", stream.get());
        ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_SET), 0);
        std::fputs("HEADER", stream.get());
        ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_SET), 0);
        char back[7] = {};
        EXPECT_EQ(std::fread(back, 1, 6, stream.get()), 6u);
        EXPECT_STREQ(back, "HEADER");
        stream.reset();
        EXPECT_TRUE(nothing_to_read(reader));
        EXPECT_TRUE(file.commit());
        EXPECT_EQ(read_available(reader), "HEADER body");
    }
    // Given up, it sends nothing.
    {
        file_replacement file;
        ASSERT_TRUE(file.open(name, write_order::any));
        ASSERT_TRUE(file.write(std::string_view("never sent")));
        file.abandon();
        EXPECT_TRUE(nothing_to_read(reader));
    }
    // Its reader gone, the commit fails, and the process goes on with what a broken pipe did before.
    {
        file_replacement file;
        ASSERT_TRUE(file.open(name, write_order::any));
        ASSERT_TRUE(file.write(std::string_view("lost")));
        ::close(reader);
        errno = 0;
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(errno, EPIPE);
    }
    struct sigaction broken_pipe;
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &broken_pipe), 0);
    EXPECT_EQ(broken_pipe.sa_handler, SIG_DFL);
    ::close(writer);
}

// An interrupt that came before a write began, when nothing waits for it any more, as when the reader of a FIFO has not
// made room yet: the write sends nothing and fails as interrupted. What a file written in place held still comes back.
TEST_F(file_replacement_test, a_write_begun_after_an_interrupt_sends_nothing)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int reader = ends[0], writer = ends[1];
    const std::string name = "/proc/self/fd/" + std::to_string(writer);
    put("old", "old text");
    fs::create_hard_link(at("old"), at("other_name"));

    file_replacement spooled, in_place;
    ASSERT_TRUE(spooled.open(name, write_order::any));
    ASSERT_TRUE(spooled.write(std::string_view("spooled")));
    ASSERT_TRUE(in_place.open(at("old")));
    ASSERT_TRUE(in_place.writes_in_place());
    ASSERT_TRUE(in_place.write(std::string_view("new text, longer")));

    const auto before = std::exchange(writes_interrupted, [] { return true; });
    errno = 0;
    EXPECT_FALSE(write_all(writer, std::span<const byte>(reinterpret_cast<const byte*>("direct"), 6)));
    EXPECT_EQ(errno, EINTR);
    errno = 0;
    EXPECT_FALSE(spooled.commit());
    EXPECT_EQ(errno, EINTR);
    in_place.abandon();
    writes_interrupted = before;

    EXPECT_TRUE(nothing_to_read(reader));
    EXPECT_EQ(contents("old"), "old text");
    ::close(reader);
    ::close(writer);
}

TEST_F(file_replacement_test, an_output_written_as_it_goes_is_opened_by_the_rule_of_every_writer)
{
    ::mkfifo(at("fifo").c_str(), 0600);
    fs::create_directory(at("folder"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{.sun_family = AF_UNIX};
    const std::string socket_name = at("socket");
    ASSERT_LT(socket_name.size(), sizeof address.sun_path);
    socket_name.copy(address.sun_path, socket_name.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const auto& [name, error_number] : {std::pair{"fifo", fifo_without_reader_error}, std::pair{"folder", EISDIR},
                                             std::pair{"socket", EINVAL}, std::pair{"no/such/folder", ENOENT}}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_LT(open_for_output(at(name), O_WRONLY | O_CREAT | O_APPEND), 0);
        EXPECT_EQ(errno, error_number);
    }
    ::close(socket);

    // A FIFO that another reads is written, and waits for its reader as any other would.
    const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fifo = open_for_output(at("fifo"), O_WRONLY | O_APPEND);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(::fcntl(fifo, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::write(fifo, "sent", 4), 4);
    EXPECT_EQ(read_available(reader), "sent");
    ::close(fifo);
    ::close(reader);

    // A file is opened as the flags say.
    put("old", "old ");
    for (const std::string name : {"old", "new"}) {
        const int file = open_for_output(at(name), O_WRONLY | O_CREAT | O_APPEND);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::write(file, "more", 4), 4);
        ::close(file);
    }
    EXPECT_EQ(contents("old"), "old more");
    EXPECT_EQ(contents("new"), "more");
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "new", "old", "socket"}));
}

// The holder of a lease on a file that is opened, who puts something else under its name as he is asked to give the
// lease up, and then gives it up. The test holds the lease itself, so that the signal that asks comes as the opening
// that broke the lease returns, before the writer can open the name again.
struct lease_held {
    std::string name, replacement; // put under the name, unless empty
    int descriptor = -1;
};
lease_held* lease_to_give_up = nullptr;

void give_up_lease(int)
{
    const int saved_errno = errno;
    if (!lease_to_give_up->replacement.empty()) {
        ::unlink(lease_to_give_up->name.c_str());
        ::rename(lease_to_give_up->replacement.c_str(), lease_to_give_up->name.c_str());
    }
    ::fcntl(lease_to_give_up->descriptor, F_SETLEASE, F_UNLCK);
    errno = saved_errno;
}

void woken(int) {}

TEST_F(file_replacement_test, what_comes_under_the_name_while_a_lease_is_given_up_is_opened_by_the_same_rule)
{
    ::mkfifo(at("fifo").c_str(), 0600);
    fs::create_directory(at("folder"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{.sun_family = AF_UNIX};
    const std::string socket_name = at("socket");
    ASSERT_LT(socket_name.size(), sizeof address.sun_path);
    socket_name.copy(address.sun_path, socket_name.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
    const bool block_device = ::mknod(at("block").c_str(), S_IFBLK | 0600, ::makedev(240, 0)) == 0;

    struct sigaction asked {};
    struct sigaction alarm {};
    struct sigaction before_asked {};
    struct sigaction before_alarm {};
    asked.sa_handler = give_up_lease;
    ::sigaction(SIGUSR1, &asked, &before_asked);
    // A writer that waited on what came under the name would wait for ever: the alarm ends that wait, and so the test.
    alarm.sa_handler = woken;
    ::sigaction(SIGALRM, &alarm, &before_alarm);

    struct outcome {
        std::string replacement;
        int error_number; // 0 for the file opened
    };
    for (const auto& [replacement, error_number] :
         {outcome{"", 0}, outcome{"fifo", fifo_without_reader_error}, outcome{"socket", EINVAL},
          outcome{"folder", EISDIR}, outcome{"block", EINVAL}}) {
        if (replacement == "block" && !block_device)
            continue;
        SCOPED_TRACE(replacement.empty() ? "nothing" : replacement);
        put("leased", "old ");
        lease_held lease{.name = at("leased"), .replacement = replacement.empty() ? "" : at(replacement)};
        lease.descriptor = ::open(lease.name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::fcntl(lease.descriptor, F_SETSIG, SIGUSR1), 0);
        ASSERT_EQ(::fcntl(lease.descriptor, F_SETLEASE, F_RDLCK), 0);
        lease_to_give_up = &lease;
        ::alarm(5);
        errno = 0;
        const int file = open_for_output(lease.name, O_WRONLY | O_APPEND);
        const int error = errno;
        ::alarm(0);
        EXPECT_EQ(::fcntl(lease.descriptor, F_GETLEASE), F_UNLCK);
        ::close(lease.descriptor);
        if (error_number == 0) {
            ASSERT_GE(file, 0) << std::strerror(error);
            EXPECT_EQ(::fcntl(file, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_EQ(::write(file, "more", 4), 4);
            ::close(file);
            EXPECT_EQ(contents("leased"), "old more");
        } else {
            EXPECT_LT(file, 0);
            if (file >= 0)
                ::close(file);
            EXPECT_EQ(error, error_number) << std::strerror(error);
        }
        fs::remove_all(at("leased"));
    }
    ::sigaction(SIGUSR1, &before_asked, nullptr);
    ::sigaction(SIGALRM, &before_alarm, nullptr);
    lease_to_give_up = nullptr;
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// An access list that lets one more user write, whose mask is what the group bits of the file's mode show, as the
// kernel keeps it in the attribute: a version, then a tag, permissions and identifier for each entry.
std::string access_list_bytes()
{
    std::string bytes;
    const auto little = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    little(2, 4);
    struct entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    for (const entry& e :
         {entry{0x01, 6, ~0u}, entry{0x02, 6, 1000}, entry{0x04, 4, ~0u}, entry{0x10, 6, ~0u}, entry{0x20, 0, ~0u}}) {
        little(e.tag, 2);
        little(e.permissions, 2);
        little(e.id, 4);
    }
    return bytes;
}

struct identity {
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;
    std::string access_list, note;

    bool operator==(const identity&) const = default;
};

std::ostream& operator<<(std::ostream& out, const identity& file)
{
    return out << "owner " << file.owner << " group " << file.group << " mode " << std::oct << file.mode << std::dec
               << " links " << file.links << " access list of " << file.access_list.size() << " bytes, note \""
               << file.note << '"';
}

std::string attribute(const std::string& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
}

identity identity_of(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_uid,
            status.st_gid,
            status.st_mode & 07777,
            status.st_nlink,
            attribute(path, "system.posix_acl_access"),
            attribute(path, "user.note")};
}

TEST_F(file_replacement_test, the_administrator_keeps_the_owner_group_access_list_and_attributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator may give a file to another user";
    put("own.bin", "old text");
    ASSERT_EQ(::chown(at("own.bin").c_str(), other_user, other_user), 0);
    ASSERT_EQ(::chmod(at("own.bin").c_str(), 0640), 0);
    put("listed.bin", "old text");
    ASSERT_EQ(::chown(at("listed.bin").c_str(), other_user, other_user), 0);
    ASSERT_EQ(::chmod(at("listed.bin").c_str(), 0600), 0);
    const std::string list = access_list_bytes();
    if (::setxattr(at("listed.bin").c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
        ::setxattr(at("listed.bin").c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no access lists or attributes here";
    for (const char* name : {"own.bin", "listed.bin"}) {
        SCOPED_TRACE(name);
        const identity before = identity_of(at(name));
        ASSERT_TRUE(replace(name, "new text"));
        EXPECT_EQ(contents(name), "new text");
        EXPECT_EQ(identity_of(at(name)), before);
    }
    // The group may do what the mask let it do, and no more.
    EXPECT_EQ(identity_of(at("listed.bin")).mode, 0660u);
    EXPECT_EQ(identity_of(at("listed.bin")).access_list, list);
    EXPECT_EQ(names(), (std::vector<std::string>{"listed.bin", "own.bin"}));
}

TEST_F(file_replacement_test, a_file_gets_no_access_list_from_its_folder_that_it_did_not_have)
{
    put("plain", "old text");
    ASSERT_EQ(::chmod(at("plain").c_str(), 0640), 0);
    const std::string list = access_list_bytes();
    if (::setxattr(folder_.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "no access lists here";
    const identity before = identity_of(at("plain"));
    ASSERT_TRUE(replace("plain", "new text"));
    EXPECT_EQ(identity_of(at("plain")), before);
    EXPECT_EQ(contents("plain"), "new text");
}

// The file a user may write, where no new file of his could take its name or keep what it is, is written where it is.
TEST_F(file_replacement_test, a_file_that_a_user_may_open_for_writing_is_written)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases are files of other users";
    struct destination {
        std::string what;
        mode_t folder_mode;
        uid_t owner;
        mode_t mode;
    };
    for (const auto& [what, folder_mode, owner, mode] :
         {destination{"another's, writable by his group", 0777, 1000, 0660},
          destination{"his own, in a folder that he may not write", 0555, other_user, 0644},
          destination{"another's, in a sticky folder", 01777, 1000, 0666}}) {
        SCOPED_TRACE(what);
        put("file", "old text");
        ASSERT_EQ(::chown(at("file").c_str(), owner, other_user), 0);
        ASSERT_EQ(::chmod(at("file").c_str(), mode), 0);
        ASSERT_EQ(::chmod(folder_.c_str(), folder_mode), 0);
        const identity before = identity_of(at("file"));
        EXPECT_EQ(as_another_user([&] {
                      errno = 0;
                      return replace("file", "new text") ? 0 : errno;
                  }),
                  0);
        ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
        EXPECT_EQ(contents("file"), "new text");
        EXPECT_EQ(identity_of(at("file")), before);
        EXPECT_EQ(names(), (std::vector<std::string>{"file"}));
        fs::remove(at("file"));
    }
}

TEST_F(file_replacement_test, a_file_that_only_a_write_in_place_can_reach_is_written)
{
    // Just under the longest that a path may be, where the new file's suffix would make the path too long.
    fs::path deep = folder_;
    while (deep.string().size() + 1 + 200 < PATH_MAX - 10)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const std::string longest = (deep / std::string(PATH_MAX - 1 - deep.string().size() - 1, 'f')).string();
    ASSERT_EQ(longest.size(), PATH_MAX - 1u);
    std::ofstream(longest) << "old text";
    ASSERT_TRUE(std::ifstream(longest).good());

    file_replacement file;
    ASSERT_TRUE(file.open(longest));
    EXPECT_TRUE(file.writes_in_place());
    ASSERT_TRUE(file.write(std::string_view("new text")));
    ASSERT_TRUE(file.commit());
    std::ostringstream text;
    text << std::ifstream(longest).rdbuf();
    EXPECT_EQ(text.str(), "new text");
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);

    // A file mounted over another's name.
    put("under", "old text");
    put("mounted", "mounted text");
    if (std::system(("mount --bind " + at("mounted") + " " + at("under") + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount may be made here";
    const bool written = replace("under", "new text");
    std::system(("umount " + at("under")).c_str());
    EXPECT_TRUE(written);
    EXPECT_EQ(contents("mounted"), "new text");
    EXPECT_EQ(contents("under"), "old text");
}

TEST_F(file_replacement_test, a_name_that_leads_through_an_open_descriptor_writes_the_open_file)
{
    // The open file's name, as the process file system spells it, may be another's now: a file of its own whose name
    // is gone is spelt as that name and a mark, which anyone who may write the folder may give to a link.
    put("open", "old text");
    put("other_name_gone", "old text");
    fs::create_hard_link(at("other_name_gone"), at("kept_name"));
    put("target", "target text");
    const int open = ::open(at("open").c_str(), O_RDONLY | O_CLOEXEC);
    const int gone = ::open(at("other_name_gone").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(::unlink(at("other_name_gone").c_str()), 0);
    fs::create_symlink(at("target"), at("other_name_gone (deleted)"));
    struct stat before {};
    ASSERT_EQ(::stat(at("open").c_str(), &before), 0);

    for (const auto& [descriptor, name] : {std::pair{open, "open"}, std::pair{gone, "kept_name"}}) {
        SCOPED_TRACE(name);
        file_replacement file;
        ASSERT_TRUE(file.open("/proc/self/fd/" + std::to_string(descriptor)));
        ASSERT_TRUE(file.write(std::string_view("new text")));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(contents(name), "new text");
    }
    struct stat after {};
    ASSERT_EQ(::stat(at("open").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contents("target"), "target text");
    ::close(open);
    ::close(gone);
}

TEST_F(file_replacement_test, a_link_put_in_while_the_name_is_followed_never_gives_away_the_file_it_leads_to)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the links are another user's";
    // In a folder of his, another user turns his file, or the folder that holds it, into a link to the
    // administrator's and back, as fast as he can, while the administrator writes over his file again and again.
    // On a file system kept in memory where there is one, where a sync costs nothing and the writes come fast.
    if (fs::is_directory("/dev/shm")) {
        fs::remove_all(folder_);
        folder_ = fs::path("/dev/shm") / folder_.filename();
        fs::create_directory(folder_);
    }
    const std::string users = at("users");
    fs::create_directories(at("administrators"));
    fs::create_directory(users);
    ASSERT_EQ(::chown(users.c_str(), other_user, other_user), 0);
    for (const std::string& swapped : {users + "/file", users + "/folder"}) {
        SCOPED_TRACE(swapped);
        const bool folder = swapped.ends_with("folder");
        const std::string target = folder ? at("administrators/file") : at("target");
        put(folder ? "administrators/file" : "target", "target text");
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        // The file is made anew and a new link put in its place, each time; the folder and a link to the
        // administrator's change places.
        const std::string made = swapped + ".new", spare = swapped + ".spare";
        if (folder) {
            fs::create_directory(swapped);
            std::ofstream(swapped + "/file") << "the user's";
            ASSERT_EQ(::chown((swapped + "/file").c_str(), other_user, other_user), 0);
            ASSERT_EQ(::chown(swapped.c_str(), other_user, other_user), 0);
            fs::create_symlink(at("administrators"), spare);
            ASSERT_EQ(::lchown(spare.c_str(), other_user, other_user), 0);
        }
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            if (::setgid(other_user) != 0 || ::setuid(other_user) != 0)
                ::_exit(255);
            for (;;) {
                ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
                if (folder) {
                    ::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE);
                } else {
                    ::rename(made.c_str(), swapped.c_str());
                    ::symlink(target.c_str(), spare.c_str());
                    ::rename(spare.c_str(), swapped.c_str());
                }
            }
        }
        ASSERT_GT(swapper, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int written = 0;
        while (std::chrono::steady_clock::now() < until && identity_of(target).owner == 0) {
            file_replacement file;
            written += file.open(folder ? swapped + "/file" : swapped) && file.write(std::string_view("new text")) &&
                       file.commit();
        }
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        const identity after = identity_of(target);
        EXPECT_EQ(std::tuple(after.owner, after.group, after.mode), std::tuple(0u, 0u, 0644u));
        EXPECT_GT(written, 0);
        // Nor was anything made beside the administrator's file and left there.
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator()),
                  folder ? 1 : 3);
    }
}

TEST_F(file_replacement_test, what_a_file_written_in_place_held_comes_back_when_the_write_fails)
{
    // Large enough to be copied in pieces; kept in an anonymous file, or in memory where none can be made.
    std::string old_text;
    for (int line = 0; old_text.size() < (3 << 20) + 17; ++line)
        old_text += "line " + std::to_string(line) + " of what the file held\n";
    const char* folder = std::getenv("TMPDIR");
    const std::string temporary_folder = folder ? folder : "";
    for (const char* keeping : {"in a file", "in memory"}) {
        SCOPED_TRACE(keeping);
        if (keeping == std::string("in memory"))
            ::setenv("TMPDIR", at("no such folder").c_str(), 1);
        put("old", old_text);
        fs::create_hard_link(at("old"), at("other_name"));
        const fs::file_time_type modified = fs::last_write_time(at("old"));
        file_replacement file;
        ASSERT_TRUE(file.open(at("old")));
        ASSERT_TRUE(file.writes_in_place());
        ASSERT_TRUE(file.write(std::string_view("the start of something else")));
        file.abandon();
        EXPECT_EQ(contents("other_name"), old_text);
        EXPECT_EQ(fs::last_write_time(at("old")), modified);
        EXPECT_EQ(names(), (std::vector<std::string>{"old", "other_name"}));
        fs::remove(at("other_name"));
    }
    if (folder)
        ::setenv("TMPDIR", temporary_folder.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(file_replacement_test, a_file_that_may_be_written_but_not_read_is_written_in_place_by_its_owner_alone)
{
    // Where it cannot be replaced. Its owner may lend himself the permission to read it, so that what it held is
    // kept; anyone else could not put it back, and is refused.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases are files of other users";
    fs::permissions(folder_, fs::perms::all);
    for (const auto& [name, owner, mode] :
         {std::tuple{"own", other_user, 0200}, std::tuple{"another's", 1000u, 0622}}) {
        put(name, "old text");
        fs::create_hard_link(at(name), at(std::string(name) + " too"));
        ASSERT_EQ(::chown(at(name).c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
    }
    for (const bool commits : {false, true}) {
        EXPECT_EQ(as_another_user([&] {
                      file_replacement file;
                      if (!file.open(at("own")) || !file.writes_in_place() || !file.write("new text"))
                          return 1;
                      return commits && !file.commit() ? 2 : 0;
                  }),
                  0);
        EXPECT_EQ(contents("own too"), commits ? "new text" : "old text");
    }
    EXPECT_EQ(as_another_user([&] {
                  file_replacement file;
                  errno = 0;
                  return file.open(at("another's")) ? 0 : errno;
              }),
              EACCES);
    EXPECT_EQ(contents("another's too"), "old text");
    EXPECT_EQ(fs::status(at("own")).permissions(), fs::perms::owner_write);
    EXPECT_EQ(names(), (std::vector<std::string>{"another's", "another's too", "own", "own too"}));
}

TEST_F(file_replacement_test, writes_in_progress_are_given_up_as_the_process_ends)
{
    // In a process of its own, which ends as the debugger ends on a signal, without destructors.
    put("in_place", "old text");
    fs::create_hard_link(at("in_place"), at("other_name"));
    put("beside", "old text");
    EXPECT_EQ(as_another_user(
                  [&] {
                      file_replacement in_place, beside;
                      if (!in_place.open(at("in_place")) || !beside.open(at("beside")) || !beside.write("new text"))
                          return 1;
                      // A stream still holds some of what it wrote, and a move hands the write over.
                      file_ptr stream = in_place.open_stream("w");
                      std::fputs("buffered", stream.get());
                      file_replacement moved = std::move(in_place);
                      abandon_writes_in_progress();
                      ::_exit(moved.is_open() || beside.is_open() ? 2 : 0);
                      return 3;
                  },
                  false),
              0);
    EXPECT_EQ(contents("in_place"), "old text");
    EXPECT_EQ(contents("beside"), "old text");
    EXPECT_EQ(names(), (std::vector<std::string>{"beside", "in_place", "other_name"}));
}

TEST_F(file_replacement_test, writes_in_progress_are_given_up_by_an_exit_that_runs_no_destructors)
{
    // An exit from deep within a writer, as when memory runs out, runs the handlers of exits but no destructors.
    put("in_place", "old text");
    fs::create_hard_link(at("in_place"), at("other_name"));
    put("beside", "old text");
    EXPECT_EQ(as_another_user(
                  [&] {
                      auto* in_place = new file_replacement;
                      auto* beside = new file_replacement;
                      if (!in_place->open(at("in_place")) || !in_place->write("new text") ||
                          !beside->open(at("beside")) || !beside->write("new text"))
                          return 1;
                      std::exit(0);
                  },
                  false),
              0);
    EXPECT_EQ(contents("in_place"), "old text");
    EXPECT_EQ(contents("beside"), "old text");
    EXPECT_EQ(names(), (std::vector<std::string>{"beside", "in_place", "other_name"}));
}

} // namespace
} // namespace kiv
