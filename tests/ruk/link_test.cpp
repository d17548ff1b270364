/*
 * Feeds symbols to the generic linker's hash table, one at a time or from a whole object or
 * archive, and checks the state each name ends in. The fixture serves as its own callback object,
 * so duplicate definitions and warnings land in messages, each closed by "|", and can be compared
 * as one string. Within a test the symbols build on each other, so the order of the calls is what
 * is being tested.
 */
#include "ruk/fixture.h"

#include "ruk/link/link_info.h"

namespace kiv {
namespace {

class link_table : public ruk_test, ruk_link_callbacks {
protected:
    ruk_link_hash_entry* add(const char* name, uint32_t flags, ruk_section* home, ruk_vma value = 0,
                             const char* string = "")
    {
        return ruk_generic_link_add_one_symbol(link, {file.get(), name, flags, home, value, string});
    }

    ruk_link_hash_entry* refer(const char* name) { return add(name, 0, ruk_undefined_section()); }
    ruk_link_hash_entry* alias(const char* name, const char* real) { return add(name, SYM_INDIRECT, text, 0, real); }

    bool report_multiple_definition(ruk_link_hash_entry& entry, const ruk_link_place&) override
    {
        string_appendf(messages, "%s twice|", entry.string);
        return true;
    }

    bool report_link_warning(std::string_view warning, std::string_view, const ruk_link_place&) override
    {
        string_appendf(messages, "%s|", warning);
        return true;
    }

    ruk_file_ptr file = ruk_create("a.o", nullptr);
    ruk_section* text = ruk_make_section(file.get(), ".text");
    ruk_link_hash_table_ptr table = ruk_generic_link_hash_table_create(file.get());
    // The initialisers use this, table and file, so link has to stay declared after those members.
    ruk_link_info link = {.link_callbacks = this, .link_hash = table.get(), .output_file = file.get()};
};

TEST_F(link_table, the_first_strong_definition_wins)
{
    // The value goes from undefined to 1, then to 2 as a strong definition replaces a weak one;
    // the weak 3 is ignored and the strong 4 is only reported. The entry stays on the undefined
    // list even once defined.
    ruk_link_hash_entry* entry = refer("f");
    add("f", SYM_WEAK, text, 1);
    add("f", SYM_GLOBAL, text, 2);
    add("f", SYM_WEAK, text, 3);
    add("f", SYM_GLOBAL, text, 4);
    EXPECT_EQ(entry->value, 2u);
    EXPECT_EQ(table->undefined_head, entry);
    EXPECT_EQ(messages, "f twice|");
}

TEST_F(link_table, common_symbols_grow_until_defined)
{
    // The largest size, 100, survives the later 8. The alignment is 2^4 = 16 bytes, not the next
    // power of two above 100.
    ruk_link_hash_entry* entry = add("c", 0, ruk_common_section(), 4);
    add("c", 0, ruk_common_section(), 100);
    add("c", 0, ruk_common_section(), 8);
    EXPECT_EQ(string_printf("%s %d %d", entry->section->name, entry->value, entry->alignment_power), "COMMON 100 4");
    EXPECT_EQ(add("c", SYM_GLOBAL, text)->type, ruk_link_hash_type::defined);
}

TEST_F(link_table, indirection_may_not_loop)
{
    EXPECT_TRUE(alias("a", "b") && alias("b", "c"));
    // With a leading to b and b to c, this would close the circle. The refusal must leave c an end
    // point, as following a shows below.
    EXPECT_FALSE(alias("c", "a"));
    EXPECT_FALSE(alias("self", "self"));
    EXPECT_EQ(messages, "a.o: indirect symbol `c' to `a' is a loop|a.o: indirect symbol `self' to `self' is a loop|");
    EXPECT_EQ(refer("a")->follow()->string, "c");
}

TEST_F(link_table, warnings_are_given_once_and_references_are_wrapped)
{
    add("gets", SYM_WARNING, text, 0, "unsafe");
    refer("gets");
    refer("gets");
    EXPECT_EQ(messages, "unsafe|");

    ruk_hash_table<> wrapped;
    wrapped.lookup("malloc", ruk_hash_mode::create);
    // The table is only pointed to, so it must outlive the lookups that follow.
    link.wrap_names = &wrapped;
    EXPECT_EQ(refer("malloc")->string, "__wrap_malloc");
    EXPECT_EQ(refer("__real_malloc")->string, "malloc");
}

TEST_F(link_table, takes_the_global_symbols_of_an_object)
{
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS}]\n"
             "Symbols: [{Name: local, Section: .text}, {Name: f, Section: .text, Value: 8, Binding: STB_GLOBAL}]");
    const ruk_file_ptr object = open("made.elf");
    ASSERT_TRUE(ruk_generic_link_add_symbols(object.get(), link));
    // The local symbol is left out, so "f" is the one entry.
    EXPECT_EQ(table->count(), 1u);
    EXPECT_EQ(table->lookup("f")->value, 8u);
}

// An archive search passes over what is defined already; a symbol that was referred to stays referred to.
TEST_F(link_table, a_searched_archive_leaves_references_as_they_were)
{
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS}]\n"
             "Symbols: [{Name: other, Section: .text, Binding: STB_GLOBAL}]");
    ASSERT_EQ(std::system("llvm-ar rcs lib.a made.elf"), 0);
    const ruk_file_ptr archive = open("lib.a", "", ruk_format::archive);
    ASSERT_TRUE(archive);

    refer("w");
    refer("later");
    add("w", SYM_GLOBAL, text, 4);
    int offered = 0;
    ASSERT_TRUE(ruk_generic_link_add_archive_symbols(archive.get(), link, [&](ruk_file*) {
        ++offered;
        return ruk_member_verdict::not_needed;
    }));
    EXPECT_EQ(offered, 0) << "nothing that the member defines is wanted";
    // A warning on a name already referred to is given at once, so the message proves that the
    // search kept the reference to "w", though "w" was defined by then.
    add("w", SYM_WARNING, text, 0, "w is unsafe");
    EXPECT_EQ(messages, "w is unsafe|");
}

} // namespace
} // namespace kiv
