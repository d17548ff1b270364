// The loaded JIT reader: the callbacks through which it builds symbol tables from an image, and the unwinder that asks
// it about the frames of generated code. Nothing is thrown through the reader's frames: a callback keeps what went
// wrong, and it is raised again once the reader has returned.
#include "symread/jit_reader.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "cli/command.h"
#include "common/dynamic_loading.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "frame/unwinder.h"
#include "symread/jit.h"
#include "symtab/block.h"
#include "symtab/objfile.h"
#include "symtab/symtab.h"
#include "target/memory.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

#include <algorithm>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

// The records of one read, which the reader holds as opaque pointers.
struct jit_block {
    // Null when the reader named no parent. It points at another record of the same read and does
    // not own it.
    jit_block* parent = nullptr;
    block* real_block = nullptr; // once the symbol table is built
    core_addr begin = 0;
    core_addr end = 0;
    std::optional<std::string> name;
};

struct jit_symtab {
    std::list<std::unique_ptr<jit_block>> blocks; // by descending start, and by ascending end for equal starts
    // Grows in step with the list, so it equals the number of blocks; the builder sizes the
    // blockvector from it.
    std::size_t block_count = 0;
    std::optional<std::vector<linetable_entry>> lines;
    std::string file_name;
};

// The records at each level sit behind unique_ptr because the reader keeps raw pointers to them:
// the vectors may grow while it still holds a pointer to an earlier object or table.
struct jit_object {
    std::vector<std::unique_ptr<jit_symtab>> symtabs; // the newest last
};

namespace {

// Nothing here is released by a destructor. uninstall_jit_reader runs the reader's destroy
// function and then closes the handle.
struct loaded_jit_reader {
    jit_reader_funcs* functions = nullptr;
    void* handle = nullptr; // null for a reader that was not loaded from a file
};

std::optional<loaded_jit_reader> loaded_reader;
// Set by register_jit_reader_commands before the load command that uses it is added.
std::string jit_reader_dir;

core_addr target_address(jit_reader_address address)
{
    return static_cast<core_addr>(address);
}

// Serves the symbol callbacks and the unwind callbacks alike. It gets no self pointer, so it
// cannot keep an exception for later as the other callbacks do: a memory error becomes a failure
// status, and the reader decides whether to go on.
int jit_target_read(jit_reader_address address, void* buffer, int length)
{
    // A negative length would become a huge span size in the cast below.
    if (length < 0)
        return JIT_READER_FAILURE;
    try {
        std::span<byte> bytes(static_cast<byte*>(buffer), static_cast<std::size_t>(length));
        return target_read_memory(target_address(address), bytes) == 0 ? JIT_READER_SUCCESS : JIT_READER_FAILURE;
    } catch (const exception&) {
        return JIT_READER_FAILURE;
    }
}

// ---- Symbol tables

struct read_session {
    core_addr entry_address = 0;
    // Objects that the reader has opened and not yet closed. Those still here when the session
    // ends are freed without giving an object file.
    std::vector<std::unique_ptr<jit_object>> open_objects;
    // The first exception of this read. While it is set, guarded() refuses further work, and
    // jit_read_with_reader raises it again after the reader has returned.
    std::exception_ptr failure;
};

// Valid during a read, when jit_read_with_reader has pointed priv_data at its local session.
read_session& session_of(jit_symbol_callbacks* self)
{
    return *static_cast<read_session*>(self->priv_data);
}

// Runs a callback's work, keeping an exception for when the reader has returned.
template <typename Result, typename Work>
Result guarded(read_session& session, Result fallback, Work&& work)
{
    // After one failure later callbacks do nothing, so a reader that ignores a null result does
    // not go on building from half-made records.
    if (session.failure)
        return fallback;
    try {
        return work();
    } catch (...) {
        session.failure = std::current_exception();
        return fallback;
    }
}

jit_object* jit_object_open_impl(jit_symbol_callbacks* self)
{
    // The pointer given to the reader stays good until object_close for it, or until the session
    // ends.
    read_session& session = session_of(self);
    return guarded(session, static_cast<jit_object*>(nullptr),
                   [&] { return session.open_objects.emplace_back(std::make_unique<jit_object>()).get(); });
}

jit_symtab* jit_symtab_open_impl(jit_symbol_callbacks* self, jit_object* object, const char* file_name)
{
    read_session& session = session_of(self);
    return guarded(session, static_cast<jit_symtab*>(nullptr), [&]() -> jit_symtab* {
        // A reader may pass on the null that a failed open gave it, so null leads to null again.
        if (!object)
            return nullptr;
        auto& made = object->symtabs.emplace_back(std::make_unique<jit_symtab>());
        // A std::string cannot be assigned from a null pointer, hence the empty name.
        made->file_name = file_name ? file_name : "";
        return made.get();
    });
}

// The order is the reverse of the blockvector's.
bool comes_before(const jit_block& added, const jit_block& present)
{
    // Higher starts come first, and for equal starts the shorter block. Opening 100-200, 100-150
    // and 120-140 gives the list 120-140, 100-150, 100-200; the builder fills its array from the
    // back, so there 100-200 comes first and an enclosing block precedes the ones inside it.
    return present.begin < added.begin || (present.begin == added.begin && present.end > added.end);
}

jit_block* jit_block_open_impl(jit_symbol_callbacks* self, jit_symtab* table, jit_block* parent,
                               jit_reader_address begin, jit_reader_address end, const char* name)
{
    read_session& session = session_of(self);
    return guarded(session, static_cast<jit_block*>(nullptr), [&]() -> jit_block* {
        if (!table)
            return nullptr;
        auto added = std::make_unique<jit_block>();
        added->parent = parent;
        added->begin = target_address(begin);
        added->end = target_address(end);
        if (name)
            added->name = name;
        // Inserting in front of the first block that the new one must precede keeps the list
        // sorted after each call, whatever order the reader uses. The search is linear in the
        // number of blocks already there.
        auto place =
            std::ranges::find_if(table->blocks, [&](const auto& present) { return comes_before(*added, *present); });
        jit_block* result = table->blocks.insert(place, std::move(added))->get();
        ++table->block_count;
        return result;
    });
}

// Closing a table does no work, since the tables of an object are built together when the object
// is closed.
void jit_symtab_close_impl(jit_symbol_callbacks*, jit_symtab*) {}

void jit_line_mapping_add_impl(jit_symbol_callbacks* self, jit_symtab* table, int count, jit_line_mapping* mappings)
{
    read_session& session = session_of(self);
    guarded(session, 0, [&] {
        if (!table || count < 1 || !mappings)
            return 0;
        // This starts a fresh vector, so a second call for the same table replaces the lines of
        // the first instead of adding to them.
        std::vector<linetable_entry>& lines = table->lines.emplace();
        for (const jit_line_mapping& mapping : std::span(mappings, static_cast<std::size_t>(count)))
            lines.push_back({.line = mapping.line, .pc = target_address(mapping.pc)});
        return 0;
    });
}

// Turns the records of one table into a symtab with its blockvector. What it makes comes from the
// object file's obstack and so outlives the records, which are freed at the end of the close
// callback.
class jit_symtab_builder {
public:
    explicit jit_symtab_builder(objfile* file) : file_(file), pool_(file->objfile_obstack) {}

    void build(jit_symtab& source)
    {
        symtab* table = allocate_symtab(source.file_name, file_);
        if (source.lines)
            table->linetable = pool_.copy_array(*source.lines);

        // Two slots more than the reader's blocks, for the global and the static block that are
        // made further down.
        std::span<block*> blocks = pool_.make_array<block*>(source.block_count + 2);
        blockvector* vector = pool_.make<blockvector>();
        vector->blocks = blocks;
        table->blockvector = vector;

        // The reader says nothing about types, so the functions of a table share one type, a
        // function returning void.
        type* function_type = lookup_function_type(arch_builtin_types(file_->arch).builtin_void);
        // These widen to cover the reader's blocks; with no blocks both stay 0 and the outer
        // blocks are empty.
        core_addr low = 0, high = 0;
        bool first = true;
        // The list runs from the highest start to the lowest, so the array is filled from its end.
        // With three blocks there are five slots: the first record goes to slot 4, the next to 3
        // and the last to 2, which leaves the lowest two for the outer blocks.
        std::size_t index = blocks.size();
        for (const std::unique_ptr<jit_block>& each : source.blocks) {
            block* made = allocate_block(pool_);
            made->dict = dict_create_linear(pool_, {});
            made->start = each->begin;
            made->end = each->end;
            // A block without a name still gets a function symbol, with an empty name.
            made->function = function_symbol(table, function_type, each->name.value_or(""), made);
            // Remembered for the second pass below. A parent with a lower start comes later in the
            // list than its child, so its block does not exist yet when the child is made.
            each->real_block = made;
            blocks[--index] = made;
            low = first ? each->begin : std::min(low, each->begin);
            high = first ? each->end : std::max(high, each->end);
            first = false;
        }

        block* global = allocate_global_block(pool_);
        block* file_static = allocate_block(pool_);
        // The reader describes neither outer block, so both get empty dictionaries and the full
        // range from the lowest start to the highest end.
        for (block* outer : {global, file_static}) {
            outer->dict = dict_create_linear(pool_, {});
            outer->start = low;
            outer->end = high;
        }
        file_static->superblock = global;
        blocks[GLOBAL_BLOCK] = global;
        blocks[STATIC_BLOCK] = file_static;

        for (const std::unique_ptr<jit_block>& each : source.blocks)
            if (each->parent && each->parent->real_block)
                each->real_block->superblock = each->parent->real_block;
        make_symtab_primary(table);
    }

private:
    symbol* function_symbol(symtab* table, type* function_type, std::string_view name, block* body)
    {
        symbol* function = pool_.make<symbol>();
        function->domain = VAR_DOMAIN;
        function->aclass = LOC_BLOCK;
        function->symtab = table;
        function->type = function_type;
        function->function_block = body;
        symbol_set_language(function, table->language);
        symbol_set_names(function, name, true, file_);
        return function;
    }

    objfile* file_;
    obstack& pool_;
};

void jit_object_close_impl(jit_symbol_callbacks* self, jit_object* object)
{
    read_session& session = session_of(self);
    guarded(session, 0, [&] {
        // The pointer is looked up among the open objects before it is used; an object unknown to
        // this session, or one closed already, is ignored.
        auto owned = std::ranges::find_if(session.open_objects, [&](const auto& open) { return open.get() == object; });
        if (owned == session.open_objects.end())
            return 0;
        // Ownership moves to a local, so the object's tables and blocks are freed when this
        // callback ends and the reader's pointers to them are no longer valid. The vector slot
        // must be emptied before it is erased.
        const std::unique_ptr<jit_object> closing = std::move(*owned);
        session.open_objects.erase(owned);

        objfile* file = allocate_objfile(nullptr, 0);
        file->arch = target_kivarch;
        file->name = "<< JIT compiled code >>";
        jit_symtab_builder builder(file);
        // The newest table is built first.
        for (auto table = closing->symtabs.rbegin(); table != closing->symtabs.rend(); ++table)
            builder.build(**table);
        // Ties the file to its code entry, by which jit_objfile_of_entry finds it.
        set_jit_entry_address(file, session.entry_address);
        return 0;
    });
}

// ---- The unwinder

// The registers of the caller, as the reader gave them.
struct jit_frame_cache {
    // One empty slot for each register the architecture numbers. A count of 0 makes a cache that
    // can serve reads of the frame but holds no results.
    jit_frame_cache(frame_record* of, int register_count) : frame(of), registers(register_count, nullptr) {}
    jit_frame_cache(const jit_frame_cache&) = delete;
    jit_frame_cache& operator=(const jit_frame_cache&) = delete;
    ~jit_frame_cache()
    {
        // The values may come from the reader or from new_reg_value, so each is released by its
        // own free function.
        for (jit_reg_value* value : registers)
            if (value && value->free)
                value->free(value);
    }

    frame_record* frame;
    std::vector<jit_reg_value*> registers;
    std::exception_ptr failure;
};

// Joins the record and its bytes in one object. The free function must cast back to this type,
// because deleting through the plain record would not release the vector.
struct owned_reg_value : jit_reg_value {
    std::vector<byte> storage;
};

// Starts out as undefined, so a caller that fails to fill it in leaves a valid "not known" value.
jit_reg_value* new_reg_value(std::size_t size)
{
    auto* made = new owned_reg_value();
    made->storage.resize(size);
    made->size = static_cast<int>(size);
    made->defined = 0;
    made->value = made->storage.data();
    made->free = [](jit_reg_value* doomed) { delete static_cast<owned_reg_value*>(doomed); };
    return made;
}

jit_frame_cache& frame_cache_of(jit_unwind_callbacks* self)
{
    return *static_cast<jit_frame_cache*>(self->priv_data);
}

// The debugger's number, or -1 for one that the architecture does not know.
int register_of(kivarch* arch, int dwarf_regnum)
{
    const int regnum = kivarch_dwarf2_reg_to_regnum(arch, dwarf_regnum);
    return regnum >= 0 && regnum < kivarch_num_cooked_regs(arch) ? regnum : -1;
}

// A register that the architecture does not know is given as one whose value is unknown.
jit_reg_value* jit_unwind_reg_get_impl(jit_unwind_callbacks* self, int dwarf_regnum)
{
    jit_frame_cache& cache = frame_cache_of(self);
    kivarch* arch = get_frame_arch(cache.frame);
    const int regnum = register_of(arch, dwarf_regnum);
    jit_reg_value* value = new_reg_value(regnum < 0 ? 0 : static_cast<std::size_t>(register_size(arch, regnum)));
    if (regnum >= 0) {
        try {
            // If the read throws, `defined` stays 0 and the reader still gets a record it can look
            // at. The first exception is kept in the cache and raised by the sniffer or this_id
            // after the reader returns.
            value->defined = frame_register_read(cache.frame, regnum, {value->value, std::size_t(value->size)});
        } catch (...) {
            if (!cache.failure)
                cache.failure = std::current_exception();
        }
    }
    return value;
}

// Takes over the value: it goes into the slot for the caller's register, or is released at once
// when the architecture does not know the number.
void jit_unwind_reg_set_impl(jit_unwind_callbacks* self, int dwarf_regnum, jit_reg_value* value)
{
    jit_frame_cache& cache = frame_cache_of(self);
    const int regnum = register_of(get_frame_arch(cache.frame), dwarf_regnum);
    if (regnum < 0) {
        if (jit_debug)
            log_printf("Could not recognize DWARF regnum %d", dwarf_regnum);
        if (value && value->free)
            value->free(value);
        return;
    }
    KIV_ASSERT(!cache.registers.empty());
    // Setting a register twice keeps the later value and frees the earlier one; a null value
    // empties the slot.
    if (jit_reg_value* old = std::exchange(cache.registers[static_cast<std::size_t>(regnum)], value); old && old->free)
        old->free(old);
}

class jit_frame_unwinder final : public frame_unwinder {
public:
    constexpr jit_frame_unwinder() : frame_unwinder(NORMAL_FRAME) {}

    // Claims the frame if the reader can unwind it. The reader reads this frame's registers
    // through reg_get and leaves the caller's in the slot's cache through reg_set, where
    // prev_register finds them.
    bool sniffer(frame_record* frame, frame_cache_slot& slot) const override
    {
        if (!loaded_reader)
            return false;
        KIV_ASSERT(slot.empty());
        jit_frame_cache& cache = slot.emplace<jit_frame_cache>(frame, kivarch_num_cooked_regs(get_frame_arch(frame)));
        jit_unwind_callbacks callbacks{.reg_get = jit_unwind_reg_get_impl,
                                       .reg_set = jit_unwind_reg_set_impl,
                                       .target_read = jit_target_read,
                                       .priv_data = &cache};
        const int status = loaded_reader->functions->unwind(loaded_reader->functions, &callbacks);
        // Checked ahead of the status, because a reader that was handed an undefined register may
        // still report success.
        if (cache.failure)
            std::rethrow_exception(cache.failure);
        if (status == JIT_READER_SUCCESS) {
            if (jit_debug)
                log_printf("Successfully unwound frame using JIT reader.\n");
            return true;
        }
        if (jit_debug)
            log_printf("Could not unwind frame using JIT reader.\n");
        // Destroys the cache, which frees the values the reader had set before it gave up, and
        // leaves the slot empty as the assertion above requires.
        slot.clear();
        return false;
    }

    // Asks the reader again instead of using the sniffer's cache. The temporary cache has no
    // register slots and reg_set is null, so the reader can look at the frame here but set
    // nothing. The reader must still be loaded.
    frame_id this_id(frame_record* frame, frame_cache_slot&) const override
    {
        KIV_ASSERT(loaded_reader.has_value());
        jit_frame_cache asking(frame, 0);
        jit_unwind_callbacks callbacks{.reg_get = jit_unwind_reg_get_impl,
                                       .reg_set = nullptr,
                                       .target_read = jit_target_read,
                                       .priv_data = &asking};
        const jit_frame_id id = loaded_reader->functions->get_frame_id(loaded_reader->functions, &callbacks);
        if (asking.failure)
            std::rethrow_exception(asking.failure);
        return frame_id_build(target_address(id.stack_address), target_address(id.code_address));
    }

    value* prev_register(frame_record* frame, frame_cache_slot& slot, int regnum) const override
    {
        const jit_frame_cache* cache = slot.get<jit_frame_cache>();
        // The cast turns a negative number into a huge one, so this one comparison rejects both
        // ends.
        if (!cache || static_cast<std::size_t>(regnum) >= cache->registers.size())
            return frame_unwind_got_optimized(frame, regnum);
        const jit_reg_value* value = cache->registers[static_cast<std::size_t>(regnum)];
        // A register that the reader did not set, marked as unknown, or gave in another size is
        // reported as not available. For an 8-byte register, a 4-byte value is refused rather than
        // widened.
        if (!value || !value->defined || value->size != register_size(get_frame_arch(frame), regnum))
            return frame_unwind_got_optimized(frame, regnum);
        return frame_unwind_got_bytes(frame, regnum, {value->value, static_cast<std::size_t>(value->size)});
    }
};

constexpr jit_frame_unwinder jit_frame_unwind;

// ---- Commands

void jit_reader_load_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("No reader name provided.");
    if (loaded_reader)
        throw_formatted_error("JIT reader already loaded.  Run jit-reader-unload first.");
    const std::string path = string_printf("%s/%s", jit_reader_dir, args);
    if (jit_debug)
        log_printf("Opening shared object %s.\n", path);
    void* handle = kiv_dlopen(path);
    // Closes the library on each error below. It tests the variable when it runs, so setting
    // `handle` to null is what cancels it.
    scope_exit close_on_error([&] {
        if (handle)
            kiv_dlclose(handle);
    });
    void* initializer = kiv_dlsym(handle, "kiv_init_reader");
    if (!initializer)
        throw_formatted_error("Could not locate initialization function: %s.", "kiv_init_reader");
    jit_reader_funcs* functions = reinterpret_cast<jit_reader_funcs* (*)()>(initializer)();
    // The version is the first member of the table and is compared before any function in it is
    // called.
    if (!functions || functions->reader_version != jit_reader_interface_version)
        throw_formatted_error("Reader version does not match KIV version.");
    // The exchange passes the handle to the installed reader and disarms the cleanup in one step.
    install_jit_reader(functions, std::exchange(handle, nullptr));
}

void jit_reader_unload_command(std::string_view, bool)
{
    if (!loaded_reader)
        throw_formatted_error("No JIT reader loaded.");
    uninstall_jit_reader();
}

} // namespace

void install_jit_reader(jit_reader_funcs* functions, void* handle)
{
    // A second reader must not be installed over a first; the load command tests for this
    // beforehand and reports it as an ordinary error.
    KIV_ASSERT(!loaded_reader);
    loaded_reader = loaded_jit_reader{functions, handle};
}

void uninstall_jit_reader()
{
    if (!loaded_reader)
        return;
    // The global is emptied before the reader is destroyed, so code reached from destroy finds no
    // reader. Destroy has to run before the library is closed, because its code lies in that
    // library.
    const loaded_jit_reader unloading = *std::exchange(loaded_reader, std::nullopt);
    if (unloading.functions->destroy)
        unloading.functions->destroy(unloading.functions);
    if (unloading.handle)
        kiv_dlclose(unloading.handle);
}

bool jit_read_with_reader(const jit_code_entry& entry, core_addr entry_address)
{
    if (!loaded_reader)
        return false;

    // An image cannot be larger than the program's address space.
    constexpr std::uint64_t largest_image = std::uint64_t{1} << 32;
    std::vector<byte> image;
    bool have_image = false;
    // The size comes from the program's memory, so it is limited before a buffer of that size is
    // made. Too large a size, a failed allocation and unreadable memory end alike: the reader is
    // not called and the result is false.
    if (entry.symfile_size <= largest_image) {
        try {
            image.resize(static_cast<std::size_t>(entry.symfile_size));
            read_memory(entry.symfile_addr, image);
            have_image = true;
        } catch (const exception&) {
        } catch (const std::bad_alloc&) {
        }
    }

    bool read = false;
    if (have_image) {
        // The session lives for this one call. An object closed successfully already has its
        // object file by the time the reader returns, even if the reader then reports failure.
        read_session session{.entry_address = entry_address};
        jit_symbol_callbacks callbacks{.object_open = jit_object_open_impl,
                                       .symtab_open = jit_symtab_open_impl,
                                       .block_open = jit_block_open_impl,
                                       .symtab_close = jit_symtab_close_impl,
                                       .object_close = jit_object_close_impl,
                                       .line_mapping_add = jit_line_mapping_add_impl,
                                       .target_read = jit_target_read,
                                       .priv_data = &session};
        read = loaded_reader->functions->read(loaded_reader->functions, &callbacks, image.data(),
                                              static_cast<long>(image.size())) == JIT_READER_SUCCESS;
        // A kept exception takes precedence over the status that the reader returned.
        if (session.failure)
            std::rethrow_exception(session.failure);
    }
    if (!read && jit_debug)
        log_printf("Could not read symtab using the loaded JIT reader.\n");
    return read;
}

void frame_unwind_prepend_jit_unwinder(kivarch* arch)
{
    frame_unwind_prepend_unwinder(arch, &jit_frame_unwind);
}

void register_jit_reader_commands()
{
    // Moves the built-in directory along with the executable, and falls back on the fixed path
    // when no relocated one can be worked out.
    jit_reader_dir =
        make_relative_prefix(program_name, "/usr/local/bin", "/usr/local/lib/kiv").value_or("/usr/local/lib/kiv");
    if (!dynamic_loading_available())
        return;
    add_top_command("jit-reader-load", command_class::none, jit_reader_load_command,
                    "Load FILE as debug info reader and unwinder for JIT compiled code.\n"
                    "Usage: jit-reader-load FILE\n"
                    "Try to load file FILE as a debug info reader (and unwinder) for\n"
                    "JIT compiled code.  The file is loaded from /usr/local/lib/kiv,\n"
                    "relocated relative to the KIV executable if required.");
    add_top_command("jit-reader-unload", command_class::none, jit_reader_unload_command,
                    "Unload the currently loaded JIT debug info reader.\n"
                    "Usage: jit-reader-unload FILE\n\n"
                    "Do \"help jit-reader-load\" for info on loading debug info readers.");
}

} // namespace kiv
