// What the PowerPC back end counts while a link adds its inputs' symbols, and what its decisions before sizing make
// of those counts.
#include "ruk/fixture.h"

#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/output.h"
#include "ruk/elf/vxworks.h"
#include "utility/byte_order.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/section.h"

#include <cstdio>

namespace kiv {
namespace {

class ppc_link_scan : public ruk_test {
protected:
    // Begins a link from nothing, so a test can call it once per case. Assigning a whole new
    // ruk_link_info also resets flags and callbacks set for the case before, so a test installs
    // its own callbacks after this call.
    void start(bool shared)
    {
        messages.clear();
        output = ruk_openw("out", "elf32-amiga");
        ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
        // The output's own target makes the table, which is what lets entry and ppc treat it as
        // the PowerPC kind.
        table = output->target->link.link_hash_table_create(output.get());
        ASSERT_TRUE(table);
        link = {.link_callbacks = &callbacks, .link_hash = table.get(), .output_file = output.get()};
        link.make_shared = shared;
        link.make_executable = !shared;
        inputs.clear();
    }

    // An object whose code (one word per relocation) is relocated as RELOCATIONS say, against the symbols listed;
    // it has a ".got2" for the calls that name one.
    void add(const char* name, std::string_view relocations, std::string_view symbols, bool with_got2 = true)
    {
        std::string words;
        // Sixteen words make 64 bytes of code, so relocation offsets have to stay below 64.
        for (size_t at = 0; at < 16; ++at)
            words += "60000000";
        make_elf(string_printf(
            "Sections:\n"
            "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
            " Content: '%s'}\n"
            "%s"
            "  - {Name: .tbss, Type: SHT_NOBITS, Flags: [SHF_ALLOC, SHF_WRITE, SHF_TLS], Size: 8}\n"
            "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations: [%s]}\n"
            "Symbols: [%s]",
            words, with_got2 ? "  - {Name: .got2, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 8}\n" : "",
            std::string(relocations), std::string(symbols)));
        // Each input gets a name of its own, because the next make_elf writes made.elf again and
        // because messages quote the input's name.
        std::rename("made.elf", name);
        inputs.push_back(open(name));
        ASSERT_TRUE(inputs.back());
        // The chain is rebuilt from the vector after each addition, so the link sees the inputs in
        // the order they were added.
        link.input_files = inputs.front().get();
        for (size_t at = 1; at < inputs.size(); ++at)
            inputs[at - 1]->link_next = inputs[at].get();
        ASSERT_TRUE(ruk_elf_link_add_symbols(inputs.back().get(), link)) << messages;
    }

    // Finds and never creates, so a test may ask only for a name that an input has mentioned. A
    // function that returns a reference cannot use ASSERT_TRUE, which returns without a value.
    ppc_elf_link_hash_entry& entry(const char* name)
    {
        auto* found = ruk_elf_hash_table(link)->lookup_entry(name, ruk_hash_mode::find, false);
        EXPECT_TRUE(found) << name;
        return *static_cast<ppc_elf_link_hash_entry*>(found);
    }

    ppc_elf_link_hash_table& ppc() { return *ppc_hash_table(link); }

    // Each PLT reference of the symbol as (count, addend, whether it names a ".got2").
    std::vector<std::tuple<int32_t, uint32_t, bool>> plt_of(const char* name)
    {
        // The entries come in list order and the tests compare them exactly. In the expected lists
        // the addend met last comes first.
        std::vector<std::tuple<int32_t, uint32_t, bool>> found;
        for (const ppc_plt_entry* each = entry(name).plt_entries(); each; each = each->next)
            found.emplace_back(each->plt, each->addend, each->got2 != nullptr);
        return found;
    }

    ruk_link_callbacks callbacks;
    ruk_file_ptr output;
    ruk_link_hash_table_ptr table;
    ruk_link_info link;
    std::vector<ruk_file_ptr> inputs;
};

// No symbol here names a section, so the object refers to all three and defines none.
constexpr const char* global_symbols = "{Name: f, Type: STT_FUNC, Binding: STB_GLOBAL},"
                                       " {Name: v, Type: STT_TLS, Binding: STB_GLOBAL},"
                                       " {Name: __tls_get_addr, Binding: STB_GLOBAL}";

TEST_F(ppc_link_scan, calls_through_the_plt_count_per_calling_context)
{
    using plt = std::vector<std::tuple<int32_t, uint32_t, bool>>;
    // Two calls with addend 0x8000 share one entry of count 2, while 0x8000 and 0x10000 get one
    // each. Addends 0 and 0x10, below 32 KB, are kept apart too but name no ".got2". In a program
    // the addend is dropped, so both calls fall on the entry for 0.
    const struct {
        bool shared;
        int32_t first, second;
        plt expected;
    } cases[] = {
        // In a shared object, code that finds its GOT pointer 32 KB or more into its ".got2" gets stubs of its own.
        {true, 0x8000, 0x8000, {{2, 0x8000, true}}},
        {true, 0x8000, 0x10000, {{1, 0x10000, true}, {1, 0x8000, true}}},
        {true, 0, 0x10, {{1, 0x10, false}, {1, 0, false}}},
        // A program's calls all share one.
        {false, 0x8000, 0x10000, {{2, 0, false}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(string_printf("%s, %x and %x", each.shared ? "shared" : "program", each.first, each.second));
        start(each.shared);
        add("calls.o",
            string_printf("{Offset: 0, Symbol: f, Type: R_PPC_PLTREL24, Addend: %d},"
                          " {Offset: 4, Symbol: f, Type: R_PPC_PLTREL24, Addend: %d}",
                          each.first, each.second),
            global_symbols);
        EXPECT_EQ(plt_of("f"), each.expected);
        EXPECT_TRUE(entry("f").plt_needed);
        EXPECT_TRUE(static_cast<ppc_elf_file_data*>(find_elf_data(inputs[0].get()))->plt_call_seen);
    }
}

TEST_F(ppc_link_scan, thread_local_got_uses_gather_in_the_mask)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "program");
        start(shared);
        add("tls.o",
            "{Offset: 2, Symbol: v, Type: R_PPC_GOT_TLSGD16}, {Offset: 6, Symbol: v, Type: R_PPC_GOT_TPREL16}",
            global_symbols);
        // Each kind of access adds its own bit and neither replaces the other, while the GOT count
        // rises once per relocation, to 2.
        EXPECT_EQ(entry("v").tls_mask, tls_tls | tls_gd | tls_tprel);
        EXPECT_EQ(entry("v").got, 2);
        EXPECT_TRUE(ppc().got_sec) << "the first GOT use makes the GOT";
        // Only a shared object needs static TLS for an initial-exec access.
        EXPECT_EQ(link.dynamic_flags & 0x10, shared ? 0x10u : 0u);
    }
}

TEST_F(ppc_link_scan, a_program_that_takes_a_functions_address_may_need_its_stub)
{
    start(false);
    add("address.o", "{Offset: 0, Symbol: f, Type: R_PPC_ADDR32}", global_symbols);
    // Taking the address counts as a possible PLT use, with addend 0 and no ".got2", but does not
    // by itself make the PLT needed, as the check on plt_needed shows.
    EXPECT_EQ(plt_of("f"), (std::vector<std::tuple<int32_t, uint32_t, bool>>{{1, 0, false}}));
    EXPECT_TRUE(entry("f").address_compared);
    EXPECT_TRUE(entry("f").non_got_ref_seen);
    EXPECT_FALSE(entry("f").plt_needed);
    // f is not defined by a regular object: the program may need a dynamic relocation instead of a copy.
    ASSERT_TRUE(entry("f").dyn_relocs);
    EXPECT_EQ(entry("f").dyn_relocs->count, 1u);
}

TEST_F(ppc_link_scan, what_a_shared_object_cannot_carry_is_refused)
{
    start(true);
    // Built by hand because add asserts that the symbols are taken, and here the refusal is what
    // is wanted.
    make_elf("Sections:\n"
             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Content: '00000000'}\n"
             "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
             " [{Offset: 2, Symbol: f, Type: 109}]}\n"
             "Symbols: [{Name: f, Binding: STB_GLOBAL}]");
    ruk_file_ptr input = open("made.elf");
    ASSERT_TRUE(input);
    EXPECT_FALSE(ruk_elf_link_add_symbols(input.get(), link));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
    EXPECT_EQ(messages, "made.elf: relocation R_PPC_EMB_SDA21 cannot be used when making a shared object|");
}

TEST_F(ppc_link_scan, small_data_pointer_slots_are_made_once_for_each_addend)
{
    start(false);
    // Two relocations share addend 0 and the third has 4, so two distinct slots of four bytes are
    // made, which gives the size of 8 below.
    add("sdai.o",
        "{Offset: 2, Symbol: .text, Type: 106}, {Offset: 6, Symbol: .text, Type: 106},"
        " {Offset: 10, Symbol: .text, Type: 106, Addend: 4}",
        "{Name: .text, Type: STT_SECTION, Section: .text}, {Name: f, Binding: STB_GLOBAL}");
    ASSERT_TRUE(ppc().small_data[0].section);
    EXPECT_EQ(ppc().small_data[0].section->size, 8u);
    EXPECT_TRUE(ppc().small_data[0].base_sym) << "and its base symbol, for the offsets";
}

TEST_F(ppc_link_scan, the_thread_local_optimisation_counts_each_call_once)
{
    // A general-dynamic access announced by its marker, and a call of "__tls_get_addr" elsewhere that stays.
    start(false);
    // The marker and the call share offset 4, which ties that call to the access of "v". Since "v"
    // is defined in this program's own .tbss, its place is known at link time and no call is
    // needed.
    add("tls.o",
        "{Offset: 2, Symbol: v, Type: R_PPC_GOT_TLSGD16}, {Offset: 4, Symbol: v, Type: R_PPC_TLSGD},"
        " {Offset: 4, Symbol: __tls_get_addr, Type: R_PPC_PLTREL24}",
        "{Name: __tls_get_addr, Binding: STB_GLOBAL}, {Name: v, Type: STT_TLS, Section: .tbss, Binding: STB_GLOBAL}");
    add("call.o", "{Offset: 0, Symbol: __tls_get_addr, Type: R_PPC_PLTREL24}",
        "{Name: __tls_get_addr, Binding: STB_GLOBAL}");
    for (const ruk_file_ptr& input : inputs)
        for (ruk_section* each : input->sections)
            each->output_section = each; // placed, as a driver would
    // Both calls are counted before the optimisation, so the drop from 2 to 1 afterwards shows
    // that the marked call was taken off once, and not a second time for its marker.
    EXPECT_EQ(plt_of("__tls_get_addr"), (std::vector<std::tuple<int32_t, uint32_t, bool>>{{2, 0, false}}));
    ppc_elf_tls_setup(output.get(), link, true);
    ASSERT_TRUE(ppc_elf_tls_optimize(output.get(), link));
    // The access becomes local exec; the other call keeps its PLT slot.
    EXPECT_EQ(plt_of("__tls_get_addr"), (std::vector<std::tuple<int32_t, uint32_t, bool>>{{1, 0, false}}));
    // With the general-dynamic bit gone and the GOT count at 0, no GOT slot is kept for "v".
    EXPECT_EQ(entry("v").tls_mask, tls_tls);
    EXPECT_EQ(entry("v").got, 0);
}

TEST_F(ppc_link_scan, an_access_that_lost_its_call_disables_the_optimisation)
{
    start(false);
    // The marker at offset 4 has no relocation against "__tls_get_addr" beside it, so the access
    // cannot be matched to its call.
    add("tls.o", "{Offset: 2, Symbol: v, Type: R_PPC_GOT_TLSGD16}, {Offset: 4, Symbol: v, Type: R_PPC_TLSGD}",
        global_symbols);
    for (ruk_section* each : inputs[0]->sections)
        each->output_section = each;
    std::string map, reported;
    // Map lines and user messages go to separate strings, so the test can tell which way the text
    // was sent.
    struct recorder : ruk_link_callbacks {
        std::string *map, *text;
        void report_map_line(std::string_view line) override { map->append(line); }
        void report_message(std::string_view message, bool) override { text->append(message); }
    } keep;
    keep.map = &map;
    keep.text = &reported;
    // Installed after the input is added, so the strings hold only what the setup and the
    // optimisation report.
    link.link_callbacks = &keep;
    ppc_elf_tls_setup(output.get(), link, true);
    // Giving up is not a failure: the function still returns true and leaves the masks as they
    // were counted.
    ASSERT_TRUE(ppc_elf_tls_optimize(output.get(), link));
    // A note for the link map, not a message for the user.
    EXPECT_EQ(map, "tls.o(.text+0x4) arg lost __tls_get_addr, TLS optimization disabled\n");
    EXPECT_EQ(reported, "");
    EXPECT_EQ(entry("v").tls_mask, tls_tls | tls_gd) << "nothing is optimised";
}

TEST_F(ppc_link_scan, the_plt_layout_follows_the_inputs)
{
    // The first two cases have the same input and both fall back to the old layout, but only the
    // request of 2 is told why. The third adds a R_PPC_REL16_HA relocation, and the same request
    // of 0 then yields the new layout.
    const struct {
        const char* relocations;
        int requested, layout;
        const char* message;
    } cases[] = {
        {"{Offset: 0, Symbol: f, Type: R_PPC_PLTREL24}", 2, plt_old, "RUK: bss-plt forced due to calls.o\n"},
        {"{Offset: 0, Symbol: f, Type: R_PPC_PLTREL24}", 0, plt_old, ""},
        {"{Offset: 0, Symbol: f, Type: R_PPC_PLTREL24}, {Offset: 4, Symbol: f, Type: R_PPC_REL16_HA}", 0, plt_new,
         ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.relocations);
        // The chosen layout is stored in the hash table, so each case needs a new one.
        start(true);
        std::string reported;
        struct recorder : ruk_link_callbacks {
            std::string* text;
            void report_message(std::string_view message, bool) override { text->append(message); }
        } keep;
        keep.text = &reported;
        link.link_callbacks = &keep;
        add("calls.o", each.relocations, global_symbols);
        // The result is 1 for the new layout and 0 for the old; -1 is kept for failure, as the
        // next test shows.
        EXPECT_EQ(ppc_elf_select_plt_layout(output.get(), link, each.requested, false), each.layout == plt_new ? 1 : 0);
        EXPECT_EQ(ppc().plt_layout, each.layout);
        EXPECT_EQ(reported, each.message);
    }
}

TEST_F(ppc_link_scan, a_table_of_another_back_end_is_refused)
{
    start(false);
    // A plain ELF table lacks the PowerPC fields, so both entry points must notice this and fail
    // before they use them.
    ruk_link_hash_table_ptr generic = ruk_elf_link_hash_table_new(output.get());
    link.link_hash = generic.get();
    EXPECT_EQ(ppc_elf_select_plt_layout(output.get(), link, 0, false), -1);
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_operation);
    EXPECT_FALSE(ppc_elf_size_dynamic_sections(output.get(), link));
}

TEST_F(ppc_link_scan, a_vxworks_table_has_the_vxworks_plt)
{
    start(false);
    // No name reaches the VxWorks vector: a program asks for it by itself.
    ruk_link_hash_table_ptr made = ruk_elf32_powerpc_vxworks_vector.link.link_hash_table_create(output.get());
    ASSERT_TRUE(made);
    auto& vx = static_cast<ppc_elf_link_hash_table&>(*made);
    EXPECT_TRUE(vx.is_vxworks);
    EXPECT_EQ(vx.plt_layout, plt_vxworks);
    // The VxWorks sizes are all 32, against 12, 8 and 72 in the ordinary table. The ordinary one
    // is still plt_unset because no layout has been selected for it, while the VxWorks layout is
    // fixed from creation.
    EXPECT_EQ(std::tuple(vx.plt_entry_size, vx.plt_slot_size, vx.plt_initial_size), std::tuple(32, 32, 32));
    EXPECT_EQ(std::tuple(ppc().plt_entry_size, ppc().plt_slot_size, ppc().plt_initial_size), std::tuple(12, 8, 72));
    EXPECT_EQ(ppc().plt_layout, plt_unset);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(ppc_link_scan, vxworks_dynamic_sections_and_thread_local_tags)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "program");
        start(shared);
        // R_PPC_NONE asks for nothing, so the input adds a defined symbol without any GOT or PLT
        // use.
        add("a.o", "{Offset: 0, Symbol: _start, Type: R_PPC_NONE}", "{Name: _start, Section: .text, Binding: STB_GLOBAL}");
        ruk_section* unloaded = nullptr;
        // The general dynamic sections come first; the VxWorks step is then given the same input
        // and hands back its extra section through the last argument.
        ASSERT_TRUE(ruk_elf_link_create_dynamic_sections(inputs[0].get(), link));
        ASSERT_TRUE(ruk_elf_vxworks_create_dynamic_sections(inputs[0].get(), link, unloaded));
        // Only a program has PLT relocations that its loader does not read.
        EXPECT_EQ(unloaded != nullptr, !shared);
        if (unloaded) {
            EXPECT_STREQ(unloaded->name, ".rela.plt.unloaded");
        }
        EXPECT_EQ(ruk_elf_hash_table(link)->got_symbol->symtab_index, -2);
        EXPECT_NE(ruk_elf_hash_table(link)->got_symbol->dynsym_index, -1) << "the GOT symbol is dynamic";

        ruk_make_section_with_flags(output.get(), ".tls_data", ruk_section::ALLOC | ruk_section::THREAD_LOCAL);
        ruk_section* dynamic = ruk_get_linker_section(inputs[0].get(), ".dynamic");
        // Entries may be there already, so the size is noted and only what the next call appends
        // is read.
        const size_t before = dynamic->contents.size();
        ASSERT_TRUE(ruk_elf_vxworks_add_dynamic_entries(output.get(), link));
        std::vector<uint32_t> tags;
        // An entry is eight bytes, a tag word and a value word, so the loop steps by eight and
        // reads the first word of each. The bound stops it before a partial entry.
        for (size_t at = before; at + 8 <= dynamic->contents.size(); at += 8)
            tags.push_back(load_u32(&dynamic->contents[at], byte_order::big));
        EXPECT_EQ(tags, (std::vector<uint32_t>{0x60000010, 0x60000011, 0x60000015}));
    }
}

} // namespace
} // namespace kiv
