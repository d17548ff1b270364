// Exec's services other than tasks: libraries, ports and messages, access to memory, and debug output.
#include "platform/kernel.h"

#include "utility/file_replacement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <new>
#include <optional>
#include <unistd.h>
#include <utility>

namespace kiv::platform {

struct Interface {
    const Library* library;
    std::string_view name;
};

Library exec_library{"exec.library"};

namespace {

Library elf_library{"elf.library"};

Interface interfaces[] = {
    {&exec_library, "main"},
    {&exec_library, "mmu"},
    {&exec_library, "debug"},
    {&elf_library, "main"},
};

struct port_record : MsgPort {
    Task* owner;
    std::deque<Message*> messages;
};

bool in_supervisor_state = false;

MsgPort* make_port(TagList tags)
{
    const std::int8_t signal_bit = AllocSignal(-1);
    if (signal_bit < 0)
        return nullptr;
    const std::string name(find_tag<std::string_view>(tags, ASOPORT_Name).value_or(""));
    return new port_record{{name, signal_bit}, FindTask(), {}};
}

Message* make_message(TagList tags)
{
    const std::size_t size = std::max(find_tag<std::size_t>(tags, ASOMSG_Size).value_or(0), sizeof(Message));
    void* block = AllocVecTags(size, {});
    return block ? new (std::memset(block, 0, size)) Message{.reply_port = nullptr, .length = size} : nullptr;
}

// The file of the debug output, appended to as it comes, opened by the rule of every writer: a FIFO only while another
// reads it, and a folder never. Output that cannot go where it is asked goes nowhere, and as a log that cannot be
// written, it is given up at the first failure: a reader that went away, a full disk, or an interrupt of a write that
// waits for a FIFO's reader to make room.
class debug_output_file {
public:
    debug_output_file()
    {
        const char* name = std::getenv("KIV_DEBUG_OUTPUT");
        descriptor_ = name ? open_for_output(name, O_WRONLY | O_CREAT | O_APPEND) : -1;
        if (descriptor_ >= 0)
            broken_pipe_ = broken_pipe_tolerance_for(descriptor_);
    }

    bool is_open() const { return descriptor_ >= 0; }
    void write(std::string_view text)
    {
        while (descriptor_ >= 0 && !text.empty()) {
            const ssize_t written = ::write(descriptor_, text.data(), text.size());
            if (written <= 0) {
                ::close(std::exchange(descriptor_, -1));
                broken_pipe_.reset();
                return;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    int descriptor_ = -1; // open for as long as the process lives, or until a write fails
    std::optional<broken_pipe_tolerance> broken_pipe_;
};

debug_output_file& debug_output()
{
    static debug_output_file file;
    return file;
}

} // namespace

Library* OpenLibrary(std::string_view name, std::uint32_t)
{
    for (Library* library : {&exec_library, &elf_library})
        if (library->name == name)
            return library;
    return nullptr;
}

// Libraries and their interfaces are never unloaded, so their users are not counted.
void CloseLibrary(Library*) {}
void DropInterface(Interface*) {}

Interface* GetInterface(Library* library, std::string_view name, std::uint32_t version)
{
    for (Interface& interface : interfaces)
        if (interface.library == library && interface.name == name && version == 1)
            return &interface;
    return nullptr;
}

void* AllocVecTags(std::size_t size, TagList)
{
    return ::operator new(size, std::nothrow);
}

void FreeVec(void* block)
{
    ::operator delete(block);
}

void* AllocSysObjectTags(SysObjectType type, TagList tags)
{
    if (type == ASOT_PORT)
        return make_port(tags);
    return make_message(tags);
}

void FreeSysObject(SysObjectType type, void* object)
{
    if (type == ASOT_MESSAGE) {
        FreeVec(object);
    } else if (auto* port = static_cast<MsgPort*>(object)) {
        FreeSignal(port->signal_bit);
        delete static_cast<port_record*>(port);
    }
}

void PutMsg(MsgPort* port, Message* message)
{
    auto& record = static_cast<port_record&>(*port);
    record.messages.push_back(message);
    Signal(record.owner, 1u << record.signal_bit);
}

Message* GetMsg(MsgPort* port)
{
    auto& messages = static_cast<port_record&>(*port).messages;
    if (messages.empty())
        return nullptr;
    Message* first = messages.front();
    messages.pop_front();
    return first;
}

void ReplyMsg(Message* message)
{
    if (message->reply_port)
        PutMsg(message->reply_port, message);
}

void* SuperState()
{
    return std::exchange(in_supervisor_state, true) ? nullptr : &in_supervisor_state;
}

void UserState(void*)
{
    in_supervisor_state = false;
}

std::uint32_t GetMemoryAttrs(std::uint32_t address, std::uint32_t)
{
    const page_rights rights = system_memory().rights_at(address);
    if (rights == no_rights)
        return MEMATTRF_NOT_MAPPED;
    return (rights & may_write ? MEMATTRF_READ_WRITE : MEMATTRF_SUPER_RW) |
           (rights & may_execute ? MEMATTRF_EXECUTE : 0);
}

void SetMemoryAttrs(std::uint32_t address, std::uint32_t length, std::uint32_t attributes)
{
    const page_rights rights =
        (attributes & MEMATTRF_READ_WRITE ? may_write : 0u) | (attributes & MEMATTRF_EXECUTE ? may_execute : 0u);
    const std::uint64_t end = address + system_memory().accessible_length(address, length, may_read);
    for (std::uint64_t at = address; at < end; at += memory::page_size - at % memory::page_size)
        system_memory().set_rights_at(static_cast<std::uint32_t>(at), rights);
}

// Translation is the identity.
std::uint32_t GetPhysicalAddress(std::uint32_t address)
{
    return system_memory().rights_at(address) == no_rights ? 0 : address;
}

std::uint32_t SwapPhysicalWord(std::uint32_t physical_address, std::uint32_t word)
{
    std::array<byte, 4> bytes{};
    ReadMemory(physical_address, bytes);
    const std::uint32_t old_word = load_u32(bytes.data(), byte_order::big);
    store_u32(bytes.data(), byte_order::big, word);
    WriteMemory(physical_address, bytes);
    return old_word;
}

std::size_t ReadMemory(std::uint32_t address, std::span<byte> buffer)
{
    return system_memory().read(address, buffer);
}

std::size_t WriteMemory(std::uint32_t address, std::span<const byte> data)
{
    return system_memory().write(address, data);
}

bool DebugOutputWanted()
{
    static const bool wanted = debug_output().is_open();
    return wanted;
}

void DebugPutText(std::string_view text)
{
    debug_output().write(text);
}

} // namespace kiv::platform
