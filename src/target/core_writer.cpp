// "generate-core-file": the state of the stopped program written as an ELF core file, one note section with its
// registers and one loadable section for each region of its memory.
#include "target/core_writer.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "ruk/architecture.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/elf.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/shared_library.h"
#include "target/exec.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/format.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"

#include <algorithm>

namespace kiv {

namespace {

// Writes the core file in two passes: first every section is created with its address, size and
// flags, and only then are the contents copied from the target. The regions arrive through a
// callback, gcore_create_section, which is driven by the architecture's own walker or else by the
// target's; gcore_enumerate_regions is such a walker, built on object files, stack and heap. The
// calls have to come in the order create_gcore_file, write_gcore_file, close_gcore_file. A failure
// on the way throws, while memory that cannot be read only costs a warning.
constexpr std::size_t copy_chunk = 1048576;

// Compares the beginning only, so that "note0" counts as a "note" section.
bool section_named(const ruk_section* section, std::string_view prefix)
{
    return std::string_view(section->name).starts_with(prefix);
}

// Whether some section of an object file covers the same memory, so that the file can supply its contents.
bool covered_by_a_file(core_addr start, ulongest size)
{
    const core_addr region_end = static_cast<core_addr>(start + size);
    for (objfile* file : current_objfiles()) {
        // An object file that was itself read from the program's memory is no file on disk that
        // could supply the contents later.
        if (!file->oruk || (file->oruk->flags & FILE_IN_MEMORY))
            continue;
        for (const ruk_section* section : file->oruk->sections) {
            // Shifting a 32-bit value by 32 or more is undefined, hence the test of the power.
            const core_addr align =
                section->alignment_power < 32 ? static_cast<core_addr>(1u << section->alignment_power) : 0;
            const core_addr address = static_cast<core_addr>(section->vma + file->section_offset(section->index));
            // The section is widened to its alignment at both ends. With address 0x1234, size
            // 0x100 and alignment 16, it reaches from 0x1230 up to, but not including, 0x1340.
            const core_addr first = address & (0 - align);
            const core_addr end = (address + section->size + align - 1) & (0 - align);
            // One range has to contain the other, whichever way round; a mere overlap does not
            // count.
            if ((start >= first && region_end <= end) || (first >= start && end <= region_end))
                return true;
        }
    }
    return false;
}

// The top of the heap, as the program's own "sbrk (0)" tells it.
std::optional<core_addr> call_target_sbrk()
{
    const char* name = nullptr;
    for (const char* candidate : {"sbrk", "_sbrk"})
        if (lookup_minimal_symbol(candidate)) {
            name = candidate;
            break;
        }
    if (!name)
        return std::nullopt;
    // Calling into the program can fail in many ways, and the heap is an optional part: any error
    // here means "unknown", and the core file is written without that region.
    try {
        const inferior_function function = find_function_in_inferior(name);
        // The architecture comes from the file that defines the function, so that the argument
        // gets the right "int"; without such a file the target's architecture has to do.
        kivarch* arch = function.file ? function.file->arch : target_kivarch;
        value* zero = value_from_longest(arch_builtin_types(arch).builtin_int, 0);
        // This runs code in the stopped program. An argument of 0 asks for the current end of the
        // heap without moving it.
        value* result = call_function_by_hand(function.function, std::span(&zero, 1));
        if (!result)
            return std::nullopt;
        const core_addr top = static_cast<core_addr>(value_as_long(result));
        // sbrk reports failure as -1, which reads as 0xffffffff in a 32-bit address.
        if (top == 0 || top == 0xffffffff)
            return std::nullopt;
        return top;
    } catch (const error_exception&) {
        return std::nullopt;
    }
}

void report_stack_region(memory_region_report report)
{
    // Without a stack, registers or frames there is nothing to report, and this is not an error.
    if (!target_has_stack() || !target_has_registers() || !has_stack_frames())
        return;
    frame_record* frame = get_current_frame();
    kivarch* arch = get_frame_arch(frame);
    core_addr top = get_frame_base(frame);
    const core_addr sp = get_frame_sp(frame);
    // Takes whichever lies further in, so that the innermost frame is saved whole. On a stack that
    // grows down, a base of 0x7ff0 and a stack pointer of 0x7f80 give 0x7f80.
    if (kivarch_inner_than(arch, sp, top))
        top = sp;
    frame_record* outermost = frame;
    while (frame_record* caller = get_prev_frame(outermost))
        outermost = caller;
    // The outermost frame keeps its return address in its caller's frame, in the words that a frame holds at its
    // stack pointer before any argument: without them the file could not say where that frame returns to.
    const core_addr linkage = kivarch_frame_args_skip(arch);
    const core_addr base = get_frame_base(outermost);
    // The comparison of 0 with 1 asks for the direction of growth: if 0 is the inner one, the
    // stack grows down and the caller's words lie above the base. A base of 0x8000 and a linkage
    // of 8 give 0x8008.
    core_addr bottom = kivarch_inner_than(arch, 0, 1) ? base + linkage : base - linkage;
    // On a stack that grows down, the innermost end is the lower address. After the swap, 0x7f80
    // to 0x8008 is reported with size 0x88; without it the unsigned size would wrap.
    if (bottom > top)
        std::swap(bottom, top);
    report({.address = bottom, .size = top - bottom, .readable = true, .writable = true});
}

void report_heap_region(memory_region_report report)
{
    ruk_file* executable = current_program_space->exec_file;
    if (!target_has_execution_current_thread() || !executable)
        return;
    core_addr top_of_data = 0;
    // Finds the highest end of the initialised and zeroed data, where the heap is taken to begin.
    // ".bss" is recognised by name, as it need not carry the DATA flag.
    for (const ruk_section* section : executable->sections)
        if ((section->flags & ruk_section::DATA) || std::string_view(section->name) == ".bss")
            top_of_data = std::max<core_addr>(top_of_data, section->vma + section->size);
    const std::optional<core_addr> top_of_heap = call_target_sbrk();
    // A heap that has not grown past the data adds no region. With data up to 0x5000 and a heap
    // end of 0x7000, the region starts at 0x5000 and has size 0x2000.
    if (top_of_heap && *top_of_heap > top_of_data)
        report({.address = top_of_data, .size = *top_of_heap - top_of_data, .readable = true, .writable = true});
}

// A store that fails means that the file can never be whole: the writing ends there, with one report, and the
// name keeps what it held.
[[noreturn]] void corefile_write_failed(const std::string& name)
{
    check_quit(); // a write that the user interrupted ends as any interrupted command does
    throw_formatted_error("Failed to write corefile contents to '%s' (%s).", name, ruk_error_message());
}

// A large program takes a while to copy: an interrupt, or a signal that ends the session, stops the copy between two
// chunks, and the name keeps what it held.
void copy_section_contents(ruk_file* output, ruk_section* section)
{
    // No larger than needed: a small section gets a buffer of its own size, and an empty one skips
    // the loop altogether.
    std::vector<byte> buffer(std::min<std::size_t>(section->size, copy_chunk));
    for (std::size_t done = 0; done < section->size;) {
        check_quit();
        // The last chunk may be shorter: a section of 2500000 bytes goes out as two chunks of
        // 1048576 and one of 402848.
        const std::size_t length = std::min<std::size_t>(buffer.size(), section->size - done);
        const std::span<byte> chunk(buffer.data(), length);
        // Unreadable memory ends this section only. The chunks already stored stay, and the caller
        // goes on with the next section.
        if (target_read_memory(static_cast<core_addr>(section->vma + done), chunk) != 0) {
            report_warning("Memory read failed for corefile section, %s bytes at %s.", std::to_string(length),
                           address_hex_string(section->vma));
            return;
        }
        if (!ruk_set_section_contents(output, section, chunk, done))
            corefile_write_failed(output->filename);
        done += length;
    }
}

std::vector<byte> corefile_notes(ruk_file* output)
{
    // The architecture's own maker has precedence over the target's. An empty result, also given
    // when neither exists, is what write_gcore_file takes as "not supported".
    if (kivarch_make_corefile_notes_p(target_kivarch))
        return kivarch_make_corefile_notes(target_kivarch, output);
    return current_target.to_make_corefile_notes ? current_target.to_make_corefile_notes(output)
                                                 : std::vector<byte>{};
}

void record_segments(ruk_file* output)
{
    for (ruk_section* section : output->sections) {
        // The name alone decides the type, so the names given where the sections are created must
        // go on beginning with "load" or "note".
        uint32_t type = PT_NULL;
        if (section_named(section, "load"))
            type = PT_LOAD;
        else if (section_named(section, "note"))
            type = PT_NOTE;
        // Every segment is marked readable. A read-only code section gets PF_R and PF_X, a
        // writable data section PF_R and PF_W.
        uint32_t flags = PF_R;
        if (!(section->flags & ruk_section::READONLY))
            flags |= PF_W;
        if (section->flags & ruk_section::CODE)
            flags |= PF_X;
        ruk_record_phdr(output, {.p_type = type, .p_flags = flags, .sections = {section}});
    }
}

} // namespace

// Called once for each region. A result of 0 lets the walk go on, and anything else stops it.
int gcore_create_section(const program_memory_region& region, ruk_file* output)
{
    // Memory without any access cannot be read, so it gets no section; it still counts as success,
    // or the walk would end here.
    if (!region.readable && !region.writable && !region.executable) {
        if (info_verbose)
            filtered_printf("Ignore segment, %s bytes at %s\n", std::to_string(region.size),
                            address_hex_string(region.address));
        return 0;
    }
    uint32_t flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
    // Read-only memory that a file covers keeps its section, with address and size, but loses LOAD
    // and HAS_CONTENTS, so write_gcore_file copies nothing for it. Where library_keep_in_core says
    // so, the region is treated like writable memory and its contents are saved.
    if (!region.writable && !library_keep_in_core(region.address, static_cast<core_addr>(region.size))) {
        flags |= ruk_section::READONLY;
        if (covered_by_a_file(region.address, region.size))
            flags &= ~(ruk_section::LOAD | ruk_section::HAS_CONTENTS);
    }
    flags |= region.executable ? ruk_section::CODE : ruk_section::DATA;
    // All regions share the name "load", so the call has to allow several sections of one name.
    ruk_section* section = ruk_make_section_anyway_with_flags(output, "load", flags);
    if (!section) {
        report_warning("Couldn't make gcore segment: %s", ruk_error_message());
        return 1;
    }
    if (info_verbose)
        filtered_printf("Save segment, %s bytes at %s\n", std::to_string(region.size),
                        address_hex_string(region.address));
    // Size and address are all that copy_section_contents later goes by when it reads the memory.
    section->size = static_cast<uint32_t>(region.size);
    section->vma = region.address;
    section->lma = 0;
    section->user_set_vma = true;
    return 0;
}

int gcore_enumerate_regions(memory_region_report report)
{
    for (objfile* file : current_objfiles()) {
        if (!file->oruk)
            continue;
        for (const ruk_section* section : file->oruk->sections) {
            // A section with neither flag, such as debugging information, takes up no memory in
            // the program.
            if (!(section->flags & (ruk_section::ALLOC | ruk_section::LOAD)))
                continue;
            const program_memory_region region = {
                .address = static_cast<core_addr>(section->vma + file->section_offset(section->index)),
                .size = section->size,
                .readable = true,
                .writable = !(section->flags & ruk_section::READONLY),
                .executable = (section->flags & ruk_section::CODE) != 0,
            };
            // Passes the callback's refusal on unchanged, and the stack and heap are then not
            // visited.
            if (const int result = report(region))
                return result;
        }
    }
    // Either of these may find nothing to report, and the enumeration still succeeds.
    report_stack_region(report);
    report_heap_region(report);
    return 0;
}

ruk_file_ptr create_gcore_file(const std::string& name)
{
    // The architecture's choice of format goes before that of the executable.
    const char* format = kivarch_gcore_ruk_target_p(target_kivarch) ? kivarch_gcore_ruk_target(target_kivarch)
                                                                       : nullptr;
    ruk_file* executable = current_program_space->exec_file;
    if (!format && executable)
        format = executable->target->name;
    ruk_file_ptr output = ruk_openw(name, format ? format : "");
    if (!output)
        throw_formatted_error("Failed to open '%s' for output (%s).", name, ruk_error_message());
    ruk_set_format(output.get(), ruk_format::core);
    ruk_architecture arch;
    // The same precedence as for the format, but here there is no default: with neither source the
    // function throws, and the output goes with its owning pointer.
    if (const ruk_arch_info* info = kivarch_ruk_arch_info(target_kivarch))
        arch = info->arch;
    else if (executable)
        arch = ruk_get_arch(executable);
    else
        throw_formatted_error("Can't find ruk architecture for corefile (need execfile).");
    output->target->set_arch_mach(output.get(), arch, 0);
    return output;
}

void write_gcore_file(ruk_file* output)
{
    // Made before any section, since the note section needs their size and a target that cannot
    // make them should fail early.
    const std::vector<byte> notes = corefile_notes(output);
    if (notes.empty())
        throw_formatted_error("Target does not support core file generation.");

    // Without the LOAD flag the copying loop below passes it over; its contents come from the
    // notes vector, not from memory.
    ruk_section* note = ruk_make_section_anyway_with_flags(
        output, "note0", ruk_section::HAS_CONTENTS | ruk_section::READONLY | ruk_section::ALLOC);
    if (!note)
        throw_formatted_error("Failed to create 'note' section for corefile: %s", ruk_error_message());
    note->vma = 0;
    note->lma = 0;
    note->alignment_power = 0;
    note->user_set_vma = true;
    note->size = static_cast<uint32_t>(notes.size());

    const auto create = [&](const program_memory_region& region) { return gcore_create_section(region, output); };
    // Starts out as a failure, so that the target is asked when the architecture has no walker. It
    // is also asked when that walker reports failure.
    int result = 1;
    if (kivarch_find_memory_regions_p(target_kivarch))
        result = kivarch_find_memory_regions(target_kivarch, [&](core_addr address, ulongest size, bool readable,
                                                                 bool writable, bool executable) {
            return create({address, size, readable, writable, executable});
        });
    if (result != 0 && (!current_target.to_find_memory_regions || current_target.to_find_memory_regions(create) != 0))
        throw_formatted_error("gcore: failed to get corefile memory sections from target.");

    // Needs the complete list of sections, as it makes one header for each, so it has to follow
    // the walk.
    record_segments(output);
    for (ruk_section* section : output->sections)
        if ((section->flags & ruk_section::LOAD) && section_named(section, "load"))
            copy_section_contents(output, section);
    if (!ruk_set_section_contents(output, note, notes, 0))
        corefile_write_failed(output->filename);
}

void close_gcore_file(ruk_file_ptr output)
{
    // The name is copied first, because the file object is gone after the move and the error
    // message still needs it.
    const std::string name = output->filename;
    // Closing can fail as well, and counts as a failed write.
    if (!ruk_close(std::move(output)))
        corefile_write_failed(name);
}

namespace {

void generate_core_file_command(std::string_view args, bool)
{
    if (!target_has_execution_current_thread())
        noprocess();
    // For process 1234 the default name is "core.1234".
    const std::string name = !args.empty() ? std::string(args) : string_printf("core.%d", inferior_ptid.pid);
    if (info_verbose)
        filtered_printf("Opening corefile '%s' for output.\n", name);
    // Dropped on a failure, the file never takes its name.
    ruk_file_ptr output = create_gcore_file(name);
    write_gcore_file(output.get());
    close_gcore_file(std::move(output));
    // Printed only after closing has succeeded, as each earlier failure throws.
    filtered_printf("Saved corefile %s\n", name);
}

} // namespace

void _initialize_gcore()
{
    cmd_list_element* command = add_top_command(
        "generate-core-file", command_class::files, generate_core_file_command,
        "Save a core file with the current state of the debugged process.\n"
        "Argument is optional filename.  Default filename is 'core.<process_id>'.");
    set_cmd_completer(command, filename_completer);
    add_top_alias("gcore", "generate-core-file", command_class::files, true);
    // Nothing here calls the walker directly: it is handed over as a callback, to be run when the
    // memory regions are asked for.
    set_exec_find_memory_regions(gcore_enumerate_regions);
}

} // namespace kiv
