// Code that the program generates and announces: the descriptor and code entries in the program's memory, the
// breakpoint on the registration function, and the object files made of the announced images, by a reader plug-in
// or, as ELF files in memory, by the object-file library.
#include "symread/jit.h"

#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/io.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "symread/jit_reader.h"
#include "symtab/objfile.h"
#include "symtab/open_file.h"
#include "symtab/section_offsets.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/byte_order.h"
#include "utility/text.h"

#include <memory>
#include <set>

namespace kiv {

int jit_debug = 0;

namespace {

// What an object file has to do with the protocol.
struct jit_objfile_state {
    // In the object file that holds the protocol's symbols.
    minimal_symbol* register_code = nullptr;
    minimal_symbol* descriptor = nullptr;
    // In an object file made from a code entry.
    core_addr entry_address = 0;
    // Lets the inferior's state notice that the object file is gone.
    std::shared_ptr<objfile*> handle;
};

struct jit_inferior_state {
    std::weak_ptr<objfile*> protocol_objfile;

    objfile* get() const
    {
        const std::shared_ptr<objfile*> alive = protocol_objfile.lock();
        return alive ? *alive : nullptr;
    }
};

const data_key<objfile, jit_objfile_state> jit_objfile_data;
const data_key<inferior, jit_inferior_state> jit_inferior_data;
// Set on the architectures whose unwinders begin with the JIT unwinder.
const data_key<kivarch, bool> jit_unwinder_added;

jit_inferior_state& inferior_state()
{
    return jit_inferior_data.get_or_create(current_inferior());
}

std::size_t pointer_size(kivarch* arch)
{
    return static_cast<std::size_t>(kivarch_ptr_bit(arch) / 8);
}

core_addr extract_pointer(kivarch* arch, const byte* bytes)
{
    return static_cast<core_addr>(load_unsigned(bytes, pointer_size(arch), kivarch_byte_order(arch)));
}

std::optional<jit_descriptor> jit_read_descriptor(kivarch* arch, jit_inferior_state& state)
{
    objfile* protocol = state.get();
    const jit_objfile_state* known = protocol ? jit_objfile_data.get(protocol) : nullptr;
    if (!known || !known->descriptor)
        return std::nullopt;
    if (jit_debug)
        log_printf("jit_read_descriptor, descriptor_addr = %s\n",
                   format_target_address(arch, known->descriptor->address));

    const std::size_t pointer = pointer_size(arch);
    std::vector<byte> bytes(2 * (pointer + 4));
    if (target_read_memory(known->descriptor->address, bytes) != 0) {
        filtered_printf("Unable to read JIT descriptor from remote memory\n");
        return std::nullopt;
    }
    const byte_order order = kivarch_byte_order(arch);
    return jit_descriptor{.version = load_u32(bytes.data(), order),
                          .action_flag = load_u32(bytes.data() + 4, order),
                          .relevant_entry = extract_pointer(arch, bytes.data() + 8),
                          .first_entry = extract_pointer(arch, bytes.data() + 8 + pointer)};
}

jit_code_entry jit_fetch_code_entry(kivarch* arch, core_addr address)
{
    const std::size_t pointer = pointer_size(arch);
    const std::size_t alignment = static_cast<std::size_t>(std::max(kivarch_long_long_align_bit(arch) / 8, 1));
    const std::size_t size_offset = (3 * pointer + alignment - 1) / alignment * alignment;
    std::vector<byte> bytes(size_offset + 8);
    if (target_read_memory(address, bytes) != 0)
        throw_formatted_error("Unable to read JIT code entry from remote memory!");
    return {.next_entry = extract_pointer(arch, bytes.data()),
            .prev_entry = extract_pointer(arch, bytes.data() + pointer),
            .symfile_addr = extract_pointer(arch, bytes.data() + 2 * pointer),
            .symfile_size = load_u64(bytes.data() + size_offset, kivarch_byte_order(arch))};
}

// The image as a file, read from the program's memory as it is asked for.
class jit_memory_image final : public ruk_open_callbacks {
public:
    jit_memory_image(core_addr address, std::uint64_t size) : address_(address), size_(size) {}

    int64_t pread(std::span<byte> buffer, ruk_position offset) override
    {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_)
            return 0;
        const std::uint64_t count = std::min<std::uint64_t>(buffer.size(), size_ - offset);
        if (count == 0)
            return 0;
        if (target_read_memory(static_cast<core_addr>(address_ + offset), buffer.first(count)) != 0)
            return -1;
        return static_cast<int64_t>(count);
    }

    std::optional<ruk_file_status> stat() override { return ruk_file_status{.size = static_cast<int64_t>(size_)}; }

private:
    core_addr address_;
    std::uint64_t size_;
};

void jit_register_code_from_file(core_addr entry_address, const jit_code_entry& entry)
{
    ruk_file_ptr opened = ruk_openr_iovec("<in-memory>", text_or_empty(zelktarget),
                                          std::make_unique<jit_memory_image>(entry.symfile_addr, entry.symfile_size));
    if (!opened) {
        filtered_printf("Error opening JITed symbol file, ignoring it.\n");
        return;
    }
    ruk_file_ref file = kiv_ruk_ref(std::move(opened));
    if (!ruk_check_format(file.get(), ruk_format::object)) {
        filtered_printf("JITed symbol file is not an object file, ignoring it.\n");
        return;
    }

    const ruk_arch_info* ours = kivarch_ruk_arch_info(target_kivarch);
    const ruk_arch_info* theirs = ruk_get_arch_info(file.get());
    if (ours && theirs && !ours->compatible(ours, theirs))
        report_warning("JITed object file architecture %s is not compatible with target architecture %s.",
                       theirs->printable_name, ours->printable_name);

    section_addr_info addresses = build_section_addr_info_from_ruk(file.get());
    objfile* made = symbol_file_add(std::move(file), 0, std::move(addresses), objfile_shared);
    set_jit_entry_address(made, entry_address);
}

void jit_register_code(kivarch* arch, core_addr entry_address, const jit_code_entry& entry)
{
    inferior_state();
    auto trace = [&] {
        if (jit_debug)
            log_printf("jit_register_code, symfile_addr = %s, symfile_size = %s\n",
                       format_target_address(arch, entry.symfile_addr), unsigned_decimal_string(entry.symfile_size));
    };
    trace();
    if (jit_read_with_reader(entry, entry_address))
        return;
    trace();
    jit_register_code_from_file(entry_address, entry);
}

// Answers whether the program uses the protocol.
bool jit_breakpoint_re_set_internal(kivarch* arch, jit_inferior_state& state)
{
    const minsym_and_objfile registration = lookup_minimal_symbol_and_objfile("__jit_debug_register_code");
    if (!registration.minsym || registration.minsym->address == 0)
        return false;
    minimal_symbol* descriptor = lookup_minimal_symbol("__jit_debug_descriptor", {}, registration.objfile);
    if (!descriptor || descriptor->address == 0)
        return false;

    jit_objfile_state& known = jit_objfile_data.get_or_create(registration.objfile);
    known.register_code = registration.minsym;
    known.descriptor = descriptor;
    if (!known.handle)
        known.handle = std::make_shared<objfile*>(registration.objfile);
    state.protocol_objfile = known.handle;

    jit_inferior_init(arch);
    if (jit_debug)
        log_printf("jit_breakpoint_re_set_internal, breakpoint_addr = %s\n",
                   format_target_address(arch, registration.minsym->address));
    delete_jit_event_breakpoints();
    make_jit_event_breakpoint(arch, registration.minsym->address);
    return true;
}

// The code that the program made before it was being watched.
void register_listed_entries(kivarch* arch, core_addr first_entry)
{
    std::set<core_addr> visited;
    for (core_addr address = first_entry; address != 0 && visited.insert(address).second;) {
        check_quit();
        const jit_code_entry entry = jit_fetch_code_entry(arch, address);
        if (!jit_objfile_of_entry(address))
            jit_register_code(arch, address, entry);
        address = entry.next_entry;
    }
}

// No breakpoint may go on stopping in code that the program took back.
void release_jit_objfile(objfile* file)
{
    disable_breakpoints_in_released_code(file);
    free_objfile(file);
}

void jit_forget_inferior_objfiles(inferior*)
{
    std::vector<objfile*> made;
    for (objfile* file : current_objfiles())
        if (const jit_objfile_state* known = jit_objfile_data.get(file); known && known->entry_address != 0)
            made.push_back(file);
    for (objfile* file : made)
        release_jit_objfile(file);
}

} // namespace

void set_jit_entry_address(objfile* file, core_addr entry_address)
{
    jit_objfile_data.get_or_create(file).entry_address = entry_address;
}

objfile* jit_objfile_of_entry(core_addr entry_address)
{
    for (objfile* file : current_objfiles())
        if (const jit_objfile_state* known = jit_objfile_data.get(file); known && known->entry_address == entry_address)
            return file;
    return nullptr;
}

void jit_inferior_init(kivarch* arch)
{
    if (jit_debug)
        log_printf("jit_inferior_init\n");
    if (!jit_unwinder_added.get(arch)) {
        frame_unwind_prepend_jit_unwinder(arch);
        jit_unwinder_added.emplace(arch, true);
    }

    jit_inferior_state& state = inferior_state();
    if (!state.get() && !jit_breakpoint_re_set_internal(arch, state))
        return;
    const std::optional<jit_descriptor> descriptor = jit_read_descriptor(arch, state);
    if (!descriptor)
        return;
    if (descriptor->version != 1) {
        filtered_printf("Unsupported JIT protocol version %ld in descriptor (expected 1)\n",
                        static_cast<long>(descriptor->version));
        return;
    }
    register_listed_entries(arch, descriptor->first_entry);
}

void jit_after_exec()
{
    jit_inferior_init(target_kivarch);
}

void jit_breakpoint_re_set()
{
    jit_inferior_state& state = inferior_state();
    if (!state.get())
        jit_breakpoint_re_set_internal(target_kivarch, state);
}

void jit_event_handler(kivarch* arch)
{
    const std::optional<jit_descriptor> descriptor = jit_read_descriptor(arch, inferior_state());
    if (!descriptor)
        return;
    switch (descriptor->action_flag) {
    case 0: break;
    case 1:
        jit_register_code(arch, descriptor->relevant_entry, jit_fetch_code_entry(arch, descriptor->relevant_entry));
        break;
    case 2:
        if (objfile* made = jit_objfile_of_entry(descriptor->relevant_entry))
            release_jit_objfile(made);
        else
            filtered_printf("Unable to find JITed code entry at address: %s\n",
                            format_target_address(arch, descriptor->relevant_entry));
        break;
    default: throw_formatted_error("Unknown action_flag value in JIT descriptor!");
    }
}

void _initialize_jit()
{
    add_setshow_zinteger_cmd(jit_debug, {.name = "jit",
                                         .category = command_class::internals,
                                         .lists = debug_settings,
                                         .set_doc = "Set JIT debugging.",
                                         .show_doc = "Show JIT debugging.",
                                         .help_doc = "When non-zero, JIT debugging is enabled.",
                                         .show_format = "JIT debugging is %s.\n"});
    observer_attach_inferior_exit(jit_forget_inferior_objfiles);
    register_jit_reader_commands();
}

} // namespace kiv
