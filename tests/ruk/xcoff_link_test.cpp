// The XCOFF linker, driven by the test link driver over objects that clang makes for AIX, and read back with
// llvm-readobj and llvm-objdump and with the library's own reader.
#include "ruk/fixture.h"

#include "ruk/archive.h"
#include "ruk/coff/xcoff_link.h"
#include "ruk/link/already_linked.h"
#include "ruk/report.h"

#include <map>
#include <sstream>

namespace kiv {
namespace {

using xcoff_link = ruk_test;

const std::string driver = std::string(KIV_TEST_PROGRAMS) + "/../ruk_link_driver --xcoff ";

void compile(const std::string& name, const std::string& text)
{
    write_file(name + ".c", text);
    ASSERT_EQ(std::system(("clang --target=powerpc-ibm-aix -fintegrated-as -O1 -c " + name + ".c -o " + name).c_str()),
              0);
}

int link(const std::string& arguments)
{
    return std::system((driver + arguments + " 2> link.errors").c_str());
}

std::string tool(const std::string& command)
{
    EXPECT_EQ(std::system((command + " > tool.out 2>&1").c_str()), 0) << read_file("tool.out");
    return read_file("tool.out");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

uint32_t word_at(const std::string& bytes, size_t at)
{
    return load_u32(reinterpret_cast<const byte*>(bytes.data() + at), byte_order::big);
}

// "NAME TYPE CLASS IMPORT" for each loader symbol, with the type byte and class in hex; inline names only.
std::vector<std::string> loader_symbols(const std::string& loader)
{
    std::vector<std::string> symbols;
    for (uint32_t i = 0; i < word_at(loader, 4); ++i) {
        const std::string entry = loader.substr(32 + 24 * i, 24);
        const std::string name = entry.substr(0, 8);
        string_appendf(symbols.emplace_back(), "%s %02x %02x %u", name.substr(0, name.find('\0')).c_str(),
                       uint8_t(entry[14]), uint8_t(entry[15]), word_at(entry, 16));
    }
    return symbols;
}

constexpr const char* caller = "extern int imported(int);\n"
                               "int counter = 5;\n"
                               "int exported(int n) { return imported(n) + counter; }\n"
                               "int main(void) { return exported(2); }\n";

// Glue loads the callee's descriptor through its TOC entry, and the caller reloads its TOC pointer after the call.
TEST_F(xcoff_link, call_to_import_gets_glue_and_loader_entries)
{
    compile("a.o", caller);
    ASSERT_EQ(link("--shared --entry main --import 'imported=/usr/lib/libc.a(shr.o)' --export exported -o a.out a.o"),
              0)
        << read_file("link.errors");

    ruk_file_ptr file = open("a.out");
    ASSERT_TRUE(file) << ruk_error_message();
    EXPECT_TRUE(file->flags & FILE_DYNAMIC);
    EXPECT_EQ(layout(file), ".text@100000e0+d0 .data@20000000+28 .loader@0+d8");
    const std::string text = contents(file, ".text");
    constexpr uint32_t glue[] = {0x81820000, 0x90410014, 0x800c0000, 0x804c0004, 0x7c0903a6,
                                 0x4e800420, 0x00000000, 0x000c8000, 0x00000000};
    for (size_t i = 0; i < std::size(glue); ++i)
        EXPECT_EQ(word_at(text, 4 * i), glue[i]) << i; // its TOC entry is the first, at offset 0
    const std::string disassembly = tool("llvm-objdump -d a.out");
    EXPECT_TRUE(contains(disassembly, "100000e0 <.imported>:")) << disassembly;
    EXPECT_EQ(word_at(text, 0x1000011c - 0x100000e0), 0x4bffffc5u); // bl to the glue
    EXPECT_EQ(word_at(text, 0x10000120 - 0x100000e0), 0x80410014u);
    EXPECT_EQ(word_at(text, 0x10000174 - 0x100000e0), 0x80410014u);

    // The TOC anchor is the lowest TOC csect: the linker's entry for "imported", then "counter".
    EXPECT_TRUE(contains(disassembly, "lwz 4, 4(2)")) << disassembly;
    const std::string data = contents(file, ".data");
    EXPECT_EQ(word_at(data, 0x04), 0x10000110u); // the descriptor of "exported": code, TOC, environment
    EXPECT_EQ(word_at(data, 0x08), 0x2000001cu);
    EXPECT_EQ(word_at(data, 0x20), 0x20000000u); // the TOC entry of "counter"

    const std::string relocs = tool("llvm-readobj --relocs a.out");
    for (const char* each :
         {"0x1000011C R_RBR .imported(21) 0x99", "0x10000126 R_TOC counter(17) 0xF",
          "0x20000004 R_POS .exported(7) 0x1F", "0x20000008 R_POS TOC(0) 0x1F", "0x2000001C R_POS imported(3) 0x1F"})
        EXPECT_TRUE(contains(relocs, each)) << each << "\n" << relocs;
    const std::string symbols = tool("llvm-readobj --syms a.out");
    EXPECT_TRUE(contains(symbols, "SymbolTableEntries: 25") ||
                contains(tool("llvm-readobj -h a.out"), "SymbolTableEntries: 25"));

    // The loader section, through the library's own reader.
    const auto dynamic = ruk_canonicalize_dynamic_symtab(file.get());
    ASSERT_TRUE(dynamic) << ruk_error_message();
    ASSERT_EQ(dynamic->size(), 3u);
    EXPECT_STREQ((*dynamic)[0]->name, "exported");
    EXPECT_EQ((*dynamic)[0]->flags, uint32_t(SYM_GLOBAL));
    EXPECT_EQ((*dynamic)[0]->section, section(file, ".data"));
    EXPECT_EQ((*dynamic)[0]->value, 4u);
    EXPECT_STREQ((*dynamic)[1]->name, "main"); // the entry point, not exported
    EXPECT_EQ((*dynamic)[1]->flags, 0u);
    EXPECT_STREQ((*dynamic)[2]->name, "imported");
    EXPECT_EQ((*dynamic)[2]->flags, 0u);
    EXPECT_EQ((*dynamic)[2]->section, ruk_undefined_section());
    // Exported, entry point and imported, all descriptors; the import comes from import file 1.
    EXPECT_EQ(loader_symbols(contents(file, ".loader")),
              (std::vector<std::string>{"exported 11 0a 0", "main 21 0a 0", "imported 40 0a 1"}));
    const std::string header = tool("llvm-readobj --auxiliary-header a.out");
    EXPECT_TRUE(contains(header, "Entry point address: 0x20000010")) << header;
    const auto dynamic_relocs = ruk_canonicalize_dynamic_reloc(file.get(), *dynamic);
    ASSERT_TRUE(dynamic_relocs) << ruk_error_message();
    std::string loader_relocs;
    for (const ruk_reloc_entry* each : *dynamic_relocs)
        string_appendf(loader_relocs, "%x %s|", each->address, each->symbol ? each->symbol->name : "?");
    EXPECT_EQ(loader_relocs, "20000004 .text|20000008 .data|20000010 .text|20000014 .data|20000020 .data|"
                             "2000001c imported|");
    const std::string loader = contents(file, ".loader");
    const std::string imports = loader.substr(word_at(loader, 20), word_at(loader, 12));
    EXPECT_EQ(imports, std::string("/usr/lib:/lib\0\0\0/usr/lib\0libc.a\0shr.o\0", 38));
    EXPECT_EQ(messages, "");
}

// A shared object that the link made exports its function; a program linked against it imports it from there.
TEST_F(xcoff_link, program_imports_from_linked_shared_object)
{
    compile("lib.o", "int base = 40;\nint imported(int n) { return n + base; }\n");
    compile("b.o", "extern int imported(int);\nint main(void) { return imported(2); }\n");
    ASSERT_EQ(link("--shared --entry imported --export imported --export base -o shr.o lib.o"), 0)
        << read_file("link.errors");
    ASSERT_EQ(link("--entry main -o b.out b.o shr.o"), 0) << read_file("link.errors");

    ruk_file_ptr library = open("shr.o");
    ASSERT_TRUE(library);
    const auto exports = ruk_canonicalize_dynamic_symtab(library.get());
    ASSERT_TRUE(exports) << ruk_error_message();
    std::map<std::string, uint32_t> exported;
    for (const ruk_symbol* each : *exports)
        exported[each->name] = each->flags;
    EXPECT_EQ(exported, (std::map<std::string, uint32_t>{{"base", SYM_GLOBAL}, {"imported", SYM_GLOBAL}}));

    ruk_file_ptr program = open("b.out");
    ASSERT_TRUE(program);
    // "imported" is an external reference, imported (0x40), a descriptor, from import file 1: "shr.o".
    const std::string loader = contents(program, ".loader");
    EXPECT_EQ(loader_symbols(loader), (std::vector<std::string>{"main 21 0a 0", "imported 40 0a 1"}));
    EXPECT_EQ(loader.substr(word_at(loader, 20), word_at(loader, 12)),
              std::string("/usr/lib:/lib\0\0\0\0shr.o\0\0", 24));
    const std::string text = contents(program, ".text");
    EXPECT_EQ(word_at(text, 0), 0x81820000u);
    EXPECT_EQ(word_at(text, 0x10000124 - 0x100000e0), 0x80410014u);
}

// With garbage collection, what the entry point does not reach is gone, symbols and all.
TEST_F(xcoff_link, garbage_collection_drops_unreached_csects)
{
    compile("b.o", "extern int imported(int);\nint main(void) { return imported(2); }\n");
    compile("u.o", "int unused(int n) { return n * 3; }\nint unused_data = 7;\n");
    compile("lib.o", "int imported(int n) { return n + 1; }\n");
    ASSERT_EQ(link("--shared --entry imported --export imported -o shr.o lib.o"), 0) << read_file("link.errors");
    ASSERT_EQ(link("--gc-sections --entry main -o kept.out b.o u.o shr.o"), 0) << read_file("link.errors");
    ASSERT_EQ(link("--entry main -o all.out b.o u.o shr.o"), 0) << read_file("link.errors");
    const std::string kept = tool("llvm-readobj --syms kept.out");
    const std::string all = tool("llvm-readobj --syms all.out");
    EXPECT_FALSE(contains(kept, "unused")) << kept;
    EXPECT_TRUE(contains(all, "Name: .unused")) << all;
    EXPECT_TRUE(contains(all, "Name: unused_data")) << all;
    ruk_file_ptr small = open("kept.out"), large = open("all.out");
    ASSERT_TRUE(small && large);
    EXPECT_LT(section(small, ".text")->size, section(large, ".text")->size);
    // The entry point has its loader symbol, marked as such.
    const std::vector<std::string> loader = loader_symbols(contents(small, ".loader"));
    EXPECT_NE(std::ranges::find(loader, "main 21 0a 0"), loader.end());
}

// A label whose csect index does not name an earlier csect, and a relocation outside every csect, refuse the input.
TEST_F(xcoff_link, malformed_inputs_are_refused)
{
    compile("a.o", caller);
    const std::string original = read_file("a.o");
    const uint32_t symbols = word_at(original, 8);
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = original;
        store_u32(reinterpret_cast<byte*>(bytes.data() + at), byte_order::big, value);
        return bytes;
    };
    // Entry 8 is the csect entry of ".exported", a label in the csect of entry 5.
    ASSERT_EQ(word_at(original, symbols + 8 * 18), 5u);
    for (uint32_t index : {7u, 9u}) { // itself, and a later symbol
        write_file("bad.o", patched(symbols + 8 * 18, index));
        EXPECT_EQ(link("--entry main -o bad.out bad.o"), 256) << index;
        EXPECT_TRUE(contains(read_file("link.errors"), "misplaced XTY_LD `.exported'")) << read_file("link.errors");
    }
    // A function that nothing defines or imports.
    EXPECT_EQ(link("--entry main -o bad.out a.o"), 256);
    EXPECT_TRUE(contains(read_file("link.errors"), "a.o: undefined reference to `.imported'"))
        << read_file("link.errors");
    // The first relocation of ".text" moved beyond every csect.
    const uint16_t aux_header_size = load_u16(reinterpret_cast<const byte*>(original.data() + 16), byte_order::big);
    const uint32_t relocs = word_at(original, 20 + aux_header_size + 24);
    write_file("bad.o", patched(relocs, 0x1000));
    EXPECT_EQ(link("--entry main -o bad.out bad.o"), 256);
    EXPECT_TRUE(contains(read_file("link.errors"), "reloc .text:")) << read_file("link.errors");
}

TEST_F(xcoff_link, import_files_and_paths)
{
    for (auto [path, directory, base] : {std::tuple{"shr.o", "", "shr.o"}, std::tuple{"/shr.o", "/", "shr.o"},
                                         std::tuple{"/usr/lib/libc.a", "/usr/lib", "libc.a"}}) {
        std::string got_directory = "?", got_base = "?";
        EXPECT_TRUE(xcoff_split_import_path(path, got_directory, got_base));
        EXPECT_EQ(got_directory, directory);
        EXPECT_EQ(got_base, base);
    }
    ruk_file_ptr output = ruk_openw("out", "aixcoff-rs6000");
    ASSERT_TRUE(output && ruk_set_format(output.get(), ruk_format::object));
    ruk_link_hash_table_ptr table = xcoff_link_table_create(output.get());
    ruk_link_info info;
    info.link_hash = table.get();
    info.output_file = output.get();
    std::vector<int32_t> numbers;
    for (auto [name, file] : {std::pair{"a", "libc.a"}, std::pair{"b", "libm.a"}, std::pair{"c", "libc.a"}}) {
        auto* entry = xcoff_entry(ruk_link_hash_lookup(*table, name, ruk_hash_mode::create_copy, false));
        ASSERT_TRUE(xcoff_set_import_file(info, entry, "/usr/lib", file, "shr.o"));
        numbers.push_back(entry->loader_index);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 1}));
    auto* none = xcoff_entry(ruk_link_hash_lookup(*table, "d", ruk_hash_mode::create_copy, false));
    ASSERT_TRUE(xcoff_set_import_file(info, none, {}, {}, {}));
    EXPECT_EQ(none->loader_index, -1);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The entries of a label: its csect entry links to the csect's symbol by index.
TEST_F(xcoff_link, entry_copies_and_storage_classes)
{
    compile("a.o", caller);
    ruk_file_ptr file = open("a.o");
    ASSERT_TRUE(file);
    const auto table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    const ruk_symbol* label = nullptr;
    for (const ruk_symbol* each : *table)
        if (std::string_view(each->name) == ".exported")
            label = each;
    ASSERT_TRUE(label);
    coff_internal_symbol entry;
    ASSERT_TRUE(coff_get_entry_info(file.get(), label, entry));
    EXPECT_EQ(entry.storage_class, C_EXT);
    EXPECT_EQ(entry.aux_count, 1);
    coff_internal_aux aux;
    ASSERT_TRUE(coff_get_aux_info(file.get(), label, 0, aux));
    EXPECT_EQ(aux.symbol_type & 7, XTY_LD);
    EXPECT_EQ(aux.csect_length, 5u);
    EXPECT_FALSE(coff_get_aux_info(file.get(), label, 1, aux));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_operation);

    ruk_symbol* made = ruk_make_empty_symbol(file.get());
    made->section = section(file, ".data");
    made->value = 8;
    EXPECT_FALSE(coff_get_entry_info(file.get(), made, entry));
    ASSERT_TRUE(coff_set_symbol_class(file.get(), made, C_HIDEXT));
    ASSERT_TRUE(coff_get_entry_info(file.get(), made, entry));
    EXPECT_EQ(entry.storage_class, C_HIDEXT);
    EXPECT_EQ(entry.section_number, section(file, ".data")->target_index);
    EXPECT_EQ(entry.value, section(file, ".data")->vma + 8);

    ruk_symbol* debugging = file->target->symbols.make_debug_symbol(file.get(), {});
    ASSERT_TRUE(coff_set_symbol_class(file.get(), debugging, C_DWARF));
    ASSERT_TRUE(coff_get_entry_info(file.get(), debugging, entry));
    EXPECT_EQ(entry.storage_class, C_DWARF);

    EXPECT_TRUE(coff_is_local_label(file.get(), ".L12"));
    EXPECT_FALSE(coff_is_local_label(file.get(), "L12"));
    ruk_link_info relocatable;
    relocatable.relocatable_output = true;
    EXPECT_EQ(coff_headers_size(file.get(), nullptr), 20 + 72 + file->section_count() * 40);
    EXPECT_EQ(coff_headers_size(file.get(), &relocatable), 20 + file->section_count() * 40);
}

TEST_F(xcoff_link, link_once_sections_keep_the_first_copy)
{
    ASSERT_TRUE(ruk_section_already_linked_table_init());
    ruk_file_ptr first = ruk_create("first.o", nullptr), second = ruk_create("second.o", nullptr);
    ruk_link_callbacks callbacks;
    ruk_link_info info;
    info.link_callbacks = &callbacks;
    std::vector<ruk_section*> made;
    for (ruk_file* file : {first.get(), second.get(), first.get()})
        for (const char* name : {".gnu.linkonce.t.twice", ".gnu.linkonce.d.twice", ".gnu.linkonce.t.other"}) {
            ruk_section* section =
                ruk_make_section_anyway_with_flags(file, name, ruk_section::LINK_ONCE | ruk_section::HAS_CONTENTS);
            made.push_back(section);
            EXPECT_FALSE(coff_link_once_check(file, section, info));
        }
    // The second ".gnu.linkonce.*.twice" of the first file has another name than the first, and is kept beside it.
    EXPECT_EQ(made[0]->kept_section, nullptr);
    EXPECT_EQ(made[1]->kept_section, nullptr);
    EXPECT_EQ(made[3]->kept_section, made[0]);
    EXPECT_EQ(made[3]->output_section, ruk_absolute_section());
    EXPECT_EQ(made[4]->kept_section, made[1]);
    EXPECT_EQ(made[8]->kept_section, made[2]);
    ruk_section_already_linked_table_free();
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The instruction behind a call is the caller's TOC reload when the callee may change the TOC pointer, and stays a
// no-operation otherwise; a callee at a fixed address is reached by an absolute branch.
TEST_F(xcoff_link, calls_by_where_the_callee_lives)
{
    compile("m.o", "int _ptrgl(void);\nint near(void);\nint fixed(void);\n"
                   "int main(void) { return _ptrgl() + near() + fixed(); }\n");
    compile("n.o", "int _ptrgl(void) { return 1; }\nint near(void) { return 2; }\n");
    ASSERT_EQ(link("--entry main --absolute .fixed=0x1000 --absolute fixed=0x2000 -o m.out m.o n.o"), 0)
        << read_file("link.errors");
    const std::string disassembly = tool("llvm-objdump -d m.out");
    EXPECT_TRUE(contains(disassembly, "bla 4096")) << disassembly;
    ruk_file_ptr file = open("m.out");
    ASSERT_TRUE(file);
    const std::string text = contents(file, ".text");
    // main calls at 0xc, 0x14 and 0x1c of its csect, in the order of the source.
    std::vector<uint32_t> behind;
    for (size_t at = 0; at + 8 <= text.size(); at += 4)
        if ((word_at(text, at) & 0xfc000001) == 0x48000001)
            behind.push_back(word_at(text, at + 4));
    EXPECT_EQ(behind, (std::vector<uint32_t>{0x80410014, 0x60000000, 0x60000000}));
}

// TOC entries beyond the reach of a 16-bit offset from any anchor fail the link.
TEST_F(xcoff_link, toc_too_large_for_one_anchor)
{
    std::string source, sum = "0";
    for (int i = 0; i < 17000; ++i) {
        string_appendf(source, "extern int v%d;\n", i);
        string_appendf(sum, " + v%d", i);
    }
    compile("big.o", source + "int main(void) { return " + sum + "; }\n");
    EXPECT_EQ(link("--entry main -o big.out big.o"), 256);
    EXPECT_TRUE(contains(read_file("link.errors"), "TOC overflow: 0x109a0 > 0x10000; try -mminimal-toc when compiling"))
        << read_file("link.errors");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// Loaded sections with contents are padded to the file alignment in turns, the first and then every second one,
// and the run-time init record's symbol comes first in the loader section.
TEST_F(xcoff_link, file_alignment_pads_and_rtinit)
{
    compile("a.o", caller);
    compile("i.o", "int start_up(void) { return 0; }\n");
    ASSERT_EQ(link("--file-align 4096 --init start_up --entry main --import 'imported=/usr/lib/libc.a(shr.o)' "
                   "--export exported -o p.out a.o i.o"),
              0)
        << read_file("link.errors");
    ruk_file_ptr file = open("p.out");
    ASSERT_TRUE(file) << ruk_error_message();
    std::string names;
    for (const ruk_section* each : file->sections)
        names += std::string(each->name) + " ";
    EXPECT_EQ(names, ".pad .text .data .loader ") << "the second loaded section goes without";
    // Where each section's contents lie, as another reader sees them.
    std::string placed;
    const std::string headers = tool("llvm-readobj --sections p.out");
    for (size_t at = headers.find("Name: "); at != std::string::npos; at = headers.find("Name: ", at + 1)) {
        const size_t offset = headers.find("RawDataOffset: ", at);
        ASSERT_NE(offset, std::string::npos) << headers;
        const std::string name = headers.substr(at + 6, headers.find('\n', at) - at - 6);
        const uint32_t where = std::strtoul(headers.c_str() + offset + 15, nullptr, 16);
        string_appendf(placed, "%s%s", placed.empty() ? "" : " ", name.c_str());
        if (name == ".text")
            string_appendf(placed, "@%x", where);
        if (name == ".data")
            string_appendf(placed, "@text%+d", int(where - section(file, ".text")->filepos -
                                                   section(file, ".text")->size));
    }
    EXPECT_EQ(placed, ".pad .text@1000 .data@text+0 .loader") << headers;
    const std::string loader = contents(file, ".loader");
    // "__rtinit" is loader symbol 3, whatever the order of the others, and a plain csect to the run-time linker
    // although the object that defines it makes it a label.
    EXPECT_EQ(loader_symbols(loader),
              (std::vector<std::string>{"__rtinit 01 05 0", "exported 11 0a 0", "main 21 0a 0", "imported 40 0a 1"}));
    const std::string symbols = tool("llvm-readobj --syms p.out");
    const size_t rtinit = symbols.find("Name: __rtinit");
    ASSERT_NE(rtinit, std::string::npos) << symbols;
    EXPECT_TRUE(contains(symbols.substr(rtinit, 200), "StorageClass: C_HIDEXT")) << symbols.substr(rtinit, 200);
    const std::string relocs = tool("llvm-readobj --relocs p.out");
    EXPECT_TRUE(contains(relocs, "R_POS .start_up")) << relocs;
}

// A relocation that the link itself puts into ".data" by a symbol's name: the word holds the symbol's address and
// the addend, an output relocation names the symbol, and the loader repeats it; a half-word that cannot hold the
// address is reported.
TEST_F(xcoff_link, relocations_that_the_link_makes)
{
    compile("a.o", caller);
    ASSERT_EQ(link("--shared --entry main --import 'imported=/usr/lib/libc.a(shr.o)' --export exported "
                   "--reloc 32:counter+8 -o r.out a.o"),
              0)
        << read_file("link.errors");
    ruk_file_ptr file = open("r.out");
    ASSERT_TRUE(file) << ruk_error_message();
    const std::string data = contents(file, ".data");
    ASSERT_EQ(data.size(), 0x28u);
    EXPECT_EQ(word_at(data, 0x24), 0x20000008u); // "counter" is the first word of ".data"
    const std::string relocs = tool("llvm-readobj --relocs r.out");
    EXPECT_TRUE(contains(relocs, "0x20000024 R_POS counter(11) 0x1F")) << relocs;
    const auto dynamic = ruk_canonicalize_dynamic_symtab(file.get());
    ASSERT_TRUE(dynamic) << ruk_error_message();
    const auto loader_relocs = ruk_canonicalize_dynamic_reloc(file.get(), *dynamic);
    ASSERT_TRUE(loader_relocs) << ruk_error_message();
    EXPECT_TRUE(std::ranges::any_of(*loader_relocs, [](const ruk_reloc_entry* each) {
        return each->address == 0x20000024 && each->symbol && std::string_view(each->symbol->name) == ".data";
    }));

    EXPECT_NE(link("--entry main --import 'imported=/usr/lib/libc.a(shr.o)' --reloc 16:counter -o r16.out a.o"), 0);
    EXPECT_TRUE(contains(read_file("link.errors"), "relocation R_BA_16 against `counter' does not fit"))
        << read_file("link.errors");
    EXPECT_NE(link("--entry main --reloc 32:nowhere -o r0.out a.o"), 0);
    EXPECT_TRUE(contains(read_file("link.errors"), "nowhere: no such symbol")) << read_file("link.errors");
}

// Stripping everything leaves the loader section whole, and no relocations and no symbols, not even the TOC anchor.
TEST_F(xcoff_link, strip_all_keeps_the_loader_section)
{
    compile("a.o", caller);
    ASSERT_EQ(link("--strip-all --entry main --import 'imported=/usr/lib/libc.a(shr.o)' --export exported "
                   "-o s.out a.o"),
              0)
        << read_file("link.errors");
    ruk_file_ptr file = open("s.out");
    ASSERT_TRUE(file);
    for (const ruk_section* each : file->sections)
        EXPECT_EQ(each->reloc_count, 0u) << each->name;
    const std::string header = tool("llvm-readobj -h s.out");
    EXPECT_TRUE(contains(header, "SymbolTableOffset: 0x0") && contains(header, "SymbolTableEntries: 0")) << header;
    EXPECT_TRUE(contains(tool("llvm-readobj --auxiliary-header s.out"), "TOC anchor address: 0x2000001C"));
    const std::string loader = contents(file, ".loader");
    EXPECT_EQ(word_at(loader, 4), 3u); // loader symbols
    EXPECT_EQ(word_at(loader, 8), 6u); // loader relocations
    const std::string text = contents(file, ".text");
    EXPECT_EQ(word_at(text, 0x10000120 - 0x100000e0), 0x80410014u);
}

// "NAME CLASS" of each entry of the output's symbol table, as the independent reader sees it.
std::string output_symbols(const std::string& output)
{
    std::string names;
    std::string name;
    std::istringstream lines(tool("llvm-readobj --syms " + output));
    for (std::string line; std::getline(lines, line);) {
        if (const size_t at = line.find("Name: "); at != line.npos)
            name = line.substr(at + 6);
        else if (const size_t at = line.find("StorageClass: "); at != line.npos)
            names += name + " " + line.substr(at + 14, line.find(' ', at + 14) - at - 14) + "|";
    }
    return names;
}

// Asking for some names keeps no other symbol of the inputs, external or not; only what the output's relocations
// name is added. Discarding locals leaves the external ones alone.
TEST_F(xcoff_link, symbols_kept_by_name_or_by_discarding_locals)
{
    compile("a.o", caller);
    const std::string common = "--entry main --import 'imported=/usr/lib/libc.a(shr.o)' --export exported ";
    ASSERT_EQ(link(common + "--retain-symbol main -o kept.out a.o"), 0) << read_file("link.errors");
    const std::string kept = output_symbols("kept.out");
    EXPECT_TRUE(contains(kept, "|main C_EXT|")) << kept;
    EXPECT_FALSE(contains(kept, "|exported C_EXT|")) << kept;
    EXPECT_FALSE(contains(kept, ".file")) << kept;

    ASSERT_EQ(link(common + "--discard-all -o discarded.out a.o"), 0) << read_file("link.errors");
    const std::string discarded = output_symbols("discarded.out");
    for (const char* each : {"|exported C_EXT|", "|main C_EXT|", "|counter C_EXT|"})
        EXPECT_TRUE(contains(discarded, each)) << each << "\n" << discarded;
    EXPECT_FALSE(contains(discarded, ".file")) << discarded;
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// A member is linked when it defines what is still wanted, through the index or, without one, by asking each.
TEST_F(xcoff_link, archive_members_linked_when_needed)
{
    compile("b.o", "extern int imported(int);\nint main(void) { return imported(2); }\n");
    compile("lib.o", "int base = 40;\nint imported(int n) { return n + base; }\n");
    compile("u.o", "int unused(int n) { return n * 3; }\n");
    for (bool indexed : {true, false}) {
        {
            ruk_file_ptr archive = ruk_openw("lib.a", "aixcoff-rs6000");
            ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
            ruk_file_ptr first = open("u.o"), second = open("lib.o");
            first->archive_next = second.get();
            archive->archive_head = first.get();
            archive->has_armap = indexed;
            ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
        }
        ASSERT_EQ(link("--entry main -o ar.out b.o lib.a"), 0) << read_file("link.errors");
        const std::string symbols = tool("llvm-readobj --syms ar.out");
        EXPECT_TRUE(contains(symbols, "Name: .imported")) << indexed;
        EXPECT_TRUE(contains(symbols, "Name: base")) << indexed;
        EXPECT_FALSE(contains(symbols, "unused")) << indexed;
        // The call is to a definition in the program now: no glue, and the no-operation stays.
        ruk_file_ptr file = open("ar.out");
        ASSERT_TRUE(file);
        const std::string text = contents(file, ".text");
        EXPECT_NE(word_at(text, 0), 0x81820000u);
        EXPECT_FALSE(contains(tool("llvm-objdump -d ar.out"), "lwz 2, 20(1)"));
    }

    // A shared object in an archive is imported from as the archive's member.
    ASSERT_EQ(link("--shared --entry imported --export imported -o shr.o lib.o"), 0) << read_file("link.errors");
    {
        ruk_file_ptr archive = ruk_openw("libshr.a", "aixcoff-rs6000");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        ruk_file_ptr member = open("shr.o");
        archive->archive_head = member.get();
        archive->has_armap = true;
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    ASSERT_EQ(link("--entry main -o shared.out b.o libshr.a"), 0) << read_file("link.errors");
    ruk_file_ptr file = open("shared.out");
    ASSERT_TRUE(file);
    const std::string loader = contents(file, ".loader");
    EXPECT_EQ(loader.substr(word_at(loader, 20), word_at(loader, 12)),
              std::string("/usr/lib:/lib\0\0\0\0libshr.a\0shr.o\0", 32));
    EXPECT_EQ(word_at(contents(file, ".text"), 0), 0x81820000u);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// Exported function code without a descriptor of its own gets one that the linker makes.
TEST_F(xcoff_link, linker_made_descriptor)
{
    compile("b.o", "extern int imported(int);\nint main(void) { return imported(2); }\n");
    compile("lib.o", "int imported(int n) { return n + 1; }\n");
    // The descriptor "imported" of lib.o becomes a hidden symbol, so that only its code is defined.
    std::string bytes = read_file("lib.o");
    const uint32_t symbols = word_at(bytes, 8), count = word_at(bytes, 12);
    bool hidden = false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = symbols + 18 * i;
        if (bytes.compare(at, 8, "imported") == 0 && uint8_t(bytes[at + 16]) == C_EXT) {
            bytes[at + 16] = char(C_HIDEXT);
            hidden = true;
        }
    }
    ASSERT_TRUE(hidden);
    write_file("lib.o", bytes);
    ASSERT_EQ(link("--shared --entry main --export imported -o d.out b.o lib.o"), 0) << read_file("link.errors");
    ruk_file_ptr file = open("d.out");
    ASSERT_TRUE(file);
    const std::string symbols_dump = tool("llvm-readobj --syms d.out");
    const size_t made = symbols_dump.rfind("Name: imported");
    ASSERT_NE(made, std::string::npos);
    EXPECT_TRUE(contains(symbols_dump.substr(made, 400), "StorageMappingClass: XMC_DS")) << symbols_dump;
    const auto dynamic = ruk_canonicalize_dynamic_symtab(file.get());
    ASSERT_TRUE(dynamic) << ruk_error_message();
    const ruk_symbol* descriptor = nullptr;
    for (const ruk_symbol* each : *dynamic)
        if (std::string_view(each->name) == "imported")
            descriptor = each;
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->flags, uint32_t(SYM_GLOBAL));
    // Code address, TOC anchor and a zero environment word, each of the first two relocated twice over.
    const std::string data = contents(file, ".data");
    const uint32_t at = descriptor->value;
    const ruk_section* text = section(file, ".text");
    EXPECT_GE(word_at(data, at), text->vma);
    EXPECT_LT(word_at(data, at), text->vma + text->size);
    EXPECT_EQ(word_at(data, at + 8), 0u);
    const std::string relocs = tool("llvm-readobj --relocs d.out");
    const uint32_t address = section(file, ".data")->vma + at;
    EXPECT_TRUE(contains(relocs, string_printf("0x%X R_POS .imported", address))) << relocs;
    EXPECT_TRUE(contains(relocs, string_printf("0x%X R_POS TOC(0)", address + 4))) << relocs;
    const auto loader_relocs = ruk_canonicalize_dynamic_reloc(file.get(), *dynamic);
    ASSERT_TRUE(loader_relocs);
    std::string named;
    for (const ruk_reloc_entry* each : *loader_relocs)
        if (each->address == address || each->address == address + 4)
            named += std::string(each->symbol->name) + " ";
    EXPECT_EQ(named, ".text .data ");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// Two inputs' TOC entries for the same symbol become one, which the relocations of both name.
TEST_F(xcoff_link, toc_entries_for_one_symbol_merge)
{
    compile("a.o", caller);
    compile("o.o", "extern int counter;\nint other(void) { return counter * 2; }\n");
    ASSERT_EQ(link("--entry main --import 'imported=/usr/lib/libc.a(shr.o)' -o m.out a.o o.o"), 0)
        << read_file("link.errors");
    const std::string symbols = tool("llvm-readobj --syms m.out");
    size_t entries = 0;
    for (size_t at = symbols.find("Name: counter"); at != std::string::npos; at = symbols.find("Name: counter", at + 1))
        entries += contains(symbols.substr(at, 500).substr(0, symbols.substr(at, 500).find("Symbol {")),
                            "StorageMappingClass: XMC_TC (0x3)");
    EXPECT_EQ(entries, 1u) << symbols;
    const std::string relocs = tool("llvm-readobj --relocs m.out");
    size_t named = 0;
    for (size_t at = relocs.find("R_TOC counter(17)"); at != std::string::npos;
         at = relocs.find("R_TOC counter(17)", at + 1))
        ++named;
    EXPECT_EQ(named, 3u) << relocs;
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// Debugging sections keep their names in the output, and their relocations follow the code.
TEST_F(xcoff_link, dwarf_follows_the_code)
{
    write_file("g.c", caller);
    ASSERT_EQ(std::system("clang --target=powerpc-ibm-aix -fintegrated-as -O1 -gdwarf-4 -c g.c -o g.o"), 0);
    ASSERT_EQ(link("--entry main --import 'imported=/usr/lib/libc.a(shr.o)' -o g.out g.o"), 0)
        << read_file("link.errors");
    const std::string symbols = tool("llvm-objdump -t g.out");
    const size_t exported = symbols.find(" .exported");
    ASSERT_NE(exported, std::string::npos) << symbols;
    const std::string address = symbols.substr(symbols.rfind('\n', exported) + 1, 8);
    const std::string info = tool("llvm-dwarfdump --debug-info g.out");
    EXPECT_TRUE(contains(info, "DW_AT_low_pc\t(0x" + address + ")")) << address << "\n" << info;
    const std::string lines = tool("llvm-dwarfdump --debug-line g.out");
    EXPECT_TRUE(contains(lines, "0x00000000" + address + "      3")) << address << "\n" << lines;
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// An object with one function ".f" of two instructions and its line numbers, as a compiler with line-number
// tables writes it: the first record names the function, the others give addresses and lines. An include file's
// symbol in front of the function points at the second record.
std::string object_with_line_numbers()
{
    std::string bytes(198, '\0');
    auto u16 = [&](size_t at, uint16_t value) {
        store_u16(reinterpret_cast<byte*>(&bytes[at]), byte_order::big, value);
    };
    auto u32 = [&](size_t at, uint32_t value) {
        store_u32(reinterpret_cast<byte*>(&bytes[at]), byte_order::big, value);
    };
    u16(0, 0x1DF);
    u16(2, 1);  // sections
    u32(8, 86); // symbols
    u32(12, 6);
    bytes.replace(20, 5, ".text");
    u32(20 + 16, 8);  // size
    u32(20 + 20, 60); // contents
    u32(20 + 28, 68); // line numbers
    u16(20 + 34, 3);
    u32(20 + 36, STYP_TEXT);
    u32(60, 0x38600000); // li 3, 0
    u32(64, 0x4e800020); // blr
    u32(68, 3);          // the function's symbol
    u32(74, 0), u16(78, 1);
    u32(80, 4), u16(84, 2);
    const size_t symbols = 86;
    bytes.replace(symbols, 5, ".text");
    u16(symbols + 12, 1), bytes[symbols + 16] = char(C_HIDEXT), bytes[symbols + 17] = 1;
    u32(symbols + 18, 8), bytes[symbols + 18 + 10] = char(XTY_SD | 2 << 3);
    bytes.replace(symbols + 36, 5, "inc.h");
    u32(symbols + 36 + 8, 74), u16(symbols + 36 + 12, uint16_t(-2)), bytes[symbols + 36 + 16] = char(C_BINCL);
    bytes.replace(symbols + 54, 2, ".f");
    u16(symbols + 54 + 12, 1), u16(symbols + 54 + 14, 0x20), bytes[symbols + 54 + 16] = char(C_EXT);
    bytes[symbols + 54 + 17] = 2;
    u32(symbols + 72 + 4, 8), u32(symbols + 72 + 8, 68), u32(symbols + 72 + 12, 6); // size, lines, end
    bytes[symbols + 90 + 10] = char(XTY_LD);                                        // in the csect of entry 0
    u32(194, 4);
    return bytes;
}

TEST_F(xcoff_link, line_numbers_follow_their_function)
{
    write_file("l.o", object_with_line_numbers());
    {
        ruk_file_ptr input = open("l.o");
        ASSERT_TRUE(input) << ruk_error_message();
        const auto table = ruk_canonicalize_symtab(input.get());
        ASSERT_TRUE(table);
        ASSERT_EQ(messages, "");
    }
    ASSERT_EQ(link("--entry .f -o l.out l.o"), 0) << read_file("link.errors");
    ruk_file_ptr file = open("l.out");
    ASSERT_TRUE(file) << ruk_error_message();
    const ruk_section* text = section(file, ".text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lineno_count, 3u);
    const auto table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    const ruk_symbol* function = nullptr;
    for (const ruk_symbol* each : *table)
        if (std::string_view(each->name) == ".f")
            function = each;
    ASSERT_TRUE(function);
    const ruk_line_number* lines = file->target->lines.get_lineno(file.get(), function);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines[0].function, coff_symbol_view(function));
    const ruk_vma start = function->value + function->section->vma - text->vma;
    EXPECT_EQ(lines[1].line, 1u);
    EXPECT_EQ(lines[1].offset, start);
    EXPECT_EQ(lines[2].line, 2u);
    EXPECT_EQ(lines[2].offset, start + 4);
    // The include file's symbol still points at the second record of the function.
    const ruk_symbol* include = nullptr;
    for (const ruk_symbol* each : *table)
        if (std::string_view(each->name) == "inc.h")
            include = each;
    ASSERT_TRUE(include);
    EXPECT_EQ(include->section, text);
    EXPECT_EQ(include->value, 1u);
    EXPECT_EQ(messages, "");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// A link lets an input's loaded symbol entries go after each pass over them, and loads them again for the next,
// unless it is told to keep its inputs' memory; an archive member that is not linked is let go as well.
TEST_F(xcoff_link, input_symbols_are_let_go_between_passes)
{
    compile("a.o", caller);
    compile("m.o", "int helper(void) { return 3; }\n");
    {
        ruk_file_ptr archive = ruk_openw("lib.a", "aixcoff-rs6000");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        ruk_file_ptr only = open("m.o");
        archive->archive_head = only.get();
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message(); // without an index: each member is asked
    }
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        ruk_file_ptr output = ruk_openw("kept.out", "aixcoff-rs6000");
        ASSERT_TRUE(output && ruk_set_format(output.get(), ruk_format::object) &&
                    ruk_set_arch_mach(output.get(), ruk_architecture::powerpc, 0));
        ruk_link_hash_table_ptr table = output->target->link.link_hash_table_create(output.get());
        ruk_link_callbacks callbacks;
        ruk_link_info link;
        link.link_callbacks = &callbacks;
        link.link_hash = table.get();
        link.output_file = output.get();
        link.make_executable = true;
        link.keep_input_memory = keep;
        ruk_file_ptr input = open("a.o");
        ruk_file_ptr archive = open("lib.a", "aixcoff-rs6000", ruk_format::archive);
        ASSERT_TRUE(input && archive);
        link.input_files = input.get();
        ASSERT_TRUE(input->target->link.link_add_symbols(input.get(), link)) << ruk_error_message();
        EXPECT_EQ(coff_data(input.get())->entries_loaded, keep);
        ASSERT_TRUE(archive->target->link.link_add_symbols(archive.get(), link)) << ruk_error_message();
        ruk_file* member = ruk_openr_next_archived_file(archive.get(), nullptr);
        ASSERT_TRUE(member && coff_data(member));
        EXPECT_FALSE(coff_data(member)->entries_loaded); // nothing wanted "helper"

        xcoff_sizing_request request;
        request.entry = "main";
        std::array<ruk_section*, 6> special{};
        ASSERT_TRUE(xcoff_size_dynamic_sections(output.get(), link, request, special)) << ruk_error_message();
        EXPECT_EQ(coff_data(input.get())->entries_loaded, keep);
        // What the first pass kept of each symbol stands, whether or not the entries were loaded again.
        const std::vector<int32_t>& kept = xcoff_data(input.get())->debug_indexes;
        EXPECT_TRUE(std::ranges::any_of(kept, [](int32_t index) { return index == -1; }));

        // Once the library's own symbols point into the entries, they stay.
        ASSERT_TRUE(ruk_canonicalize_symtab(input.get()));
        coff_free_symbol_buffers(input.get());
        EXPECT_TRUE(coff_data(input.get())->entries_loaded);
    }
}

} // namespace
} // namespace kiv
