// The ECOFF reader, through a test format with swap routines of its own over hand-made tables: no format of the
// object-file library has ECOFF symbolic debugging information.
#include "support/debugger.h"
#include "ruk/elf/backend.h"
#include "ruk/format.h"
#include "ruk/target.h"
#include "support/ecoff_tables.h"
#include "support/tools.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/source_position.h"
#include "symtab/symbol_file.h"
#include "value/type.h"

#include <filesystem>
#include <random>
#include <unistd.h>

namespace kiv {
namespace {

// Loads a sample ECOFF image and follows it through the reader's two stages: first the partial
// symtabs and minimal symbols made at load time, then the full symbols, types and line tables made
// when a lookup asks for them. The image holds one file described by native ECOFF symbols and one
// described by stabs, so both ways of expansion are covered. Most tests go through the fixture's
// load and the test target; the ELF test instead wraps the same tables in an ".mdebug" section.
// The last test loads damaged copies and accepts errors.
class ecoff_reading : public debugger_test {
protected:
    objfile* load(std::vector<byte> bytes)
    {
        ruk_file_ptr file = ruk_open_memory("shapes.o", &ecoff_test::target, std::move(bytes));
        EXPECT_TRUE(ruk_check_format(file.get(), ruk_format::object));
        return symbol_file_add(kiv_ruk_ref(std::move(file)), 0, {}, 0);
    }
};

TEST_F(ecoff_reading, files_get_partial_symtabs_and_minimal_symbols)
{
    objfile* file = load(ecoff_test::sample_image());
    ASSERT_TRUE(file);
    std::vector<std::string> names;
    for (partial_symtab* pst : file->all_psymtabs())
        names.emplace_back(pst->filename);
    // The order of the partial symtabs is not part of what is tested, so the names are sorted; the
    // empty one comes first.
    std::ranges::sort(names);
    // The catch-all one is dropped only when it would be the object file's only one.
    EXPECT_EQ(names, (std::vector<std::string>{"", "lines.c", "shapes.c"}));
    for (partial_symtab* pst : file->all_psymtabs()) {
        if (std::string_view(pst->filename) == "shapes.c") {
            // The upper bound is exclusive: "area" runs from 0x1000 up to, not including, 0x1020.
            // The gap before "twice" at 0x1040 belongs to neither file.
            EXPECT_EQ(pst->text_low, 0x1000u);
            EXPECT_EQ(pst->text_high, 0x1020u);
        } else if (std::string_view(pst->filename) == "lines.c") {
            EXPECT_EQ(pst->text_low, 0x1040u);
            EXPECT_EQ(pst->text_high, 0x1050u);
        }
    }

    const std::tuple<const char*, minimal_symbol_kind, core_addr> minimal[] = {
        {"area", minsym_text, 0x1000}, {"total", minsym_data, 0x2004}, {"twice", minsym_text, 0x1040},
        {"counter", minsym_file_data, 0x2000}};
    for (auto [name, kind, address] : minimal) {
        minimal_symbol* sym = lookup_minimal_symbol(name);
        ASSERT_TRUE(sym) << name;
        EXPECT_EQ(sym->kind, kind) << name;
        EXPECT_EQ(sym->address, address) << name;
    }
    EXPECT_FALSE(lookup_minimal_symbol("printf"));
    // Checked after the lookups on purpose: neither loading the file nor finding minimal symbols
    // may expand a partial symtab.
    for (partial_symtab* pst : file->all_psymtabs())
        EXPECT_FALSE(pst->readin) << pst->filename;
}

// An ELF file's ".mdebug" section goes to the reader when its format says how to read one, and is left alone when it
// does not.
TEST_F(ecoff_reading, an_elf_file_hands_its_mdebug_section_to_the_reader)
{
    // The target points to the backend and the backend to the swap record, so all three are copied
    // and linked anew. They are static because an opened file may keep pointing to them after the
    // test body ends. The library's own vector stays unchanged and serves as the second case
    // below.
    static ecoff_swap_record in_section = ecoff_test::swap_record;
    in_section.read_ecoff_debug_data = ecoff_test::read_section_debug;
    static ruk_elf_backend with_mdebug = *ruk_elf32_powerpc_vector.backend_data;
    with_mdebug.mdebug_swap = &in_section;
    static ruk_target vector = ruk_elf32_powerpc_vector;
    vector.backend_data = &with_mdebug;

    std::string contents;
    // Two digits for each byte, with a leading zero where needed: 0x0a must give "0a", or the
    // hexadecimal digits after it would pair up wrongly.
    for (byte each : ecoff_test::sample_image())
        contents += string_printf("%02x", each);
    // The process number keeps test programs that run at the same time from writing to the same
    // files.
    const std::filesystem::path made = std::filesystem::temp_directory_path() / string_printf("mdebug-%d", getpid());
    // The ".text" section spans 0x1000 to 0x2000 and so covers the procedures of both source
    // files. The tables inside ".mdebug" keep the layout sample_image gave them.
    write_file(made.string() + ".yaml",
               "--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, Type: ET_EXEC, Data: ELFDATA2MSB}\n"
               "Sections:\n"
               "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000, Size: 0x1000}\n"
               "  - {Name: .mdebug, Type: SHT_PROGBITS, Content: '" + contents + "'}\n");
    ASSERT_EQ(std::system(("yaml2obj " + made.string() + ".yaml -o " + made.string()).c_str()), 0);
    // The whole file is read into memory first, so both files on disk can be removed before the
    // reader runs.
    const std::string bytes = read_file(made.string());
    std::filesystem::remove(made);
    std::filesystem::remove(made.string() + ".yaml");

    // The cast gives both pointers one type, without which the list's element type could not be
    // deduced.
    for (const ruk_target* target : {static_cast<const ruk_target*>(&vector), &ruk_elf32_powerpc_vector}) {
        // Each pass opens its own copy of the same bytes, so the target is the only difference
        // between the two results.
        ruk_file_ptr file = ruk_open_memory("shapes", target, {bytes.begin(), bytes.end()});
        ASSERT_TRUE(ruk_check_format(file.get(), ruk_format::object));
        objfile* read = symbol_file_add(kiv_ruk_ref(std::move(file)), 0, {}, 0);
        ASSERT_TRUE(read);
        std::vector<std::string> names;
        for (partial_symtab* pst : read->all_psymtabs())
            names.emplace_back(pst->filename);
        std::ranges::sort(names);
        const std::vector<std::string> expected = {"", "lines.c", "shapes.c"};
        // Without a swap record in the backend not even the catch-all partial symtab with the
        // empty name appears.
        EXPECT_EQ(names, target == &vector ? expected : std::vector<std::string>());
    }
}

TEST_F(ecoff_reading, a_native_file_expands_to_procedures_types_and_lines)
{
    ASSERT_TRUE(load(ecoff_test::sample_image()));

    // This lookup is what makes the reader expand "shapes.c"; the symtab and block checked below
    // exist only after that.
    symbol* area = lookup_symbol("area", nullptr, VAR_DOMAIN).sym;
    ASSERT_TRUE(area);
    ASSERT_EQ(area->aclass, LOC_BLOCK);
    EXPECT_STREQ(area->symtab->filename, "shapes.c");
    // Shows that the native reader made this symtab and not the stabs reader.
    EXPECT_STREQ(area->symtab->debugformat, "ECOFF");
    EXPECT_EQ(area->function_block->start, 0x1000u);
    EXPECT_EQ(area->function_block->end, 0x1020u);
    ASSERT_EQ(area->type->code(), TYPE_CODE_FUNC);
    EXPECT_EQ(area->type->target_type()->code(), TYPE_CODE_INT);

    symbol* point = lookup_symbol("point", nullptr, STRUCT_DOMAIN).sym;
    ASSERT_TRUE(point);
    type* shape = point->type;
    ASSERT_EQ(shape->code(), TYPE_CODE_STRUCT);
    EXPECT_EQ(shape->length, 8u);
    ASSERT_EQ(shape->nfields(), 2);
    EXPECT_STREQ(shape->fields()[1].name, "y");
    // The second member starts after a four-byte integer, and positions are in bits: 4 * 8 = 32.
    EXPECT_EQ(shape->fields()[1].bitpos(), 32);
    EXPECT_EQ(shape->fields()[1].type->code(), TYPE_CODE_INT);

    // The parameter's type refers to the structure by its symbol, and gives the procedure type its parameter.
    symbol* p = lookup_symbol("p", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->aclass, LOC_ARG);
    EXPECT_EQ(p->constant, 8);
    ASSERT_EQ(p->type->code(), TYPE_CODE_PTR);
    // Compares pointers, not contents: the parameter must lead to the very type found under
    // "point", not to a second copy of it.
    EXPECT_EQ(p->type->target_type(), shape);
    ASSERT_EQ(area->type->nfields(), 1);
    EXPECT_EQ(area->type->fields()[0].type, p->type);

    // The procedure's outermost block is the procedure's own.
    symbol* result = lookup_symbol("result", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->aclass, LOC_LOCAL);
    EXPECT_EQ(result->constant, -4);

    symbol* counter = lookup_symbol("counter", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->aclass, LOC_STATIC);
    EXPECT_EQ(counter->address, 0x2000u);
    symbol* total = lookup_symbol("total", nullptr, VAR_DOMAIN).sym;
    ASSERT_TRUE(total);
    EXPECT_EQ(total->aclass, LOC_STATIC);
    EXPECT_EQ(total->address, 0x2004u);

    // 10 at the start, 11 one instruction on, 13 by a two-byte delta; a repeated 13 adds nothing.
    const std::pair<core_addr, int> lines[] = {{0x1000, 10}, {0x1004, 11}, {0x1008, 11}, {0x100c, 13}};
    for (auto [pc, line] : lines)
        EXPECT_EQ(find_pc_line(pc, false).line, line) << pc;
    EXPECT_EQ(area->symtab->linetable.size(), 3u);
}

TEST_F(ecoff_reading, a_file_of_stabs_expands_through_the_stabs_reader)
{
    ASSERT_TRUE(load(ecoff_test::sample_image()));

    // Found by its plain name, without the type description that a stab string carries after it.
    symbol* twice = lookup_symbol("twice", nullptr, VAR_DOMAIN).sym;
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->aclass, LOC_BLOCK);
    EXPECT_STREQ(twice->symtab->filename, "lines.c");
    EXPECT_EQ(twice->function_block->start, 0x1040u);
    EXPECT_EQ(twice->function_block->end, 0x1050u);
    EXPECT_EQ(twice->type->target_type()->code(), TYPE_CODE_INT);
    symbol* n = lookup_symbol("n", twice->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(n);
    EXPECT_EQ(n->aclass, LOC_ARG);
    EXPECT_EQ(n->type->code(), TYPE_CODE_INT);

    // The definition of the enumeration goes on in the next symbol.
    symbol* colour = lookup_symbol("colour", nullptr, STRUCT_DOMAIN).sym;
    ASSERT_TRUE(colour);
    ASSERT_EQ(colour->type->code(), TYPE_CODE_ENUM);
    ASSERT_EQ(colour->type->nfields(), 2);
    EXPECT_STREQ(colour->type->fields()[1].name, "GREEN");
    // Both enumerators must be there: "GREEN" is the second, and its value is 1.
    EXPECT_EQ(colour->type->fields()[1].enumval(), 1);

    EXPECT_EQ(find_pc_line(0x1040, false).line, 20);
    // The second line's range must reach 0x104c, the last instruction before the procedure's end
    // at 0x1050.
    EXPECT_EQ(find_pc_line(0x104c, false).line, 21);
}

TEST_F(ecoff_reading, damaged_tables_are_errors_or_complaints)
{
    const std::vector<byte> good = ecoff_test::sample_image();
    // The seed is fixed, so the 400 rounds damage the same bytes in each run.
    std::mt19937 chance(131);
    for (int round = 0; round < 400; ++round) {
        std::vector<byte> bytes = good;
        const int changes = 1 + static_cast<int>(chance() % 6);
        for (int i = 0; i < changes; ++i) {
            // The first 8 bytes are never changed, and the remainder is taken of the rest of the
            // size, so the offset stays inside the image.
            const std::size_t at = 8 + chance() % (bytes.size() - 8);
            bytes[at] = chance() % 3 == 0 ? static_cast<byte>(0xff) : static_cast<byte>(chance());
        }
        try {
            if (objfile* file = load(bytes)) {
                // Loading only scans the tables, so these commands are needed to take the damage
                // into the expansion of procedures, types, lines and scopes. The names asked for
                // come from both files, which brings in the stabs as well.
                command("info functions");
                command("info variables");
                command("info types");
                command("info line area");
                command("info scope area");
                command("ptype struct point");
                command("ptype enum colour");
                // Frees the damaged file so that its symbols do not mix with those of the next
                // round.
                free_objfile(file);
            }
        } catch (const error_exception&) {
        }
    }
}

} // namespace
} // namespace kiv
