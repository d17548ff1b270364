// DOS and elf.library: loading programs and making processes of them.
#include "platform/kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kiv::platform {

namespace {

// This is 2 GiB. A file of exactly this size still passes, as only a larger one is refused.
constexpr std::uintmax_t largest_file = 1u << 31;

// "Work:a/b" is /Work/a/b, and a slash that follows no name goes up one level.
std::string host_path(std::string_view path)
{
    // Quotes are removed only as a pair, so a path that is one lone quote character stays as it
    // is.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);

    std::string result;
    // Whichever of colon and slash comes first decides. In "a/b:c" it is the slash, so the path
    // stays relative and its colon is an ordinary character.
    if (const std::size_t colon = path.find_first_of(":/"); colon != path.npos && path[colon] == ':') {
        result.append("/").append(path.substr(0, colon));
        path.remove_prefix(colon + 1);
        // "Work:" alone becomes /Work, without a slash at its end.
        if (!path.empty())
            result += '/';
    }
    for (const char c : path) {
        // "/a" becomes ../a, and "a//b" becomes a/../b, because the second slash finds one already
        // at the end of the result.
        if (c == '/' && (result.empty() || result.back() == '/'))
            result += "..";
        result += c;
    }
    return result;
}

// A program's file, read in the parts that loading it takes.
SegList* load_file(const std::string& name)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error || size > largest_file)
        return nullptr;
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const struct closer {
        int descriptor;
        ~closer() { ::close(descriptor); }
    } closing{descriptor};
    const auto read = [&](std::uint64_t offset, std::span<byte> buffer) {
        while (!buffer.empty()) {
            // One read may return less than was asked for, so the loop goes on with the rest. A
            // file that ends before the buffer is full counts as a failure, just as an error does.
            const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            buffer = buffer.subspan(static_cast<std::size_t>(got));
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    };
    return load_executable(system_memory(), size, read).release();
}

FileHandle standard_streams[] = {{STDIN_FILENO}, {STDOUT_FILENO}, {STDERR_FILENO}};

ConsoleReader terminal_reader = nullptr;

} // namespace

SegList* LoadSeg(std::string_view path)
{
    return load_file(host_path(path));
}

void UnLoadSeg(SegList* segments)
{
    delete segments;
}

int GetSegListInfoTags(SegList* segments, TagList tags)
{
    // The tag carries the address of the caller's own pointer. The handle stored there is part of
    // the segment list and is gone once the list is deleted.
    const auto handle = find_tag<ElfHandle**>(tags, GSLI_ElfHandle);
    if (handle)
        **handle = &segments->elf;
    return handle ? 1 : 0;
}

std::optional<SectionPlacement> GetSectionPlacement(const ElfHandle* elf, std::string_view section_name)
{
    for (const ElfHandle::section& section : elf->sections)
        if (section.name == section_name)
            return SectionPlacement{section.linked_address, section.linked_address + elf->displacement};
    return std::nullopt;
}

ConsoleReader console_reader()
{
    return terminal_reader;
}

void SetConsoleReader(ConsoleReader reader)
{
    terminal_reader = reader;
}

FileHandle* Input()
{
    return &standard_streams[0];
}

FileHandle* Output()
{
    return &standard_streams[1];
}

FileHandle* ErrorOutput()
{
    return &standard_streams[2];
}

// The only streams there are belong to the debugger, so no process ever closes one.
Task* CreateNewProcTags(TagList tags)
{
    SegList* segments = find_tag<SegList*>(tags, NP_Seglist).value_or(nullptr);
    if (!segments)
        return nullptr;

    const auto text = [&](Tag tag) { return find_tag<std::string_view>(tags, tag).value_or(""); };
    const auto stream = [&](Tag tag) { return find_tag<FileHandle*>(tags, tag).value_or(nullptr); };
    // Until the process exists, the segment list remains the caller's: after a null return the
    // caller still has to unload it.
    auto program =
        process::create(*segments, text(NP_Arguments), {stream(NP_Input), stream(NP_Output), stream(NP_Error)});
    if (!program)
        return nullptr;

    task_record& task = add_task(text(NP_Name), std::move(program));
    // Unless the tag says false, the task now owns the list. The caller must not pass it to
    // UnLoadSeg as well, which would delete it twice.
    if (find_tag<bool>(tags, NP_FreeSeglist).value_or(true))
        task.owned_segments.reset(segments);
    return &task;
}

} // namespace kiv::platform
