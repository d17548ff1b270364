// The AmigaOS calls that the native target uses, under their own names: exec with its "mmu" and "debug" interfaces,
// DOS and elf.library. Behind this header a small kernel runs the program on an interpreted PowerPC processor.
//
// As on the real system there is one address space. A process runs only while the debugger is in Wait.
#pragma once

#include "utility/byte_order.h"
#include "utility/format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiv::platform {

struct ElfHandle;
struct FileHandle;
struct Interface;
struct Library;
struct SegList;

// Calls with many options take a list of tagged values, and ignore the tags that they do not know.
enum Tag : std::uint32_t {
    ASOMSG_Size = 0x8000000A,
    ASOPORT_Name = 0x8000000E,
    NP_Seglist = 0x800003E9,
    NP_FreeSeglist = 0x800003EA,
    NP_Input = 0x800003EC,
    NP_Output = 0x800003ED,
    NP_CloseInput = 0x800003EE,
    NP_CloseOutput = 0x800003EF,
    NP_Error = 0x800003F0,
    NP_CloseError = 0x800003F1,
    NP_Name = 0x800003F4,
    NP_Cli = 0x800003FA,
    NP_Arguments = 0x800003FD,
    GSLI_ElfHandle = 0x80000FA4,
};

struct TagItem {
    Tag tag;
    std::variant<bool, std::size_t, std::string_view, SegList*, FileHandle*, ElfHandle**> data;
};

using TagList = std::initializer_list<TagItem>;

// ---- Libraries

Library* OpenLibrary(std::string_view name, std::uint32_t version);
void CloseLibrary(Library* library);
Interface* GetInterface(Library* library, std::string_view name, std::uint32_t version);
void DropInterface(Interface* interface);

// ---- Tasks

enum TaskState : std::uint8_t { TS_RUN = 2, TS_READY = 3, TS_WAIT = 4, TS_REMOVED = 6, TS_SUSPENDED = 8 };

// The record of a task stays readable after its removal.
struct Task {
    std::string name;
    std::int32_t id = 0; // positive, and the same from one session to the next
    TaskState state = TS_READY;
};

struct ExecBase {
    Library* library;
    std::vector<Task*> TaskReady;
    std::vector<Task*> TaskWait;
};

const ExecBase& SysBase();

Task* FindTask(); // the one that is running
Task* FindTask(std::string_view name);
void SuspendTask(Task* task, std::uint32_t flags);
void RestartTask(Task* task, std::uint32_t flags);
void RemTask(Task* task);

// No other task runs except inside Wait, so there is nothing for these to hold off.
inline void Forbid() {}
inline void Permit() {}
inline void Disable() {}
inline void Enable() {}

// ---- Signals

constexpr std::uint32_t SIGBREAKF_CTRL_C = 0x1000;
constexpr std::uint32_t SIGBREAKF_CTRL_D = 0x2000;

std::int8_t AllocSignal(std::int8_t bit); // -1 asks for any, and is the answer when there is none
void FreeSignal(std::int8_t bit);
void Signal(Task* task, std::uint32_t signals);

// Runs the other tasks until one of the signals arrives, and answers those that did. The host's SIGINT is Ctrl-C.
std::uint32_t Wait(std::uint32_t signals);

// While this is on, a SIGINT between two calls of Wait is kept for the next one, as a signal bit would be. Turning
// it off hands one that was not collected to the host's own handler.
void HoldCtrlC(bool hold);

// ---- Memory, ports and messages

struct MsgPort {
    std::string name;
    std::int8_t signal_bit = -1;
};

struct Message {
    MsgPort* reply_port;
    std::size_t length;
};

enum SysObjectType { ASOT_PORT = 6, ASOT_MESSAGE = 7 };

// A message of ASOMSG_Size bytes begins with a Message; the rest is zeroed.
void* AllocSysObjectTags(SysObjectType type, TagList tags);
void FreeSysObject(SysObjectType type, void* object);
void* AllocVecTags(std::size_t size, TagList tags);
void FreeVec(void* block);

void PutMsg(MsgPort* port, Message* message);
Message* GetMsg(MsgPort* port);
void ReplyMsg(Message* message);

// ---- Changing code

constexpr std::uint32_t MEMATTRF_SUPER_RW = 0x40;   // programs may only read
constexpr std::uint32_t MEMATTRF_READ_WRITE = 0x80; // everyone may write
constexpr std::uint32_t MEMATTRF_EXECUTE = 0x200;
constexpr std::uint32_t MEMATTRF_NOT_MAPPED = 0x400;
constexpr std::uint32_t CACRF_ClearI = 0x8;
constexpr std::uint32_t CACRF_ClearD = 0x800;

// Answers what UserState needs to go back, or null when the processor was in supervisor state already.
void* SuperState();
void UserState(void* saved_stack);

// Attributes belong to whole pages.
std::uint32_t GetMemoryAttrs(std::uint32_t address, std::uint32_t flags);
void SetMemoryAttrs(std::uint32_t address, std::uint32_t length, std::uint32_t attributes);
std::uint32_t GetPhysicalAddress(std::uint32_t address); // 0 when nothing is mapped there

// Stores a word with translation off and answers the one that was there.
std::uint32_t SwapPhysicalWord(std::uint32_t physical_address, std::uint32_t word);

// The processor fetches every instruction from memory, so it has no cache to clear.
inline void CacheClearE(std::uint32_t /*address*/, std::uint32_t /*length*/, std::uint32_t /*caches*/) {}

// ---- Debugging

// The processor's exception vectors.
enum TrapType : std::uint32_t {
    TRAP_NONE = 0,
    TRAP_MACHINE_CHECK = 0x200,
    TRAP_DATA_STORAGE = 0x300,
    TRAP_INSTRUCTION_STORAGE = 0x400,
    TRAP_EXTERNAL_INTERRUPT = 0x500,
    TRAP_ALIGNMENT = 0x600,
    TRAP_PROGRAM = 0x700,
    TRAP_FLOAT_UNAVAILABLE = 0x800,
    TRAP_DECREMENTER = 0x900,
    TRAP_RESERVED_A = 0xA00,
    TRAP_RESERVED_B = 0xB00,
    TRAP_SYSTEM_CALL = 0xC00,
    TRAP_TRACE = 0xD00,
    TRAP_FLOAT_ASSIST = 0xE00,
};

constexpr std::uint32_t MSR_SINGLE_STEP = 0x400;

// The reason for a program exception, in the msr that the hook sees.
constexpr std::uint32_t MSR_FLOAT_EXCEPTION = 0x00100000;
constexpr std::uint32_t MSR_ILLEGAL_INSTRUCTION = 0x00080000;
constexpr std::uint32_t MSR_PRIVILEGED_INSTRUCTION = 0x00040000;
constexpr std::uint32_t MSR_TRAP = 0x00020000;

// A task's registers, as numbers of the host. The processor has no AltiVec unit, so that part is left out.
struct ExceptionContext {
    std::uint32_t flags = 0;
    std::uint32_t trap_type = TRAP_NONE;
    std::uint32_t msr = 0;
    std::uint32_t ip = 0;
    std::array<std::uint32_t, 32> gpr{};
    std::uint32_t cr = 0;
    std::uint32_t xer = 0;
    std::uint32_t ctr = 0;
    std::uint32_t lr = 0;
    std::uint32_t dsisr = 0;
    std::uint32_t dar = 0;
    std::array<std::uint64_t, 32> fpr{}; // the bits of IEEE doubles
    std::uint64_t fpscr = 0;             // the register is the low word
};

// The signal by which a program knows an exception, numbered as its library numbers signals, which is also how the
// debugger numbers the first 32; 0 for a vector that has none. A program exception's reason is in the msr.
int SignalOfException(const ExceptionContext& context);

enum DebugHookMessageType : std::uint32_t {
    DBHMT_EXCEPTION = 1,
    DBHMT_REMTASK,
    DBHMT_OPENLIB,
    DBHMT_CLOSELIB,
    DBHMT_PLANTEDSTORE,
};

// The bytes that a task stored into a planted word, which still holds what was planted.
struct PlantedStore {
    std::uint32_t address = 0;   // of the word
    std::uint8_t stored = 0;     // bit i says that byte i of the word was stored
    std::array<byte, 4> bytes{}; // the last value stored into each of those
};

struct KernelDebugMessage {
    std::uint32_t type;
    const ExceptionContext* context = nullptr; // of an exception
    std::int32_t return_code = 0;              // of a removed task
    const PlantedStore* store = nullptr;       // into a planted word
};

// Runs as the debugged task. Answering 1 to an exception leaves the task suspended; otherwise the exception goes to
// the program as a signal (see RaiseTaskSignal).
struct Hook {
    int (*entry)(Hook* hook, Task* task, const KernelDebugMessage* message);
    void* sub_entry;
    void* data;
};

// A null hook removes the present one. Answers 1 on success.
int AddDebugHook(Task* task, Hook* hook);

// A planted word is one where the debugger has put an instruction of its own, such as a trap, over the program's
// code. Until it is removed the word keeps that instruction whatever the program stores there: the bytes that a task
// stores into it are handed to its debug hook (DBHMT_PLANTEDSTORE) at the end of its turn, before any exception that
// followed them, and are made only when the hook does not answer 1. Planting a word twice counts once.
void AddPlantedWord(std::uint32_t address);
void RemPlantedWord(std::uint32_t address);

// Has the program's handler of the signal run when the task goes on, as if called where it stands, and answers 1; 0
// when the program does not handle that signal. Signals are numbered as the program's library numbers them. An
// exception that no debug hook takes reaches such a handler in the same way, and without one the signal has its
// default action. No program may handle or ignore SIGKILL (9) or SIGSTOP (17).
int RaiseTaskSignal(Task* task, int signal);

// What a signal does to a program that does not handle it: SIGCHLD, SIGURG, SIGCONT and SIGWINCH are ignored; SIGSTOP,
// SIGTSTP, SIGTTIN and SIGTTOU stop the task until it is restarted; any other, and a number that is no signal's, ends
// it. The kernel acts on this for an exception that no debug hook takes, and a debugger for a signal that it gives.
enum SignalAction : std::uint32_t {
    SIGACTION_END,
    SIGACTION_IGNORE,
    SIGACTION_STOP,
};
SignalAction DefaultSignalAction(int signal);

// These fail for a task that is not a live process.
bool ReadTaskContext(const Task* task, ExceptionContext& context);
bool WriteTaskContext(Task* task, const ExceptionContext& context);

// These pass over the page protections, and answer how many leading bytes are mapped and were moved.
std::size_t ReadMemory(std::uint32_t address, std::span<byte> buffer);
std::size_t WriteMemory(std::uint32_t address, std::span<const byte> data);

// Debug output goes to the file that the environment variable KIV_DEBUG_OUTPUT names, or else nowhere.
bool DebugOutputWanted();
void DebugPutText(std::string_view text);

template <typename... Args>
void DebugPrintF(format_text<Args...> format, const Args&... args)
{
    if (DebugOutputWanted())
        DebugPutText(string_printf(format, args...));
}

// ---- DOS and elf.library

// Takes an AmigaDOS path. Answers null for a file that is missing, damaged or no PowerPC executable.
SegList* LoadSeg(std::string_view path);
void UnLoadSeg(SegList* segments);

// Answers the number of tags that it knew.
int GetSegListInfoTags(SegList* segments, TagList tags);

struct SectionPlacement {
    std::uint32_t linked_address;
    std::uint32_t loaded_address;
};

// Where a section that occupies memory went.
std::optional<SectionPlacement> GetSectionPlacement(const ElfHandle* elf, std::string_view section_name);

FileHandle* Input();
FileHandle* Output();
FileHandle* ErrorOutput();

// A process that reads a stream waits, as tasks wait, until the stream has something for it; Wait runs the others
// meanwhile and ends at a Ctrl-C, which leaves the read to be made again when the process goes on. A stream that is a
// terminal is then read through the reader of whoever owns the terminal, which answers at once with what it has: a
// count of bytes, 0 at the end, or -1 with errno set, EAGAIN when a Ctrl-C has emptied the input since the wait found
// it. Without a reader the terminal is read as any other stream.
using ConsoleReader = std::ptrdiff_t (*)(int descriptor, std::span<char> buffer);
void SetConsoleReader(ConsoleReader reader);

// The new process is ready to run. On failure the segments remain the caller's.
Task* CreateNewProcTags(TagList tags);

} // namespace kiv::platform
