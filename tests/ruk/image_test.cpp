/*
 * Writes and reads memory images in S-record, Intel Hex, Tektronix, Verilog, raw binary and boot
 * image form. write() builds a file from pieces of memory, closes it and returns its text, which
 * the tests compare with exact records or hand to srec_cat, an independent converter. For the way
 * back, text is opened as a file, and its layout, contents, symbols or error are checked. The
 * later tests damage sound files at random and change part of an existing one. Random bytes come
 * from a generator with its default seed, so a failure can be repeated.
 */
#include "ruk/fixture.h"

#include <random>

namespace kiv {
namespace {

class image : public ruk_test {
protected:
    // One section to be written: where it lies and what it holds.
    struct piece {
        ruk_vma address;
        std::string bytes;
    };

    // Writes the file "out", and returns what it holds.
    static std::string write(const char* format, const std::vector<piece>& pieces, ruk_vma start = 0)
    {
        ruk_file_ptr file = ruk_openw("out", format);
        EXPECT_TRUE(ruk_set_format(file.get(), ruk_format::object));
        ruk_set_start_address(file.get(), start);
        for (const piece& each : pieces) {
            // All pieces have the name .data, so the call must be the one that makes a section
            // even if the name is taken.
            ruk_section* made = ruk_make_section_anyway_with_flags(
                file.get(), ".data", ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
            made->size = static_cast<uint32_t>(each.bytes.size());
            ruk_set_section_vma(made, each.address);
        }
        // Contents go in only after every section has its size and address. The index ties a
        // section to its piece.
        for (ruk_section* each : file->sections)
            EXPECT_TRUE(ruk_set_section_contents(file.get(), each, bytes_of(pieces[each->index].bytes), 0));
        // The text is complete only after the close.
        EXPECT_TRUE(ruk_close(std::move(file)));
        return read_file("out");
    }

    // The generator is made anew on each call, so a shorter result is the beginning of a longer
    // one.
    static std::string noise(size_t size)
    {
        std::mt19937 random;
        std::string bytes;
        while (bytes.size() < size)
            bytes += static_cast<char>(random());
        return bytes;
    }
};

TEST_F(image, agrees_with_an_independent_converter_both_ways)
{
    const std::string bytes = noise(200);
    write_file("bytes", bytes);
    for (auto [format, option] : {std::pair{"srec", "-motorola"}, {"ihex", "-intel"}}) {
        // 200 bytes from 0xffc3 cross the 64 KiB line, and from 0xfffc0 they cross 1 MiB, where
        // the records need another form of address. The last address needs all 32 bits.
        for (ruk_vma address : {0x1000u, 0xffc3u, 0xfffc0u, 0x12345678u}) {
            SCOPED_TRACE(string_printf("%s at %x", format, address));
            write(format, {{address, bytes}});
            // The negative offset moves the data to address 0; otherwise the binary output would
            // start with a gap as long as the address.
            EXPECT_EQ(run_tool(string_printf("srec_cat out %s -offset -%d -o - -binary", option, address)), bytes);

            const ruk_file_ptr file =
                open_text(run_tool(string_printf("srec_cat bytes -binary -offset %d -o - %s", address, option)));
            ASSERT_TRUE(file);
            EXPECT_STREQ(file->target_name(), format);
            std::string joined;
            // The reader may split the data into several sections, so they are only required to
            // follow each other without a gap.
            for (const ruk_section* each : file->sections) {
                EXPECT_EQ(each->vma, address + joined.size());
                joined += contents(file, each->name);
            }
            EXPECT_EQ(joined, bytes);
        }
    }
}

// The converter knows only the data records of this format.
TEST_F(image, tektronix_data_agrees_with_the_converter)
{
    const std::string bytes = noise(64);
    write_file("bytes", bytes);
    const std::string ours = write("tekhex", {{0x12345660, bytes}});
    // Goes from the first mention of .data back to the % that starts its record. What lies before
    // are the data records, and the converter gets those with an end record of their own.
    const size_t sections = ours.rfind('%', ours.find(".data"));
    write_file("data", ours.substr(0, sections) + "%0781010\n");
    EXPECT_EQ(run_tool("srec_cat data -tektronix_extended -offset -0x12345660 -o - -binary"), bytes);

    const std::string theirs = run_tool("srec_cat bytes -binary -offset 0x12345660 -o - -tektronix_extended");
    // The other way round, the converter's data is followed by our section records, which supply
    // the name and the size.
    const ruk_file_ptr file = open_text(theirs + ours.substr(sections));
    ASSERT_EQ(layout(file), ".data@12345660+40");
    byte inner[30];
    // A range from the middle, which starts and ends away from the borders of the section.
    ASSERT_TRUE(ruk_get_section_contents(file.get(), section(file, ".data"), inner, 20));
    EXPECT_EQ(text_of(inner), bytes.substr(20, 30));
}

TEST_F(image, writes_exact_records)
{
    const std::string four = "\1\2\3\4";
    // The last byte of a record is the complement of the sum of the others: 07 + 10 + 00 + 01 + 02
    // + 03 + 04 is 21, which gives DE.
    EXPECT_EQ(write("srec", {{0x1000, four}}), "S00600006F7574A1\r\nS107100001020304DE\r\nS9030000FC\r\n");
    // The start address does not fit in 16 bits, so the data record gets a longer address as well,
    // although 0x1000 would not need it.
    EXPECT_EQ(write("srec", {{0x1000, four}}, 0x12345), "S00600006F7574A1\r\nS20800100001020304DD\r\nS80401234592\r\n");
    // The checksum is the negated sum here: 04 + 10 + 00 + 00 + 0A is 1E, which gives E2. The
    // start is a segment and an offset: 0x1000 * 16 + 0x2345 = 0x12345.
    EXPECT_EQ(write("ihex", {{0x1000, four}}, 0x12345),
              ":0410000001020304E2\r\n:040000031000234581\r\n:00000001FF\r\n");
    // The pieces come out by address, not in the order given. The two bytes at 0x1ffff are split
    // at the 64 KiB line, each under its own segment. Before the upper half 1234 of the last
    // address is set, the segment goes back to 0.
    EXPECT_EQ(write("ihex", {{0x12345678, "\1"}, {0x1ffff, "\1\2"}}),
              ":020000021000EC\r\n:01FFFF000100\r\n:020000022000DC\r\n:0100000002FD\r\n"
              ":020000020000FC\r\n:020000041234B4\r\n:015678000130\r\n:00000001FF\r\n");
    // A section of zeros gives no data record, just the record of the section and the end.
    EXPECT_EQ(write("tekhex", {{0x100, std::string(32, 0)}}), "%143F45.data131003120\n%0781010\n");
    EXPECT_EQ(write("verilog", {{0x2000, "0123456789abcdef" + four}}),
              "@00002000\r\n30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 \r\n01 02 03 04 \r\n");
    // The file starts at the lowest address, 0x1000, whatever the order of the pieces, and the two
    // bytes between them are filled with zeros.
    for (const char* format : {"binary", "ppcboot"})
        EXPECT_EQ(write(format, {{0x1004, "late"}, {0x1000, "ab"}}), std::string("ab\0\0late", 8));
}

TEST_F(image, reads_records_and_reports_bad_ones)
{
    // A row without a message must leave none. An S5 record between two data records splits the
    // section where an S4 does not, and data after an S9 record is ignored. S102 is too short for
    // an address and a checksum. In the Intel Hex row the sum is 2, so 256 - 2 = 254 was expected.
    const struct {
        const char* text;
        const char* result;
        const char* message = "";
    } cases[] = {
        {"S107100001020304DE\nS4030000FC\nS107100401020304DA\n", ".sec1@1000+8"},
        {"S107100001020304DE\nS5030001FB\nS107100401020304DA\n", ".sec1@1000+4 .sec2@1004+4"},
        {"S9030000FC\nS107100001020304DE\n", ""},
        {"S0030000FC\nS107100001020304DF\n", "Bad value", "input:2: Bad checksum in S-record file\n|"},
        {"S0030000FC\n\1", "Bad value", "input:2: Unexpected character `\\001' in S-record file\n|"},
        {"S10200FD\n", "Bad value"},
        {"S1071000", "File truncated"},
        {"$$ module", "File truncated"},
        {"Sxyz and more", "File format not recognized"},
        {":00000001FF\n", ""},
        {":0100000001FE\n:020000040000FA\n:0100010001FD\n", ".sec1@0+1 .sec2@1+1"},
        {":0100000001FF\n", "Bad value", "input:1: bad checksum in Intel Hex file (expected 254, found 255)|"},
        {":0100000201FC\n", "Bad value", "input:1: bad extended address record length in Intel Hex file|"},
        {":0000000000\n:00000006FA\n", "Bad value", "input:2: unrecognized ihex type 6 in Intel Hex file|"},
        {"%0781010\n", ""},
        {"%0A60011123\n", "File format not recognized"},
        {"%0C3001a51b11\n", "File format not recognized"},
    };
    for (const auto& each : cases) {
        messages.clear();
        EXPECT_EQ(layout(open_text(each.text)), each.result) << each.text;
        EXPECT_EQ(messages, each.message);
    }
    // The S4 record in the first row leaves no trace in the joined contents.
    EXPECT_EQ(contents(open_text(cases[0].text), ".sec1"), "\1\2\3\4\1\2\3\4");
}

TEST_F(image, symbols)
{
    auto listed = [](const ruk_file_ptr& file) {
        std::string text;
        const ruk_symbol_table symbols = ruk_canonicalize_symtab(file.get()).value();
        for (const ruk_symbol* symbol : symbols) {
            const ruk_symbol_info_record info = ruk_symbol_info(symbol);
            string_appendf(text, "%x %c %s,", info.value, info.type, info.name);
        }
        return text;
    };
    // Values are hexadecimal, with or without the dollar sign.
    EXPECT_EQ(listed(open_text("$$ m\r\n  one $1a two 2\r\n$$ \r\nS9030000FC\r\n")), "1a A one,2 A two,");
    EXPECT_EQ(listed(open_text("%1B3005.text13100312071f3104\n")), "104 t f,");
    // The characters of the file name that cannot stand in a symbol become underscores. The end is
    // 3 and the size is 3, but the size is absolute and not an address in .data.
    write_file("dump-1.bin", "abc");
    EXPECT_EQ(listed(open("dump-1.bin", "binary")),
              "0 D _binary_dump_1_bin_start,3 D _binary_dump_1_bin_end,3 A _binary_dump_1_bin_size,");
}

TEST_F(image, a_boot_image_is_read_only_when_named)
{
    std::string boot(1024, '\0');
    boot[450] = 0x41;
    // The two bytes of the signature and, right behind them, the entry offset, which is printed as
    // -1 below.
    boot.replace(510, 6, "\x55\xaa\xff\xff\xff\xff");
    boot.replace(522, 4, "name");
    // A sound boot image is not recognized unless its format is named; with the name, one byte
    // less than the 1024 of the header is still refused.
    EXPECT_EQ(layout(open_text(boot + "code")), "File format not recognized");
    EXPECT_EQ(layout(open_text(boot.substr(0, 1023), "ppcboot")), "File format not recognized");

    const ruk_file_ptr file = open_text(boot + "code", "ppcboot");
    // The header is not part of the section.
    EXPECT_EQ(contents(file, ".data"), "code");
    std::string text;
    file->target->private_data.print_private_file_data(file.get(), text);
    EXPECT_EQ(text, "\nppcboot header:\nEntry offset        = 0xffffffff (-1)\nLength              = 0x00000000 (0)\n"
                    "Partition name      = \"name\"\n\nPartition[0] start  = { 0x00, 0x00, 0x00, 0x00 }\n"
                    "Partition[0] end    = { 0x41, 0x00, 0x00, 0x00 }\nPartition[0] sector = 0x00000000 (0)\n"
                    "Partition[0] length = 0x00000000 (0)\n\n");
}

TEST_F(image, damage_never_crashes_or_hangs)
{
    std::string boot(1024, '\0');
    boot[450] = 0x41;
    boot.replace(510, 2, "\x55\xaa");
    // One sound file for each reader, with symbols where the format has them, so that damage can
    // reach those parts too.
    const struct {
        const ruk_target* target;
        std::string text;
    } sound[] = {
        {&ruk_symbolsrec_vector, "$$ m\r\n  one $1a two 2\r\n$$ \r\n" + write("srec", {{0x1000, noise(40)}}, 0x1004)},
        {&ruk_ihex_vector, write("ihex", {{0x12345678, noise(20)}, {0x1ffff, noise(3)}}, 0x123456)},
        {&ruk_tekhex_vector, "%1B3005.text13100312071f3104\n" + write("tekhex", {{0x100, noise(40)}})},
        {&ruk_ppcboot_vector, boot + noise(16)},
    };
    std::mt19937 random;
    const std::string_view alphabet = "0123456789ABCDEFabcdef%$:S \r\n\x7f";
    int recognized = 0;
    for (const auto& each : sound) {
        for (int round = 0; round < 2000; ++round) {
            // A fresh copy each round, so damage does not add up.
            std::vector<byte> bytes(each.text.begin(), each.text.end());
            // One to four bytes are hit. Odd rounds use characters common in these formats, which
            // get further into the parsers than the arbitrary bytes of even rounds.
            for (int hits = 1 + round % 4; hits > 0; --hits)
                bytes[random() % bytes.size()] = round % 2 ? alphabet[random() % alphabet.size()] : random();
            if (round % 16 == 0)
                bytes.resize(random() % bytes.size());
            // The target is named, so each text goes to the reader it was made for.
            const ruk_file_ptr file = ruk_open_memory("damaged", each.target, std::move(bytes));
            // Refusing a damaged file is a correct answer; only accepted ones are read further.
            if (!ruk_check_format(file.get(), ruk_format::object))
                continue;
            ++recognized;
            ruk_canonicalize_symtab(file.get());
            for (ruk_section* section : file->sections) {
                // A damaged section may claim the whole address space.
                std::vector<byte> inner(std::min<uint32_t>(section->size / 2, 100));
                // A third plus at most a half of the size stays inside the section.
                ruk_get_section_contents(file.get(), section, inner, section->size / 3);
                ruk_get_full_section_contents(file.get(), section);
            }
        }
    }
    // Of 8000 rounds enough must pass the format check, or the reading code behind it would hardly
    // be tested.
    EXPECT_GT(recognized, 1000);
    EXPECT_EQ(messages.find("assertion"), messages.npos);
}

// The stored text has to be read and written again as a whole, so the six bytes that were not set
// must come from the old file.
TEST_F(image, an_update_keeps_the_rest_of_the_data)
{
    for (const char* format : {"srec", "ihex", "tekhex"}) {
        write(format, {{0x100, "abcdefgh"}});
        ruk_file_ptr file = ruk_fopen("out", "", "r+", -1);
        ASSERT_TRUE(ruk_check_format(file.get(), ruk_format::object));
        // Copied, since the section is gone once the file is closed; the name also differs between
        // the formats.
        const std::string name = file->sections[0]->name;
        ASSERT_TRUE(ruk_set_section_contents(file.get(), file->sections[0], bytes_of("XY"), 2));
        ASSERT_TRUE(ruk_close(std::move(file)));
        EXPECT_EQ(contents(open("out"), name), "abXYefgh") << format;
    }
}

} // namespace
} // namespace kiv
