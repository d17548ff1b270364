// "record save" and "record restore": the execution log travels in a section of a core file of the program's state
// at the start of the log. Every field is big-endian, the address of a memory entry in 8 bytes.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/record.h"
#include "run/thread.h"
#include "target/core_file.h"
#include "target/core_writer.h"
#include "target/target.h"
#include "target/target_vector.h"
#include "ui/output.h"
#include "utility/byte_order.h"
#include "utility/file_name.h"

#include <unistd.h>

namespace kiv {

// Saves the execution log by walking the live program through it. The save command undoes the log
// back to its start, writes the core file there, then goes forward again entry by entry, writing
// each before executing it, and lastly returns to where the cursor stood. The log_writer and
// log_reader classes keep a running offset into one section, so fields must be read in the order
// they were written. Restoring parses entries into a local list and joins it to the global
// record_log only once everything has been read.
extern command_list record_commands;

namespace {

// The first four bytes of the log. Saving and restoring share this constant, so changing it makes
// restore refuse files saved earlier.
constexpr uint32_t record_file_magic = 0x20091016;

// Being a function and not a macro, it has its arguments evaluated even with record_debug at 0;
// only the printing is skipped.
template <typename... Args>
void trace_save(format_text<Args...> format, const Args&... args)
{
    if (record_debug)
        log_printf(format, args...);
}

// Writes the fields of the log one after another.
class log_writer {
public:
    log_writer(ruk_file* output, ruk_section* section, std::string name)
        : output_(output), section_(section), name_(std::move(name))
    {
    }

    // All the other writers come through here, so offset_ moves in one place, and only after the
    // bytes were accepted.
    void bytes(std::span<const byte> data)
    {
        if (!ruk_set_section_contents(output_, section_, data, offset_))
            throw_formatted_error("Failed to write %d bytes to core file %s ('%s').", static_cast<int>(data.size()),
                                  name_, ruk_error_message());
        offset_ += data.size();
    }
    void u8(uint8_t value) { bytes(std::span(&value, 1)); }
    void u32(uint32_t value)
    {
        byte data[4];
        store_u32(data, byte_order::big, value);
        bytes(data);
    }
    // High half first, which keeps the whole 8 bytes big-endian: 0x0000000100000002 goes out as 00
    // 00 00 01 00 00 00 02.
    void u64(uint64_t value)
    {
        u32(static_cast<uint32_t>(value >> 32));
        u32(static_cast<uint32_t>(value));
    }

private:
    // Both pointers are borrowed. The file belongs to the saving command, whose writer goes out of
    // scope before the file is closed.
    ruk_file* output_;
    ruk_section* section_;
    std::string name_;
    ruk_position offset_ = 0;
};

// Must agree byte for byte with write_entry, because the section is sized from these sums before
// any entry is written. An end is 1 type + 4 signal + 4 number = 9; a register adds its value to 1
// + 4, a memory entry to 1 + 4 length + 8 address. So an 8-byte register takes 13 bytes and 4
// bytes of memory take 17.
std::size_t entry_size(const record_entry& entry)
{
    switch (entry.type) {
    case record_type::end: return 9;
    case record_type::reg: return 5 + entry.value.size();
    case record_type::mem: return 13 + entry.value.size();
    }
    return 0;
}

void write_entry(log_writer& out, const record_entry& entry)
{
    out.u8(static_cast<uint8_t>(entry.type));
    switch (entry.type) {
    case record_type::reg:
        trace_save("  Writing register %d (1 plus %lu plus %d bytes)\n", int{entry.regnum}, 4ul,
                   static_cast<int>(entry.value.size()));
        // No length is stored for a register; the reader takes it from the architecture.
        out.u32(entry.regnum);
        out.bytes(entry.value);
        break;
    case record_type::mem:
        trace_save("  Writing memory %s (1 plus %lu plus %lu plus %d bytes)\n", address_hex_string(entry.address), 8ul,
                   4ul, static_cast<int>(entry.value.size()));
        // The length goes before the address, and the reader depends on that order.
        out.u32(static_cast<uint32_t>(entry.value.size()));
        out.u64(entry.address);
        out.bytes(entry.value);
        break;
    case record_type::end:
        trace_save("  Writing record_end (1 + %lu + %lu bytes)\n", 4ul, 4ul);
        out.u32(static_cast<uint32_t>(entry.signal));
        out.u32(static_cast<uint32_t>(entry.insn_num));
        break;
    }
}

void record_save_command(std::string_view args, bool)
{
    // Checked before a file is created or the program's state is touched.
    if (std::string_view(current_target.to_shortname) != "record")
        throw_formatted_error("This command can only be used with target 'record'.\nUse 'target record' first.\n");
    const std::string name = !args.empty() ? std::string(args) : string_printf("kiv_record.%d", inferior_ptid.pid);
    trace_save("Saving execution log to core file '%s'\n", name);

    // Dropped on a failure, the file never takes its name.
    ruk_file_ptr output = create_gcore_file(name);
    regcache* cache = get_current_regcache();
    auto& log = record_log;
    // Executing entries changes their values but neither adds nor removes list nodes, so this
    // iterator stays valid through both walks.
    const record_list_type::iterator remembered = log.cursor;
    {
        const scoped_restore suspended(record_suspended, true);
        // The file holds the state from before the first instruction of the log.
        while (log.cursor != log.entries.begin()) {
            // Undoing leaves the later value in the slot. If a register went from 5 to 7, the slot
            // holds 5 and the swap makes 5 live and 7 stored. The leading end is where the walk
            // stops, and it is not executed.
            record_exec_insn(cache, *log.cursor);
            --log.cursor;
        }
        // Starts at 4 for the magic number and skips the leading end, which an empty log already
        // has. One instruction changing an 8-byte register and 4 bytes of memory gives 4 + 13 + 17
        // + 9 = 43.
        std::size_t size = 4;
        for (auto each = std::next(log.entries.begin()); each != log.entries.end(); ++each)
            size += entry_size(*each);
        ruk_section* section = ruk_make_section_anyway_with_flags(output.get(), "precord",
                                                                  ruk_section::HAS_CONTENTS | ruk_section::READONLY);
        if (!section)
            throw_formatted_error("Failed to create 'precord' section for corefile %s: %s", name,
                                  ruk_error_message());
        section->size = static_cast<uint32_t>(size);
        section->vma = 0;
        section->lma = 0;
        section->alignment_power = 0;
        section->user_set_vma = true;
        // Has to stand between the two walks: only here is the program in its state from before
        // the log.
        write_gcore_file(output.get());

        log_writer out(output.get(), section, name);
        trace_save("  Writing 4-byte magic cookie RECORD_FILE_MAGIC (0x%s)\n", hex_fixed_width(record_file_magic, 4));
        out.u32(record_file_magic);
        // Each entry is written with the value that executing it forwards puts in place.
        for (auto each = std::next(log.entries.begin()); each != log.entries.end(); ++each) {
            // Writing must come before executing, since the swap puts the old value back into the
            // slot.
            write_entry(out, *each);
            record_exec_insn(cache, *each);
            log.cursor = each;
        }
        // The forward walk ended at the last entry. While recording that is the remembered one and
        // nothing happens; while replaying, the entries after it are undone again.
        while (log.cursor != remembered) {
            record_exec_insn(cache, *log.cursor);
            --log.cursor;
        }
    }
    close_gcore_file(std::move(output));
    unfiltered_printf("Saved core file %s with execution log.\n", name);
}

// Reads the fields of the log, each of which must be whole.
class log_reader {
public:
    log_reader(ruk_section* section, std::string name) : section_(section), name_(std::move(name)) {}

    // The file holds no count of entries, so the section's size alone ends the log.
    bool more() const { return offset_ < section_->size; }
    ruk_position offset() const { return offset_; }

    // Returns exactly the length asked for or throws. The std::min keeps the unsigned subtraction
    // from wrapping. With 43 bytes in the section and the offset at 40, a request for 4 exceeds
    // the 3 left and fails.
    std::vector<byte> bytes(std::size_t length)
    {
        // Counted against what the section still holds before anything is allocated.
        const bool fits =
            length <= static_cast<std::size_t>(section_->size - std::min<ruk_position>(offset_, section_->size));
        std::vector<byte> data(fits ? length : 0);
        if (!fits || !ruk_get_section_contents(core_file, section_, data, offset_))
            throw_formatted_error("Failed to read %d bytes from core file %s ('%s').", static_cast<int>(length),
                                  name_, ruk_error_message());
        offset_ += length;
        return data;
    }
    uint8_t u8() { return bytes(1)[0]; }
    uint32_t u32() { return load_u32(bytes(4).data(), byte_order::big); }
    uint64_t u64()
    {
        // Read in a statement of its own because C++ does not fix the order in which the operands
        // of | are evaluated.
        const uint64_t high = u32();
        return high << 32 | u32();
    }

private:
    ruk_section* section_;
    std::string name_;
    ruk_position offset_ = 0;
};

void record_restore_command(std::string_view args, bool from_tty)
{
    // The core file has to be open first, as the record target is opened over it.
    core_file_command(args, from_tty);
    record_restore_open(args, from_tty);
}

} // namespace

// Needs an open core file and a log holding only its leading end. An error while parsing leaves
// record_log untouched, because the entries are gathered locally.
void record_restore()
{
    KIV_ASSERT(core_file && std::next(record_log.entries.begin()) == record_log.entries.end());
    trace_save("Restoring recording from core file.\n");
    ruk_section* section = ruk_get_section_by_name(core_file, "null0");
    trace_save("Find precord section %s.\n", section ? "succeeded" : "failed");
    if (!section)
        return;
    trace_save("%s", section->name);
    const std::string name = core_file->filename;
    log_reader in(section, name);
    if (in.u32() != record_file_magic)
        throw_formatted_error("Version mis-match or file format error in core file %s.", name);
    trace_save("  Reading 4-byte magic cookie RECORD_FILE_MAGIC (0x%s)\n", hex_fixed_width(record_file_magic, 4));

    kivarch* arch = get_regcache_arch(get_current_regcache());
    record_list_type entries;
    int insn_num = 0;
    uint64_t insn_count = 0;
    while (in.more()) {
        const uint8_t type = in.u8();
        switch (type) {
        case 1: {
            const uint32_t regnum = in.u32();
            // Compared while still unsigned and before narrowing: 0xffffffff would turn into -1 as
            // an int.
            if (regnum >= static_cast<uint32_t>(kivarch_num_regs(arch)))
                throw_formatted_error("Bad entry type in core file %s.", name);
            const int size = register_size(arch, static_cast<int>(regnum));
            trace_save("  Reading register %d (1 plus %lu plus %d bytes)\n", static_cast<int>(regnum), 4ul, size);
            entries.push_back(
                {.type = record_type::reg, .regnum = static_cast<uint16_t>(regnum), .value = in.bytes(size)});
            break;
        }
        case 2: {
            const uint32_t length = in.u32();
            const auto address = static_cast<core_addr>(in.u64());
            trace_save("  Reading memory %s (1 plus %lu plus %lu plus %d bytes)\n", address_hex_string(address), 8ul,
                       4ul, static_cast<int>(length));
            entries.push_back({.type = record_type::mem, .address = address, .value = in.bytes(length)});
            break;
        }
        case 0: {
            // The number goes to the tables of the signals, which know no other.
            const uint32_t signal = in.u32();
            if (signal >= KIV_SIGNAL_LAST)
                throw_formatted_error("Bad entry type in core file %s.", name);
            // The last end read decides insn_count, while insn_num counts the ends. Ends numbered
            // 5, 6 and 7 give 7 and 3.
            insn_count = in.u32();
            insn_num++;
            entries.push_back(
                {.type = record_type::end, .signal = static_cast<kiv_signal>(signal), .insn_num = insn_count});
            trace_save("  Reading record_end (1 + %lu + %lu bytes), offset == %s\n", 4ul, 4ul,
                       std::to_string(in.offset()));
            break;
        }
        default: throw_formatted_error("Bad entry type in core file %s.", name);
        }
    }
    auto& log = record_log;
    // Moves the nodes without copying, behind the leading end, which therefore stays first.
    log.entries.splice(log.entries.end(), entries);
    // The values read are those that going forwards puts in place, so replay has to begin before
    // the first instruction.
    log.cursor = log.entries.begin();
    log.insn_num = insn_num;
    log.insn_count = insn_count;
    const bool limited = record_insn_max_num != 0 && record_insn_max_num != 0xffffffffu;
    // A limit below the restored count is raised to it: 100 with 250 instructions becomes 250. An
    // equal or larger limit stays, as does either form of no limit.
    if (limited && static_cast<unsigned>(insn_num) > record_insn_max_num) {
        record_insn_max_num = static_cast<unsigned>(insn_num);
        report_warning("Auto increase record/replay buffer limit to %d.", insn_num);
    }
    unfiltered_printf("Restored records from core file %s.\n", name);
    print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
}

void _initialize_record_save()
{
    set_cmd_completer(add_cmd("save", command_class::obscure, record_save_command,
                              "Save the execution log to a file.\nArgument is optional filename.\n"
                              "Default filename is 'kiv_record.<process_id>'.",
                              record_commands),
                      filename_completer);
    set_cmd_completer(add_cmd("restore", command_class::obscure, record_restore_command,
                              "Restore the execution log from a file.\n"
                              "Argument is filename.  File must be created with 'record save'.",
                              record_commands),
                      filename_completer);
}

} // namespace kiv
