// The JIT interface without a running program: descriptors and code entries written into a bare machine's memory,
// beside the symbols of the program that announces them, and a reader that is given as a table.

#include "arch/user_registers.h"
#include "frame/unwinder.h"
#include "run/program_space.h"
#include "support/bare_machine.h"
#include "symread/jit.h"
#include "symread/jit_reader.h"
#include "symtab/block.h"
#include "symtab/objfile.h"
#include "value/scalars.h"
#include "value/value.h"

namespace kiv {
namespace {

using jit_interface = bare_machine_test;

// Entries lie 0x20 bytes apart from 0x5000 on, which leaves room for the 24 bytes of each and
// keeps them clear of the image at 0x6000.
constexpr core_addr first_entry = 0x5000, image_address = 0x6000;

core_addr address_of(std::string_view name)
{
    const minimal_symbol* sym = lookup_minimal_symbol(name);
    EXPECT_NE(sym, nullptr) << name;
    return sym ? sym->address : 0;
}

// The order of current_objfiles() is kept. The tests use it to match the position in the result
// with the position of the entry in the announced list.
std::vector<objfile*> objfiles_named(std::string_view name)
{
    std::vector<objfile*> found;
    for (objfile* file : current_objfiles())
        if (file->name == name)
            found.push_back(file);
    return found;
}

// A test calls start() first: it fills image_ and descriptor_, which store_image and
// store_descriptor use. The test then writes entries and a descriptor into the machine's memory
// and lets jit_inferior_init or jit_event_handler read them as if a program had announced them.
class announcing_program : public jit_interface {
protected:
    // The program's own copy of its image, read from its file before the bare machine hides that.
    void start()
    {
        command("file " KIV_TEST_PROGRAMS "/jit.clang-O0");
        const core_addr start = address_of("jit_image"), end = address_of("jit_image_end");
        image_.resize(end - start);
        read_memory(start, image_);
        start_machine();
        // The program's minimal symbols can still be looked up once the bare machine has started,
        // unlike its image.
        descriptor_ = address_of("__jit_debug_descriptor");
    }

    void store_image(core_addr address) const
    {
        for (std::size_t i = 0; i < image_.size(); ++i)
            memory[address + i] = image_[i];
    }

    // An entry is 24 bytes: three pointers, padding, and the 64-bit size.
    static void store_entry(core_addr at, core_addr next, core_addr symfile, std::uint64_t size)
    {
        // The second word, the link back, stays 0 even for entries that have a predecessor, so a
        // list can be followed by its forward links alone. The size goes high word first: 64 is
        // stored as the words 0 and 64.
        store_words(at, {next, 0, symfile, 0, static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)});
    }

    void store_descriptor(uint32_t version, uint32_t action, core_addr relevant, core_addr first) const
    {
        // In the JIT interface, action 0 asks for nothing, 1 registers the relevant entry and 2
        // unregisters it. The first entry heads the list that is walked when the debugger attaches
        // to the state already there.
        store_words(descriptor_, {version, action, relevant, first});
    }

    std::vector<byte> image_;
    core_addr descriptor_ = 0;
};

TEST_F(announcing_program, entries_made_before_the_debugger_looked_are_registered_once)
{
    start();
    store_image(image_address);
    // Three entries, at 0x5000, 0x5020 and 0x5040, share one image, so it is the address of the
    // entry and not that of the image which tells them apart. The 0 in the last one ends the list.
    store_entry(first_entry, first_entry + 0x20, image_address, image_.size());
    store_entry(first_entry + 0x20, first_entry + 0x40, image_address, image_.size());
    store_entry(first_entry + 0x40, 0, image_address, image_.size());
    store_descriptor(1, 0, 0, first_entry);

    jit_inferior_init(target_kivarch);
    const std::vector<objfile*> made = objfiles_named("<in-memory>");
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(lookup_minimal_symbol("jit_square", {}, made[0]), nullptr);
    EXPECT_EQ(jit_objfile_of_entry(first_entry + 0x20), made[1]);
    // A second walk meets the same three entry addresses and must skip them. Without that there
    // would be six object files.
    jit_inferior_init(target_kivarch);
    EXPECT_EQ(objfiles_named("<in-memory>").size(), 3u);
}

TEST_F(announcing_program, a_list_that_comes_back_to_an_entry_ends_there)
{
    start();
    // The links run 0x5000, 0x5020, 0x5000. No image is stored here, so the 64 bytes that both
    // entries name do not form an object file.
    store_entry(first_entry, first_entry + 0x20, image_address, 64);
    store_entry(first_entry + 0x20, first_entry, image_address, 64);
    store_descriptor(1, 0, 0, first_entry);
    printed();
    jit_inferior_init(target_kivarch);
    // One message for each entry shows that both were visited once and that the walk stopped on
    // coming back to 0x5000.
    EXPECT_EQ(printed(), "JITed symbol file is not an object file, ignoring it.\n"
                         "JITed symbol file is not an object file, ignoring it.\n");
    EXPECT_TRUE(objfiles_named("<in-memory>").empty());
}

TEST_F(announcing_program, images_that_cannot_be_read_are_ignored)
{
    start();
    store_image(image_address);
    store_entry(first_entry, first_entry + 0x20, image_address, 0xfffffff0);
    // Nothing can be read at 0x10, so this entry yields the message, while the one before it still
    // makes its object file.
    store_entry(first_entry + 0x20, 0, 0x10, 64);
    store_descriptor(1, 0, 0, first_entry);
    printed();
    jit_inferior_init(target_kivarch);
    // Only what the headers ask for is read, and the first image lies whole below its claimed end.
    EXPECT_EQ(objfiles_named("<in-memory>").size(), 1u);
    EXPECT_NE(printed().find("JITed symbol file is not an object file, ignoring it.\n"), std::string::npos);
}

TEST_F(announcing_program, only_the_first_version_of_the_protocol_is_read)
{
    start();
    store_image(image_address);
    // Entry and image are as good as in the other tests, which leaves the version as the sole
    // reason for registering nothing.
    store_entry(first_entry, 0, image_address, image_.size());
    store_descriptor(2, 0, 0, first_entry);
    printed();
    jit_inferior_init(target_kivarch);
    EXPECT_EQ(printed(), "Unsupported JIT protocol version 2 in descriptor (expected 1)\n");
    EXPECT_TRUE(objfiles_named("<in-memory>").empty());
}

TEST_F(announcing_program, events_register_and_unregister_their_entry)
{
    start();
    // The list is empty at first, so the object file found later must come from the event and not
    // from the initial walk.
    store_descriptor(1, 0, 0, 0);
    jit_inferior_init(target_kivarch);
    store_image(image_address);
    store_entry(first_entry, 0, image_address, image_.size());

    store_descriptor(1, 1, first_entry, first_entry);
    jit_event_handler(target_kivarch);
    EXPECT_NE(jit_objfile_of_entry(first_entry), nullptr);
    // Action 2 names the entry by its address. The list head is already 0 by then, so the entry
    // has to be found among those registered earlier.
    store_descriptor(1, 2, first_entry, 0);
    jit_event_handler(target_kivarch);
    EXPECT_EQ(jit_objfile_of_entry(first_entry), nullptr);

    printed();
    // The descriptor still asks to unregister 0x5000, which is gone by now. That gives a message
    // and no exception, unlike the unknown action 7 and the unreadable entry below.
    jit_event_handler(target_kivarch);
    EXPECT_EQ(printed(), "Unable to find JITed code entry at address: 0x5000\n");
    store_descriptor(1, 7, first_entry, 0);
    EXPECT_EQ(command("print 0"), "$1 = 0\n");
    EXPECT_THROW(jit_event_handler(target_kivarch), error_exception);
    store_descriptor(1, 1, 0x10, 0);
    try {
        jit_event_handler(target_kivarch);
        ADD_FAILURE() << "an unreadable entry was read";
    } catch (const error_exception& failure) {
        EXPECT_EQ(failure.message, "Unable to read JIT code entry from remote memory!");
    }
}

// A reader that describes three functions and unwinds every frame to a caller whose pc and stack pointer it knows.
struct table_reader {
    // The bytes of the image are ignored, so an entry for this reader needs no stored image. The
    // calls nest: the symtab is opened within the object and closed before it. The blocks are
    // opened out of address order on purpose, so that the sorting done afterwards can be seen.
    static int read(jit_reader_funcs*, jit_symbol_callbacks* callbacks, void*, long)
    {
        jit_object* object = callbacks->object_open(callbacks);
        jit_symtab* table = callbacks->symtab_open(callbacks, object, "generated.c");
        // It starts where "outer" does and lies within it, yet names no parent.
        callbacks->block_open(callbacks, table, nullptr, 0x100, 0x180, "inner");
        callbacks->block_open(callbacks, table, nullptr, 0x300, 0x310, "later");
        jit_block* wide = callbacks->block_open(callbacks, table, nullptr, 0x100, 0x200, "outer");
        // This block has both a parent and no name, which the test checks as a superblock and an
        // empty function name.
        callbacks->block_open(callbacks, table, wide, 0x120, 0x130, nullptr);
        callbacks->line_mapping_add(callbacks, table, 0, nullptr);
        callbacks->symtab_close(callbacks, table);
        callbacks->object_close(callbacks, object);
        return JIT_READER_SUCCESS;
    }

    // The value carries the function that releases it, which frees the bytes and then the record.
    // One given to reg_set is not freed by the reader afterwards, whereas one obtained from
    // reg_get is the reader's to free.
    static jit_reg_value* value_of(uint32_t number)
    {
        auto* value = new jit_reg_value{4, 1,
                                        [](jit_reg_value* doomed) {
                                            delete[] doomed->value;
                                            delete doomed;
                                        },
                                        new byte[4]};
        store_u32(value->value, byte_order::big, number);
        return value;
    }

    static int unwind(jit_reader_funcs*, jit_unwind_callbacks* callbacks)
    {
        callbacks->reg_set(callbacks, 1, value_of(0x7000));   // r1
        callbacks->reg_set(callbacks, 108, value_of(0x1234)); // lr
        callbacks->reg_set(callbacks, 9999, value_of(1));     // no register of PowerPC
        // Asking for a register that does not exist still returns a record, marked as not defined,
        // and it has to be freed like any other.
        jit_reg_value* unknown = callbacks->reg_get(callbacks, 9999);
        EXPECT_EQ(unknown->defined, 0);
        unknown->free(unknown);
        return JIT_READER_SUCCESS;
    }

    // The frame is identified by a fixed code address and by r1 as it stands in the frame itself,
    // before unwinding. For the innermost frame that is the machine's stack top.
    static jit_frame_id frame_id(jit_reader_funcs*, jit_unwind_callbacks* callbacks)
    {
        jit_reg_value* sp = callbacks->reg_get(callbacks, 1);
        const jit_frame_id id{0x100, load_u32(sp->value, byte_order::big)};
        sp->free(sp);
        return id;
    }

    // Being static, the table outlives each test, so the pointer that install_jit_reader is given
    // stays valid.
    static inline jit_reader_funcs table{1, nullptr, read, unwind, frame_id, nullptr};
};

TEST_F(announcing_program, a_reader_builds_blocks_in_the_order_of_the_blockvector)
{
    start();
    // The reader must be in place before the list is walked, because an entry is offered to it at
    // the time of registration.
    install_jit_reader(&table_reader::table);
    store_entry(first_entry, 0, image_address, 16);
    store_descriptor(1, 0, 0, first_entry);
    jit_inferior_init(target_kivarch);

    const std::vector<objfile*> made = objfiles_named("<< JIT compiled code >>");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(jit_objfile_of_entry(first_entry), made[0]);
    const symtab* table = made[0]->primary_symtabs;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->filename, "generated.c");
    EXPECT_TRUE(table->linetable.empty());

    const std::span<block*> blocks = table->blockvector->blocks;
    ASSERT_EQ(blocks.size(), 6u);
    // The global and static blocks come first and span all the others, from the lowest start 0x100
    // to the highest end 0x310. The rest are sorted by start, and for equal starts the longer one
    // comes first: 0x100 to 0x200 precedes 0x100 to 0x180, so that an outer block stands before
    // those inside it.
    const std::pair<core_addr, core_addr> expected[] = {{0x100, 0x310}, {0x100, 0x310}, {0x100, 0x200},
                                                        {0x100, 0x180}, {0x120, 0x130}, {0x300, 0x310}};
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(std::pair(blocks[i]->start, blocks[i]->end), expected[i]) << i;
    EXPECT_STREQ(blocks[2]->function->name, "outer");
    EXPECT_STREQ(blocks[4]->function->name, "");
    EXPECT_EQ(blocks[4]->superblock, blocks[2]);
    // Nesting is taken from the parent the reader gave and is not worked out from addresses:
    // "inner" lies within "outer" but was opened without a parent.
    EXPECT_EQ(blocks[3]->superblock, nullptr);
    EXPECT_EQ(blocks[STATIC_BLOCK]->superblock, blocks[GLOBAL_BLOCK]);
}

TEST_F(announcing_program, an_image_that_the_reader_refuses_is_read_as_an_object_file)
{
    start();
    static jit_reader_funcs refusing{
        1,       nullptr, [](jit_reader_funcs*, jit_symbol_callbacks*, void*, long) {
                                         return int{JIT_READER_FAILURE}; },
        nullptr, nullptr, nullptr};
    install_jit_reader(&refusing);
    // Here the image has to be real, since the object file reader takes over once the installed
    // reader reports failure.
    store_image(image_address);
    store_entry(first_entry, 0, image_address, image_.size());
    store_descriptor(1, 0, 0, first_entry);
    jit_inferior_init(target_kivarch);
    EXPECT_EQ(objfiles_named("<in-memory>").size(), 1u);
    EXPECT_TRUE(objfiles_named("<< JIT compiled code >>").empty());
    uninstall_jit_reader();
}

TEST_F(announcing_program, a_reader_unwinds_what_it_knows)
{
    start();
    store_descriptor(1, 0, 0, 0);
    jit_inferior_init(target_kivarch);
    install_jit_reader(&table_reader::table);
    // Frames worked out before the reader was installed are dropped, so that the lookups below go
    // through it.
    reinit_frame_cache();

    frame_record* frame = get_current_frame();
    EXPECT_EQ(get_frame_id(frame).stack_addr, stack_top);
    frame_record* caller = get_prev_frame(frame);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(value_as_long(get_frame_register_value(caller, user_reg_map_name_to_regnum(target_kivarch, "lr"))),
              0x1234);
    EXPECT_EQ(value_as_long(get_frame_register_value(caller, user_reg_map_name_to_regnum(target_kivarch, "r1"))),
              0x7000);
    // The reader did not set r5, so its value in the caller is unknown. It must not be passed off
    // as the value the inner frame holds.
    EXPECT_TRUE(
        value_optimized_out(get_frame_register_value(caller, user_reg_map_name_to_regnum(target_kivarch, "r5"))));
    uninstall_jit_reader();
}

} // namespace
} // namespace kiv
