// Trace files: "tsave", which writes the trace data of the current target to one, and the "tfile" target, which
// answers for registers, memory and trace state variables from the frames of one.
//
// A file is a header, a section of definition lines ended by an empty line, and the raw trace frames: each a 2-byte
// tracepoint number, a 4-byte size and that many bytes of blocks, in the target's byte order. A tracepoint number of
// 0 ends the frames.
#include "trace/trace_file.h"
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "breakpoint/tracepoints.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "frame/frame.h"
#include "ruk/section.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "target/section_table.h"
#include "target/target.h"
#include "trace/definitions.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "utility/byte_order.h"
#include "utility/file_replacement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <ranges>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

// Saves a live target's trace data by gathering the definitions and the raw buffer first and
// writing them afterwards, and reads such a file back as a target. Opening checks the header,
// reads the definition lines and remembers where the frames begin. Requests for registers, memory
// and variables first bring the one global trace_file in line with the frame selected in the
// debugger, then walk that frame's blocks, with the file cursor left on the data of the block
// found. The size below serves both directions: it is written as the "R" line, set again from it
// on opening, and tells the walk how long an 'R' block is.
std::uint32_t trace_register_block_size = 0;

namespace {

constexpr std::array<byte, 8> file_header{0x7f, 'T', 'R', 'A', 'C', 'E', '0', '\n'};
constexpr std::size_t longest_definition = 65536; // far beyond any line that the writer makes
// Both the chunk in which the target's buffer is fetched and the limit handed to the encoder of
// source lines.
constexpr std::size_t raw_block_size = 2000;
// The 2-byte tracepoint number and the 4-byte size; the size in the header does not count these 6
// bytes.
constexpr int frame_header_size = 6;

// ---- Writing

class trace_file_writer {
public:
    // The file is made beside its name, or beside what a symbolic link leads to, and takes the name only when it is
    // complete.
    trace_file_writer(std::string_view typed_name) : path_(expand_tilde(typed_name))
    {
        if (!output_.open(path_))
            throw_formatted_error("Unable to open file '%s' for saving trace data (%s)", typed_name,
                                  system_error_text(errno));
    }

    void write(std::span<const byte> bytes)
    {
        if (!output_.write(bytes))
            raise_error_with_errno(path_);
    }

    void write_text(std::string_view text) { write({reinterpret_cast<const byte*>(text.data()), text.size()}); }

    void commit()
    {
        if (!output_.commit())
            raise_error_with_errno(path_);
    }

private:
    // Kept after opening so that a failed write or commit can name the file.
    std::string path_;
    file_replacement output_;
};

// The definition section, gathered as text before anything is written.
struct definition_text {
    std::string text;

    void write_text(std::string_view line) { text += line; }
};

// Writes one tracepoint as several "tp" lines, told apart by the letter after "tp ": T for the
// definition, A and S for actions, Z for source text and V for the counts. The T, A, S and V lines
// repeat number and address, so each can be matched to its tracepoint by itself.
void write_tracepoint_lines(definition_text& out, const uploaded_tp& record)
{
    const std::string address = hex_minimal(record.address, 8);
    const auto number = static_cast<std::uint32_t>(record.number);
    std::string line = string_printf("tp T%x:%s:%c:%x:%x", number, address, record.enabled ? 'E' : 'D',
                                     static_cast<std::uint32_t>(record.step), static_cast<std::uint32_t>(record.pass));
    if (record.type == bp_fast_tracepoint)
        line += string_printf(":F%x", static_cast<std::uint32_t>(record.orig_size));
    // The condition is held as hex digits, two to a byte, and the length written is in bytes: a
    // condition of "2201" gives ":X2,2201".
    if (!record.cond.empty())
        line += string_printf(":X%x,%s", static_cast<std::uint32_t>(record.cond.size() / 2), record.cond);
    out.write_text(line + "\n");
    for (const std::string& item : record.actions)
        out.write_text(string_printf("tp A%x:%s:%s\n", number, address, item));
    for (const std::string& item : record.step_actions)
        out.write_text(string_printf("tp S%x:%s:%s\n", number, address, item));
    const auto source = [&](std::string_view kind, std::string_view text) {
        out.write_text(string_printf(
            "tp Z%s\n", encode_tracepoint_source(record.number, record.address, kind, text, raw_block_size)));
    };
    if (!record.at_string.empty())
        source("at", record.at_string);
    if (!record.cond_string.empty())
        source("cond", record.cond_string);
    for (const std::string& command : record.cmd_strings)
        source("cmd", command);
    out.write_text(string_printf("tp V%x:%s:%x:%s\n", number, address, static_cast<std::uint32_t>(record.hit_count),
                                 hex_minimal(record.traceframe_usage, 8)));
}

// Asks the target for its variables and tracepoints while building the text, so an error from the
// target comes up here, before anything has been written.
void write_definitions(definition_text& out, const trace_status& status)
{
    out.write_text(string_printf("R %x\n", trace_register_block_size));
    out.write_text("status " + status_line(status) + "\n");

    std::vector<uploaded_tsv> variables;
    current_target.to_fetch_trace_variables(variables);
    // The name goes out as hex, so no character in it can be taken for a separator or for the end
    // of the line.
    for (const uploaded_tsv& variable : variables | std::views::reverse)
        out.write_text(string_printf("tsv %x:%s:%x:%s\n", static_cast<std::uint32_t>(variable.number),
                                     hex_minimal(static_cast<ulongest>(variable.initial_value), 8),
                                     static_cast<std::uint32_t>(variable.builtin), hex_encode(variable.name)));

    std::vector<uploaded_tp> tracepoints;
    current_target.to_fetch_tracepoints(tracepoints);
    // The counts are refreshed in a pass of their own, since the V line written below takes
    // hit_count and traceframe_usage from the record. There is no breakpoint to pass, only the
    // record.
    for (uploaded_tp& record : tracepoints)
        current_target.to_tracepoint_hit_status(nullptr, &record);
    for (const uploaded_tp& record : tracepoints | std::views::reverse)
        write_tracepoint_lines(out, record);
    // This empty line is what read_definitions stops at; the frames start at the very next byte.
    out.write_text("\n");
}

// The target's whole trace buffer, which its frames are copied from unchanged.
std::vector<byte> raw_trace_data()
{
    std::vector<byte> data, buffer(raw_block_size);
    for (;;) {
        check_quit();
        // The size gathered so far is the offset of the next chunk, so a short read is simply
        // continued from where it ended. Zero means the end of the buffer, a negative result an
        // error.
        const longest moved = current_target.to_read_trace_buffer(buffer, data.size());
        if (moved < 0)
            throw_formatted_error("Failure to get requested trace buffer data");
        if (moved == 0)
            return data;
        // A count larger than the buffer would make the copy run past its end, so it is cut to
        // what the buffer can hold.
        const auto length = static_cast<std::size_t>(std::min<longest>(moved, static_cast<longest>(buffer.size())));
        data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }
}

void tsave_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("file in which to save trace data");
    bool target_saves = false;
    std::string file_name;
    // Options and the name may come in either order, and of several names the last one counts.
    // "-r" alone passes the first check, which is why the name is tested again after the loop.
    for (std::string_view rest = args; !rest.empty();) {
        const std::string_view word = extract_arg(rest);
        if (word.empty())
            break;
        if (word == "-r")
            target_saves = true;
        else if (word.starts_with('-'))
            throw_formatted_error("unknown option `%s'", word);
        else
            file_name = word;
    }
    if (file_name.empty())
        error_missing_argument("file in which to save trace data");
    save_trace_file(file_name, target_saves);
    if (from_tty)
        filtered_printf("Trace data saved to file '%s'.\n", file_name);
}

// ---- Reading

struct open_trace_file {
    // -1 while no file is open, which tfile_close tests.
    int descriptor = -1;
    std::string path;
    std::uint64_t frames_start = 0;
    // The frame that frame_data and frame_size were set for, counted from 0, or -1 for none. It
    // can lag behind the debugger's selection until sync_traceframe runs.
    int current_frame = -1;
    std::uint64_t frame_data = 0; // the offset of the current frame's blocks
    std::uint32_t frame_size = 0;
    // The file cursor of all reads here. Reads pass their offset explicitly, so the descriptor's
    // own offset plays no part, and seeking is just an assignment to this field.
    std::uint64_t position = 0;
    byte_order order = byte_order::big; // of the target's architecture
    std::uint64_t length = 0;           // of the file when it was opened
};

open_trace_file trace_file;

// The process that a trace file stands for.
constexpr ptid trace_file_ptid = ptid_from_parts(1, 0, 0);

target_vector tfile_ops;

// Fills the whole buffer or raises an error. Interrupted and short reads are continued, and the
// cursor moves only once everything has arrived, so after an error it still stands where the read
// began.
void read_exactly(std::span<byte> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(trace_file.descriptor, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(trace_file.position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raise_error_with_errno(trace_file.path);
        if (got == 0)
            throw_formatted_error("Premature end of file while reading trace file");
        done += static_cast<std::size_t>(got);
    }
    trace_file.position += done;
}

// Reads at most 8 bytes, in the byte order noted when the file was opened. The two bytes 01 2c are
// 300 in big-endian order and 11265 in little-endian order.
ulongest read_unsigned(int size)
{
    std::array<byte, 8> bytes{};
    read_exactly(std::span(bytes).first(size));
    return extract_unsigned_integer(std::span<const byte>(bytes).first(size), trace_file.order);
}

struct frame_header {
    int tracepoint; // the target's number; 0 ends the frames
    std::uint32_t size;
};

frame_header read_frame_header(std::uint64_t offset)
{
    trace_file.position = offset;
    const auto tracepoint = static_cast<std::int16_t>(read_unsigned(2));
    // The size is not read for the end mark, so two zero bytes are enough to end the frames.
    if (tracepoint == 0)
        return {0, 0};
    return {tracepoint, static_cast<std::uint32_t>(read_unsigned(4))};
}

// A block must end inside its frame: what lies beyond is the next frame's.
std::string frame_damage(char type)
{
    return string_printf("Trace frame %d is damaged: its '%c' block runs past the end of the frame",
                         trace_file.current_frame, type);
}

// The size of the block of the current frame whose type byte ends at `position`, as the block says.
std::uint64_t block_size(char type, std::uint32_t position)
{
    switch (type) {
    case 'R': return trace_register_block_size;
    case 'M':
        // The address and length of a memory block must lie inside the frame before the length can
        // be read. If they do not, the bare 10 bytes are returned; these cannot fit either, so the
        // caller's check reports an overrun instead of using bytes of the next frame.
        if (position + std::uint64_t{8 + 2} > trace_file.frame_size)
            return 8 + 2;
        trace_file.position = trace_file.frame_data + position + 8;
        // Address, length field and data together: a block of 16 data bytes gives 26. The read
        // moves the cursor, which search_blocks puts back for its caller.
        return 8 + 2 + read_unsigned(2);
    case 'V': return 4 + 8;
    }
    // Without a known size there is no way to tell where the next block starts, so the walk cannot
    // go on past such a type.
    throw_formatted_error("Unknown block type '%c' (0x%x) in trace frame", type,
                          static_cast<unsigned>(static_cast<unsigned char>(type)));
}

bool block_fits(std::uint32_t position, std::uint64_t size)
{
    // The sum is made in 64 bits, so a large size cannot wrap around and seem to fit.
    return position + size <= trace_file.frame_size;
}

// At most one of the two is set; neither is set when the walk came to the end of the frame without
// a match.
struct block_search {
    std::optional<std::uint32_t> found; // just after the type byte of the block accepted, the file standing there
    std::optional<char> overrun;        // the type of a block on the way that runs past the end of the frame
};

// The blocks of the current frame from `position` on, up to the first whose type the predicate accepts. The block
// found lies wholly inside the frame.
template <typename Predicate>
block_search search_blocks(std::uint32_t position, Predicate accept)
{
    while (position < trace_file.frame_size) {
        check_quit();
        trace_file.position = trace_file.frame_data + position;
        const auto type = static_cast<char>(read_unsigned(1));
        ++position;
        const bool found = accept(type);
        const std::uint64_t size = block_size(type, position);
        // Checked before the match is reported, so a damaged block is an overrun even if its type
        // was the one wanted. Callers can therefore read the block found without checking its
        // bounds again.
        if (!block_fits(position, size))
            return {.overrun = type};
        if (found) {
            // Sizing a memory block has moved the cursor past its length field, so it goes back to
            // the first byte after the type.
            trace_file.position = trace_file.frame_data + position;
            return {.found = position};
        }
        // The block fits, so the new position is no larger than frame_size and the narrowing loses
        // nothing.
        position += static_cast<std::uint32_t>(size);
    }
    return {};
}

// The same, for which a damaged frame is an error; none at the end of the frame.
template <typename Predicate>
std::optional<std::uint32_t> walk_blocks(std::uint32_t position, Predicate accept)
{
    const block_search result = search_blocks(position, accept);
    if (result.overrun)
        throw_formatted_error("%s", frame_damage(*result.overrun));
    return result.found;
}

// The address comes from the debugger's own tracepoint and its first location, not from the file.
// It is 0 when the debugger has no such tracepoint or the tracepoint has no location.
core_addr frame_address(int target_tracepoint)
{
    const tracepoint* t = find_tracepoint_by_target_number(target_tracepoint);
    const bp_location* location = t ? t->first_location() : nullptr;
    return location ? location->address : 0;
}

// k is the frame's index in the file, and number is either such an index or the target's
// tracepoint number, depending on the type. Both ends of a range belong to it: with 0x100 and
// 0x1ff, address 0x1ff matches "range" and not "outside".
bool frame_matches(trace_find_type type, int k, int number, ulongest first, ulongest second, int tracepoint)
{
    switch (type) {
    case trace_find_type::number: return k == number;
    case trace_find_type::pc: return frame_address(tracepoint) == first;
    case trace_find_type::tracepoint: return tracepoint == number;
    case trace_find_type::range: {
        const ulongest address = frame_address(tracepoint);
        return first <= address && address <= second;
    }
    case trace_find_type::outside: {
        const ulongest address = frame_address(tracepoint);
        return address < first || address > second;
    }
    }
    KIV_INTERNAL_ERROR("unknown tfind type");
}

trace_frame_match tfile_trace_find(trace_find_type type, int number, core_addr first, core_addr second);

// Brings the reader to the frame that the debugger has selected. It costs nothing when they
// already agree, so each request that depends on the frame can begin with it.
void sync_traceframe()
{
    const int wanted = get_traceframe_number();
    if (trace_file.current_frame == wanted)
        return;
    trace_file.current_frame = wanted;
    if (tfile_trace_find(trace_find_type::number, wanted, 0, 0).frame != wanted)
        report_warning("could not set tfile's traceframe");
}

// Searches other than by number go on after the selected frame, so that repeating one moves forward.
trace_frame_match tfile_trace_find(trace_find_type type, int number, core_addr first, core_addr second)
{
    // sync_traceframe itself searches by number, so that kind of search goes ahead without it.
    if (type != trace_find_type::number)
        sync_traceframe();
    // -1 means leaving the frames, so the file need not be read.
    if (type == trace_find_type::number && number == -1) {
        trace_file.current_frame = -1;
        return {};
    }
    // A search by number looks at all frames from the first. The others skip the selected frame
    // and those before it: with frame 3 selected, the first candidate is 4; with none selected, it
    // is 0.
    const int after = type == trace_find_type::number ? -1 : get_traceframe_number();
    std::uint64_t offset = trace_file.frames_start;
    for (int k = 0;; ++k) {
        check_quit();
        const frame_header header = read_frame_header(offset);
        // Nothing in trace_file but the cursor has changed here, so after a search without a match
        // the former frame's data can still be read.
        if (header.tracepoint == 0)
            return {};
        if (k > after && frame_matches(type, k, number, first, second, header.tracepoint)) {
            trace_file.current_frame = k;
            trace_file.frame_data = offset + frame_header_size;
            // A frame ends with the file at the latest: a block beyond it is damage of the frame's, which can be
            // left again, not the end of every command that reads the frame.
            const std::uint64_t held = trace_file.length - std::min(trace_file.length, trace_file.frame_data);
            // With a file of 1100 bytes, blocks starting at 1000 and a stated size of 200, the
            // frame is taken to be 100 bytes long. The inner minimum above makes that 0, not a
            // huge wrapped number, when the blocks would start beyond the end.
            trace_file.frame_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(header.size, held));
            return {k, header.tracepoint};
        }
        // Frames have no index, so each search steps from header to header, using the size as
        // stated and not the shortened one.
        offset += frame_header_size + std::uint64_t{header.size};
    }
}

// Supplies registers from the frame's 'R' block. When the frame has none, all are marked as not
// collected, and only the pc may then be inferred from the tracepoint's address. A regno of -1
// asks for all registers.
void tfile_fetch_registers(target_vector*, regcache* registers, int regno)
{
    if (trace_register_block_size == 0)
        return;
    sync_traceframe();
    kivarch* arch = get_regcache_arch(registers);
    const int count = kivarch_num_regs(arch);
    // A damaged frame gives no registers, so that it can be left again; what it holds of memory is refused as it
    // is asked for.
    const block_search search =
        trace_file.current_frame >= 0 ? search_blocks(0, [](char type) { return type == 'R'; }) : block_search{};
    if (search.overrun) {
        report_warning("%s", frame_damage(*search.overrun));
        for (int regnum = 0; regnum < count; ++regnum)
            if (regnum == regno || regno == -1)
                regcache_raw_supply(registers, regnum, {});
        return;
    }
    if (search.found) {
        // Only the registers that the architecture has are taken from the block.
        std::uint64_t wanted = 0;
        for (int regnum = 0; regnum < count; ++regnum)
            wanted += static_cast<std::uint64_t>(register_size(arch, regnum));
        // The smaller of the two sizes is read: of a 200-byte block for 168 bytes of registers,
        // 168 are read; of a 160-byte block, 160, and the registers beyond it are marked as not
        // collected below.
        std::vector<byte> block(static_cast<std::size_t>(std::min<std::uint64_t>(trace_register_block_size, wanted)));
        read_exactly(block);
        std::size_t offset = 0;
        for (int regnum = 0; regnum < count; ++regnum) {
            const auto size = static_cast<std::size_t>(register_size(arch, regnum));
            // Registers lie one after another in number order without gaps, so the first that does
            // not fit whole ends the useful part.
            if (offset + size > block.size())
                break;
            // A register whose state is already known keeps its value. The offset must still
            // advance for registers that are passed over.
            if (regcache_register_status(registers, regnum) == REG_UNKNOWN && (regnum == regno || regno == -1)) {
                regcache_raw_supply(registers, regnum, std::span<const byte>(block).subspan(offset, size));
                if (regnum == regno)
                    return;
            }
            offset += size;
        }
        // What the block does not hold was not collected.
        for (int regnum = 0; regnum < count; ++regnum)
            if ((regnum == regno || regno == -1) && regcache_register_status(registers, regnum) == REG_UNKNOWN)
                regcache_raw_supply(registers, regnum, {});
        return;
    }

    // Everything is first marked as not collected, so each early return below leaves a definite
    // answer for every register.
    for (int regnum = 0; regnum < count; ++regnum)
        regcache_raw_supply(registers, regnum, {});
    const int pc_regnum = kivarch_pc_regnum(arch);
    if (pc_regnum < 0 || (regno != -1 && regno != pc_regnum))
        return;
    const tracepoint* t = selected_trace_frame_tracepoint();
    const bp_location* location = t ? t->first_location() : nullptr;
    if (!location)
        return;
    // The frame names only the tracepoint, not which of its locations was hit, so no single
    // address can be chosen.
    if (t->locations.size() > 1) {
        report_warning("Tracepoint %d has multiple locations, cannot infer $pc", t->number);
        return;
    }
    // A frame collected while stepping may come from an instruction after the tracepoint, so its
    // address would be a guess.
    if (t->step_count > 0) {
        report_warning("Tracepoint %d does while-stepping, cannot infer $pc", t->number);
        return;
    }
    std::vector<byte> pc(static_cast<std::size_t>(register_size(arch, pc_regnum)));
    store_unsigned_integer(pc, kivarch_byte_order(arch), location->address);
    regcache_raw_supply(registers, pc_regnum, pc);
}

// Answers from the program file for memory that no frame holds. Only read-only sections will do,
// since the program may have changed its writable data after starting. -1 means that no such
// section holds the address.
longest read_from_executable(const transfer_request& request)
{
    const section_table* sections = target_get_section_table(&current_target);
    if (!sections)
        return -1;
    for (const section_table_entry& entry : *sections) {
        if (!entry.contains(request.offset) || !entry.section->has(ruk_section::READONLY))
            continue;
        // The request is cut at the section's end; what follows needs a further request.
        const transfer_request part = request.first(entry.endaddr - request.offset);
        const longest moved = section_table_xfer_memory(part, std::span(&entry, 1));
        return std::max<longest>(moved, 0);
    }
    return -1;
}

longest tfile_xfer_partial(target_vector*, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_MEMORY)
        return -1;
    if (request.is_write())
        throw_formatted_error("tfile_xfer_partial: trace file is read-only");
    sync_traceframe();
    if (trace_file.current_frame >= 0) {
        for (std::uint32_t position = 0;;) {
            const std::optional<std::uint32_t> found = walk_blocks(position, [](char type) { return type == 'M'; });
            if (!found)
                break;
            const ulongest address = read_unsigned(8);
            const auto length = static_cast<std::uint32_t>(read_unsigned(2));
            // Set before the block is judged, so that passing over it goes on to the type byte of
            // the next one.
            position = *found + 8 + 2 + length;
            // Subtracting after the first comparison avoids adding address and length, which could
            // overflow for a block at the top of the address space.
            if (request.offset < address || request.offset - address >= length)
                continue;
            const ulongest skip = request.offset - address;
            // Only the part inside this block is returned: for a block at 0x1000 of 16 bytes, a
            // request for 32 bytes at 0x1008 skips 8 and yields 8. The caller asks again for the
            // rest.
            const std::size_t count =
                static_cast<std::size_t>(std::min<ulongest>(length - skip, request.read_buffer.size()));
            trace_file.position += skip;
            read_exactly(request.read_buffer.first(count));
            return static_cast<longest>(count);
        }
    }
    return read_from_executable(request);
}

// No value is given when no frame is selected or the frame holds no block for this variable.
std::optional<longest> tfile_trace_variable_value(int number)
{
    sync_traceframe();
    if (trace_file.current_frame < 0)
        return std::nullopt;
    for (std::uint32_t position = 0;;) {
        const std::optional<std::uint32_t> found = walk_blocks(position, [](char type) { return type == 'V'; });
        if (!found)
            return std::nullopt;
        const auto variable = static_cast<std::int32_t>(read_unsigned(4));
        const auto value = static_cast<longest>(read_unsigned(8));
        if (variable == number)
            return value;
        position = *found + 12;
    }
}

// Lists the memory ranges that the selected frame collected. With no frame selected the list is
// empty, and that still counts as success.
bool tfile_trace_frame_contents(traceframe_info& contents)
{
    sync_traceframe();
    contents.memory.clear();
    if (trace_file.current_frame < 0)
        return true;
    for (std::uint32_t position = 0;;) {
        const std::optional<std::uint32_t> found = walk_blocks(position, [](char type) {
            if (type == 'M')
                return true;
            if (type != 'R' && type != 'V' && type != 'S')
                report_warning("Unhandled trace block type (%d) '%c ' while building trace frame info.",
                               static_cast<int>(static_cast<unsigned char>(type)), type);
            return false;
        });
        if (!found)
            return true;
        const auto address = static_cast<core_addr>(read_unsigned(8));
        const auto length = static_cast<int>(read_unsigned(2));
        contents.memory.push_back({address, length});
        position = *found + 8 + 2 + static_cast<std::uint32_t>(length);
    }
}

// The run is over and its status was read from the file, so there is nothing to ask; the caller's
// status is left as it is.
int tfile_trace_run_status(trace_status&)
{
    return -1;
}

void tfile_tracepoint_hit_status(breakpoint*, uploaded_tp*) {}

bool tfile_has_frame(target_vector*)
{
    return get_traceframe_number() != -1;
}

void tfile_files_info(target_vector*)
{
    filtered_printf("Looking at a trace file.\n");
}

// Does nothing when no file is open. Resetting trace_file sets the descriptor back to -1, so a
// second call cannot close a number that has since been given to another file.
void tfile_close(bool)
{
    if (trace_file.descriptor < 0)
        return;
    // A target that replaces this one may have made its own process already.
    if (inferior_ptid == trace_file_ptid) {
        inferior_ptid = null_ptid;
        exit_inferior_silent(trace_file_ptid.pid);
    }
    ::close(trace_file.descriptor);
    trace_file = {};
    current_trace_status().from_file = false;
}

// The definitions, up to the empty line that ends them.
void read_definitions(uploaded_tracepoints& tracepoints, uploaded_variables& variables)
{
    std::string line;
    while (true) {
        check_quit();
        const auto c = static_cast<char>(read_unsigned(1));
        if (c != '\n') {
            // Bounds the memory that a file without line ends could take: a line may hold up to
            // 65535 characters, and one more is an error.
            if (line.size() + 1 >= longest_definition)
                throw_formatted_error("Excessively long lines in trace file");
            line += c;
            continue;
        }
        if (line.empty())
            break;
        const std::string_view text = line;
        if (text.starts_with("R ")) {
            std::string_view rest = text.substr(2);
            trace_register_block_size = static_cast<std::uint32_t>(
                unpack_fitting_number(rest, std::numeric_limits<std::uint32_t>::max(), "Register block size", rest));
        } else if (text.starts_with("status ")) {
            parse_status_line(text.substr(7), current_trace_status());
        } else if (text.starts_with("tp ")) {
            parse_tracepoint_line(text.substr(3), tracepoints);
        } else if (text.starts_with("tsv ")) {
            parse_tsv_line(text.substr(4), variables);
        } else {
            // An unknown kind of line is passed over with a warning, so a file with additional
            // kinds of definitions can still be opened.
            report_warning("Ignoring trace file definition \"%s\"", text);
        }
        line.clear();
    }
    trace_file.frames_start = trace_file.position;
    // The walk needs this size to step over 'R' blocks, so a file that does not give it cannot be
    // read further.
    if (trace_register_block_size == 0)
        throw_formatted_error("No register block size recorded in trace file");
}

void tfile_open(std::string_view args, bool from_tty)
{
    target_preopen(from_tty);
    if (args.empty())
        throw_formatted_error("No trace file specified.");
    std::string path = expand_tilde(args);
    // The path is made absolute, so messages still name the right file after a change of
    // directory. If the directory cannot be found out, the path stays as typed.
    if (!path.starts_with('/')) {
        std::array<char, 4096> directory{};
        if (::getcwd(directory.data(), directory.size()))
            path = std::string(directory.data()) + "/" + path;
    }
    const int descriptor = may_open_as_file(path) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (descriptor < 0)
        raise_error_with_errno(path);

    // The new file is already open, so failing to open it leaves an earlier trace file in use. The
    // old target has to go before trace_file is overwritten, as that holds the only copy of its
    // descriptor.
    unpush_target(&tfile_ops);
    struct stat about {};
    const std::uint64_t length = ::fstat(descriptor, &about) == 0 ? static_cast<std::uint64_t>(about.st_size) : 0;
    trace_file = {
        .descriptor = descriptor, .path = path, .order = kivarch_byte_order(target_kivarch), .length = length};
    std::array<byte, 8> header{};
    try {
        read_exactly(header);
    } catch (const error_exception&) {
        // The target is not pushed yet, so the file is closed directly; once it is pushed,
        // unpush_target is used instead.
        tfile_close(false);
        throw;
    }
    if (header != file_header) {
        tfile_close(false);
        throw_formatted_error("File is not a valid trace file.");
    }

    push_target(&tfile_ops);
    trace_status& status = current_trace_status();
    // Reset before the definitions are read, because their status line is parsed into this same
    // object.
    status = trace_status{.from_file = true, .buffer_free = 0};
    // Cleared so that a size left by an earlier target or file cannot hide a missing "R" line.
    trace_register_block_size = 0;
    trace_file.current_frame = -1;

    uploaded_tracepoints tracepoints;
    uploaded_variables variables;
    try {
        read_definitions(tracepoints, variables);
    } catch (const error_exception&) {
        unpush_target(&tfile_ops);
        throw;
    }

    // Only after the definitions have been read is a process with one thread made for the file, so
    // a file refused earlier leaves none behind. tfile_close knows it by trace_file_ptid.
    inferior_appeared(current_inferior(), trace_file_ptid.pid);
    inferior_ptid = trace_file_ptid;
    add_thread_silent(inferior_ptid);

    // Also true for -1, when the file's status did not give a count.
    if (status.frames < 1)
        report_warning("No traceframes present in this file.");
    merge_target_tsvs(variables);
    merge_target_tracepoints(tracepoints);
    // Frames cached so far were worked out from what the debugger looked at before this file.
    reinit_frame_cache();
}

} // namespace

void save_trace_file(std::string_view file_name, bool target_saves)
{
    // The name is handed on as typed, since it belongs to the target's file system: no tilde is
    // expanded and no local file is made.
    if (target_saves) {
        if (current_target.to_write_trace_file(file_name) < 0)
            throw_formatted_error("Target failed to save trace data to '%s'.", file_name);
        return;
    }
    trace_status& status = current_trace_status();
    // Brings the status up to date before it is written as the "status" line.
    current_target.to_trace_run_status(status);

    // All that the target is asked for comes before the file is opened, so that a target that cannot give it (a
    // trace file, which holds no trace buffer) says so before a FIFO or a device has been sent part of a file.
    definition_text definitions;
    write_definitions(definitions, status);
    const std::vector<byte> frames = raw_trace_data();

    trace_file_writer out(file_name);
    // The order is the one that tfile_open relies on: header, definitions with their empty line,
    // frames, end mark.
    out.write(file_header);
    out.write_text(definitions.text);
    out.write(frames);
    // Four zero bytes end the frames; the first two are read as tracepoint number 0, and the
    // reader stops there.
    out.write(std::array<byte, 4>{});
    out.commit();
}

void register_trace_file_commands()
{
    add_top_command("tsave", command_class::tracepoints, tsave_command,
                    "Save the trace data to a file.\n"
                    "Use the '-r' option to direct the target to save directly to the file,\n"
                    "using its own filesystem.");
    // Stack and registers exist only while a frame is selected. Memory is offered at all times,
    // since read-only sections of the program can be read without a frame.
    tfile_ops = {
        .to_shortname = "tfile",
        .to_longname = "Local trace dump file",
        .to_doc = "Use a trace file as a target.  Specify the filename of the trace file.",
        .to_open = tfile_open,
        .to_close = tfile_close,
        .to_fetch_registers = tfile_fetch_registers,
        .to_files_info = tfile_files_info,
        .to_thread_alive = [](target_vector*, ptid) { return true; },
        .to_stratum = process_stratum,
        .to_has_all_memory = [](target_vector*) { return true; },
        .to_has_memory = [](target_vector*) { return true; },
        .to_has_stack = tfile_has_frame,
        .to_has_registers = tfile_has_frame,
        .to_cannot_attach = true,
        .to_xfer_partial = tfile_xfer_partial,
        .to_trace_run_status = tfile_trace_run_status,
        .to_tracepoint_hit_status = tfile_tracepoint_hit_status,
        .to_select_trace_frame = tfile_trace_find,
        .to_trace_variable_value = tfile_trace_variable_value,
        .to_trace_frame_contents = tfile_trace_frame_contents,
        .to_magic = target_magic,
    };
    add_target(&tfile_ops);
}

} // namespace kiv
