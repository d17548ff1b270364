// The template of a target whose program is a process of the host, and so shares its terminal and its files.
#include "target/child_target.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "target/agent.h"
#include "target/internal.h"
#include "target/memory_breakpoints.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kiv {

namespace {

// Fills in a target_vector whose file operations are plain POSIX calls on the host. Requests come
// in with the debugger's own file-I/O flags and go out with its own error codes, so two tables
// translate between those numbers and the host's. Errors are read from errno right after the
// failing call and travel back inside the result. inf_child_target puts these functions together
// with the terminal operations and the default answers, and returns the vector by value, so the
// caller can replace slots in its own copy.
struct translation {
    int host;
    int target;
};

// Searched by the host's number, since the two numberings differ: ENAMETOOLONG is reported as 91
// whatever value the host gives it.
constexpr translation error_codes[] = {
    {EPERM, 1},   {ENOENT, 2},  {EINTR, 4},   {EIO, 5},      {EBADF, 9},   {EACCES, 13}, {EFAULT, 14},
    {EBUSY, 16},  {EEXIST, 17}, {ENODEV, 19}, {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22}, {ENFILE, 23},
    {EMFILE, 24}, {EFBIG, 27},  {ENOSPC, 28}, {ESPIPE, 29},  {EROFS, 30},  {ENOSYS, 88}, {ENAMETOOLONG, 91},
};

// Searched the other way round, from the request's bits to the host's. Read-only has no row,
// because host_open starts from it.
constexpr translation open_flags[] = {
    {O_WRONLY, FILEIO_O_WRONLY}, {O_RDWR, FILEIO_O_RDWR},   {O_APPEND, FILEIO_O_APPEND},
    {O_CREAT, FILEIO_O_CREAT},   {O_TRUNC, FILEIO_O_TRUNC}, {O_EXCL, FILEIO_O_EXCL},
};

// Reads errno, so it has to run before another library call can change it. A code without a row
// becomes FILEIO_EUNKNOWN.
int last_error_code()
{
    for (const translation& code : error_codes)
        if (code.host == errno)
            return code.target;
    return FILEIO_EUNKNOWN;
}

fileio_result result_of(ssize_t host_result)
{
    // Only -1 counts as failure: a count of 0, as at the end of a file, is a success with error 0.
    return {.value = static_cast<int>(host_result), .error = host_result == -1 ? last_error_code() : 0};
}

fileio_result host_open(std::string_view name, int flags, int mode)
{
    // O_CLOEXEC keeps the descriptor from leaking into programs that the debugger executes.
    int host_flags = O_RDONLY | O_CLOEXEC;
    for (const translation& flag : open_flags)
        if (flags & flag.target) {
            // Each bit that is translated is also cleared from the request. FILEIO_O_RDWR with
            // FILEIO_O_CREAT thus becomes O_RDWR with O_CREAT and leaves 0 behind.
            host_flags |= flag.host;
            flags &= ~flag.target;
        }
    // Whatever is left has no row in the table, and the request is refused before any file is
    // opened or created.
    if (flags != 0)
        return {.error = FILEIO_EINVAL};
    return result_of(::open(std::string(name).c_str(), host_flags, mode));
}

fileio_result host_pwrite(int descriptor, std::span<const byte> bytes, ulongest offset)
{
    ssize_t count = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
    // Where positioned writing fails, seek and write are tried instead, which moves the
    // descriptor's file offset as pwrite does not. If the seek fails too, count stays -1 and the
    // error reported is that of the seek.
    if (count == -1 && ::lseek(descriptor, offset, SEEK_SET) != -1)
        count = ::write(descriptor, bytes.data(), bytes.size());
    return result_of(count);
}

fileio_result host_pread(int descriptor, std::span<byte> buffer, ulongest offset)
{
    ssize_t count = ::pread(descriptor, buffer.data(), buffer.size(), offset);
    // The same fallback as in host_pwrite. A short count is passed on as it is, without a second
    // read.
    if (count == -1 && ::lseek(descriptor, offset, SEEK_SET) != -1)
        count = ::read(descriptor, buffer.data(), buffer.size());
    return result_of(count);
}

fileio_link host_readlink(std::string_view name)
{
    std::string text(1024, '\0');
    const ssize_t length = ::readlink(std::string(name).c_str(), text.data(), text.size());
    if (length == -1)
        return {.error = last_error_code()};
    // readlink writes no terminating null, so the length it returns is the only sign of where the
    // text ends.
    return {.text = text.substr(0, length)};
}

void child_open(std::string_view, bool)
{
    throw_formatted_error("Use the \"run\" command to start a Unix child process.");
}

// A regno of -1 stands for all registers. The cache is handed an empty value for each match, and a
// number outside the architecture's range matches nothing.
void supply_unavailable_registers(target_vector*, regcache* registers, int regno)
{
    for (int number = 0; number < kivarch_num_regs(get_regcache_arch(registers)); ++number)
        if (regno == -1 || regno == number)
            regcache_raw_supply(registers, number, {});
}

// The result tells whether an agent is loaded, not whether it is now in use. Without one,
// use_agent keeps its value.
bool child_switch_agent(bool use)
{
    if (agent_loaded())
        use_agent = use;
    return agent_loaded();
}

} // namespace

target_vector inf_child_target()
{
    // The terminal slots are copied out of shared_terminal at this moment. A vector made before
    // the terminal module has filled it in would keep null pointers.
    return {
        .to_shortname = "child",
        .to_longname = "Unix child process",
        .to_doc = "Unix child process (started by the \"run\" command).",
        .to_open = child_open,
        .to_post_attach = target_ignore,
        .to_fetch_registers = supply_unavailable_registers,
        .to_store_registers = target_ignore,
        .to_prepare_to_store = target_ignore,
        .to_insert_breakpoint = memory_insert_breakpoint,
        .to_remove_breakpoint = memory_remove_breakpoint,
        .to_terminal_init = shared_terminal.init,
        .to_terminal_inferior = shared_terminal.give_to_inferior,
        .to_terminal_ours_for_output = shared_terminal.take_back_for_output,
        .to_terminal_ours = shared_terminal.take_back,
        .to_terminal_save_ours = shared_terminal.save_ours,
        .to_terminal_info = shared_terminal.print_status,
        .to_post_startup_inferior = target_ignore,
        .to_follow_fork = answer<0>,
        .to_can_run = answer<true>,
        .to_pid_to_exec_file = target_ignore,
        .to_stratum = process_stratum,
        .to_has_all_memory = default_child_has_all_memory,
        .to_has_memory = default_child_has_memory,
        .to_has_stack = default_child_has_stack,
        .to_has_registers = default_child_has_registers,
        .to_has_execution = default_child_has_execution,
        .to_fileio_open = host_open,
        .to_fileio_pwrite = host_pwrite,
        .to_fileio_pread = host_pread,
        .to_fileio_close = [](int descriptor) { return result_of(::close(descriptor)); },
        .to_fileio_unlink = [](std::string_view name) { return result_of(::unlink(std::string(name).c_str())); },
        .to_fileio_readlink = host_readlink,
        .to_switch_agent = child_switch_agent,
        .to_agent_available = agent_loaded,
        .to_magic = target_magic,
    };
}

} // namespace kiv
