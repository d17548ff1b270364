// Archives, read and written, checked against llvm-ar and llvm-nm.
#include "ruk/fixture.h"

#include "ruk/archive.h"
#include "ruk/report.h"

namespace kiv {
namespace {

using archives = ruk_test;

// An object that defines each of GLOBALS and refers to UNDEFINED.
void make_object(const std::string& name, const std::vector<std::string>& globals, const std::string& undefined = "")
{
    std::string symbols;
    for (const std::string& global : globals)
        symbols += string_printf("  - {Name: %s, Section: .text, Binding: STB_GLOBAL, Type: STT_FUNC}\n", global);
    if (!undefined.empty())
        symbols += string_printf("  - {Name: %s, Binding: STB_GLOBAL}\n", undefined);
    write_file("object.yaml", string_printf("--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, Type: ET_REL, "
                                            "Data: ELFDATA2MSB}\nSections:\n  - {Name: .text, Type: SHT_PROGBITS, "
                                            "Flags: [SHF_ALLOC, SHF_EXECINSTR], Content: '%s'}\nSymbols:\n%s",
                                            name.size() % 2 ? "60000000" : "6000000060", symbols));
    ASSERT_EQ(std::system(("yaml2obj object.yaml -o " + name).c_str()), 0);
}

struct member_view {
    std::string name;
    std::string bytes;
};

std::vector<member_view> members_of(ruk_file* archive)
{
    std::vector<member_view> members;
    for (ruk_file* member = ruk_openr_next_archived_file(archive, nullptr); member;
         member = ruk_openr_next_archived_file(archive, member)) {
        std::string bytes(member->member_data->parsed_size, '\0');
        EXPECT_TRUE(ruk_seek(member, 0));
        EXPECT_EQ(ruk_read(member, {reinterpret_cast<byte*>(bytes.data()), bytes.size()}), std::ssize(bytes));
        members.push_back({member->filename, bytes});
    }
    EXPECT_EQ(ruk_get_error(), ruk_error_type::no_more_archived_files);
    return members;
}

// "name@member" for each entry of the index.
std::string index_of(ruk_file* archive)
{
    std::string text;
    for (const ruk_archive_index_entry& entry : ruk_archive_index(archive)) {
        ruk_file* member = ruk_get_elt_at_filepos(archive, entry.member_position);
        string_appendf(text, "%s%s@%s", text.empty() ? "" : " ", entry.name, member ? member->filename : "?");
    }
    return text;
}

TEST_F(archives, written_with_a_long_name_and_an_index_they_read_back_the_same)
{
    make_object("short.o", {"alpha", "beta"}, "gamma");
    make_object("a-very-long-member-name.o", {"gamma"});
    {
        ruk_file_ptr archive = ruk_openw("lib.a", "elf32-powerpc");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        archive->has_armap = true;
        archive->flags |= FILE_DETERMINISTIC_OUTPUT;
        ruk_file_ptr first = ruk_openr("short.o", ""), second = ruk_openr("a-very-long-member-name.o", "");
        ruk_set_archive_head(archive.get(), first.get());
        first->archive_next = second.get();
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    EXPECT_EQ(run_tool("llvm-ar t lib.a"), "short.o\na-very-long-member-name.o\n");
    EXPECT_EQ(run_tool("llvm-nm --print-armap lib.a | sed -n '/^Archive map/,/^$/p'"),
              "Archive map\nalpha in short.o\nbeta in short.o\ngamma in a-very-long-member-name.o\n\n");
    EXPECT_EQ(run_tool("llvm-ar p lib.a a-very-long-member-name.o | cmp - a-very-long-member-name.o && echo same"),
              "same\n");
    const std::string bytes = read_file("lib.a");
    EXPECT_NE(bytes.find("//                                              28        `\n"
                         "a-very-long-member-name.o/\n\nshort.o/        0"),
              bytes.npos);
    EXPECT_NE(bytes.find("/0              0           0     0     644     "), bytes.npos);

    const ruk_file_ptr archive = open("lib.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_TRUE(archive->has_armap);
    EXPECT_EQ(index_of(archive.get()), "alpha@short.o beta@short.o gamma@a-very-long-member-name.o");
    const std::vector<member_view> members = members_of(archive.get());
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "short.o");
    EXPECT_EQ(members[0].bytes, read_file("short.o"));
    EXPECT_EQ(members[1].name, "a-very-long-member-name.o");
    EXPECT_EQ(members[1].bytes, read_file("a-very-long-member-name.o"));
    EXPECT_EQ(ruk_generic_stat_arch_elt(ruk_openr_next_archived_file(archive.get(), nullptr))->size,
              std::ssize(members[0].bytes));
}

// A member read from an archive of another form, or one whose name is stored behind its header, is written with a
// header of the new archive's form.
TEST_F(archives, a_member_copied_from_an_archive_of_another_form_gets_a_header_of_this_one)
{
    make_object("a.o", {"first"});
    make_object("a-very-long-member-name.o", {"second"});
    make_object("b.o", {"third"});
    ASSERT_EQ(std::system("llvm-ar rcS --format=bsd bsd.a a.o a-very-long-member-name.o b.o"), 0);
    {
        ruk_file_ptr archive = ruk_openw("xcoff.a", "aixcoff-rs6000");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        ruk_file_ptr first = ruk_openr("a.o", ""), second = ruk_openr("a-very-long-member-name.o", ""),
                     third = ruk_openr("b.o", "");
        ruk_set_archive_head(archive.get(), first.get());
        first->archive_next = second.get();
        second->archive_next = third.get();
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    for (const char* source : {"bsd.a", "xcoff.a"}) {
        const ruk_file_ptr from = open(source, "", ruk_format::archive);
        ASSERT_TRUE(from) << source << ": " << ruk_error_message();
        ruk_file* member = ruk_openr_next_archived_file(from.get(), ruk_openr_next_archived_file(from.get(), nullptr));
        ASSERT_TRUE(member) << source;
        ASSERT_EQ(member->filename, "a-very-long-member-name.o") << source;
        {
            ruk_file_ptr archive = ruk_openw("copy.a", "elf32-powerpc");
            ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
            archive->has_armap = true;
            archive->flags |= FILE_DETERMINISTIC_OUTPUT;
            ruk_file_ptr last = ruk_openr("b.o", "");
            ruk_set_archive_head(archive.get(), member);
            member->archive_next = last.get();
            ASSERT_TRUE(ruk_close(std::move(archive))) << source << ": " << ruk_error_message();
            member->archive_next = nullptr;
        }
        EXPECT_EQ(run_tool("llvm-ar t copy.a 2>&1"), "a-very-long-member-name.o\nb.o\n") << source;
        EXPECT_EQ(run_tool("llvm-nm --print-armap copy.a | sed -n '/^Archive map/,/^$/p'"),
                  "Archive map\nsecond in a-very-long-member-name.o\nthird in b.o\n\n")
            << source;
        const ruk_file_ptr copy = open("copy.a", "", ruk_format::archive);
        ASSERT_TRUE(copy) << source << ": " << ruk_error_message();
        const std::vector<member_view> members = members_of(copy.get());
        ASSERT_EQ(members.size(), 2u) << source;
        EXPECT_EQ(members[0].bytes, read_file("a-very-long-member-name.o")) << source;
        EXPECT_EQ(members[1].bytes, read_file("b.o")) << source;

        // The member is still what its own archive holds.
        ruk_file* next = ruk_openr_next_archived_file(from.get(), member);
        ASSERT_TRUE(next) << source << ": " << ruk_error_message();
        EXPECT_EQ(next->filename, "b.o") << source;
        EXPECT_EQ(from->target->archive.stat_arch_elt(member)->size, std::ssize(members[0].bytes)) << source;
    }
}

// Either form of archive writes a copied member with the time, owners and mode that its own archive's header gave.
TEST_F(archives, a_copied_member_keeps_the_fields_of_its_header)
{
    make_object("a.o", {"first"});
    ASSERT_EQ(std::system("chmod 640 a.o && touch -d @1234567890 a.o && llvm-ar rcU source.a a.o"), 0);
    const ruk_file_ptr from = open("source.a", "", ruk_format::archive);
    ASSERT_TRUE(from) << ruk_error_message();
    ruk_file* member = ruk_openr_next_archived_file(from.get(), nullptr);
    ASSERT_TRUE(member) << ruk_error_message();
    const std::optional<ruk_file_status> original = from->target->archive.stat_arch_elt(member);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->mtime, 1234567890LL * 1'000'000'000);
    EXPECT_EQ(original->mode & 0777, 0640);
    for (const char* target : {"elf32-powerpc", "aixcoff-rs6000"}) {
        {
            ruk_file_ptr archive = ruk_openw("copy.a", target);
            ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive)) << target;
            ruk_set_archive_head(archive.get(), member);
            ASSERT_TRUE(ruk_close(std::move(archive))) << target << ": " << ruk_error_message();
        }
        const ruk_file_ptr copy = open("copy.a", "", ruk_format::archive);
        ASSERT_TRUE(copy) << target << ": " << ruk_error_message();
        ruk_file* copied = ruk_openr_next_archived_file(copy.get(), nullptr);
        ASSERT_TRUE(copied) << target << ": " << ruk_error_message();
        const std::optional<ruk_file_status> status = copy->target->archive.stat_arch_elt(copied);
        ASSERT_TRUE(status) << target;
        EXPECT_EQ(status->mtime, original->mtime) << target;
        EXPECT_EQ(status->uid, original->uid) << target;
        EXPECT_EQ(status->gid, original->gid) << target;
        EXPECT_EQ(status->mode, original->mode) << target;
        EXPECT_EQ(status->size, original->size) << target;
    }
}

TEST_F(archives, those_of_llvm_ar_are_read_with_members_of_odd_size)
{
    make_object("odd.o", {"first"});
    make_object("even1.o", {"second"});
    make_object("quite-a-long-name-for-a-member.o", {"third"});
    write_file("notes.txt", "abc");
    ASSERT_EQ(std::system("llvm-ar rcs made.a notes.txt odd.o even1.o quite-a-long-name-for-a-member.o"), 0);

    const ruk_file_ptr archive = open("made.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_STREQ(archive->target_name(), "elf32-amiga");
    EXPECT_EQ(index_of(archive.get()), "first@odd.o second@even1.o third@quite-a-long-name-for-a-member.o");
    const std::vector<member_view> members = members_of(archive.get());
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].bytes, "abc");
    EXPECT_EQ(members[3].name, "quite-a-long-name-for-a-member.o");
    EXPECT_EQ(members[3].bytes, read_file("quite-a-long-name-for-a-member.o"));

    ruk_file* odd = ruk_openr_next_archived_file(archive.get(), ruk_openr_next_archived_file(archive.get(), nullptr));
    EXPECT_EQ(ruk_get_elt_at_filepos(archive.get(), odd->proxy_origin - 60), odd);
    EXPECT_TRUE(ruk_check_format(odd, ruk_format::object));
    EXPECT_EQ(ruk_display_name(odd), "made.a(odd.o)");

    // A member that is given back is opened afresh.
    EXPECT_TRUE(ruk_close_archive_member(odd));
    EXPECT_EQ(ruk_archive_data_of(archive.get())->cache.size(), 3u);
    ruk_file* again = ruk_openr_next_archived_file(archive.get(), ruk_openr_next_archived_file(archive.get(), nullptr));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->filename, "odd.o");
    EXPECT_EQ(ruk_archive_data_of(archive.get())->cache.size(), 4u);
}

std::string header(std::string_view name, size_t size)
{
    return string_printf("%-16s%-12d%-6d%-6d%-8o%-10zu`\n", name, 0, 0, 0, 0644, size);
}

TEST_F(archives, damaged_headers_and_names_give_their_errors)
{
    struct row {
        std::string contents;
        bool recognized;
        ruk_error_type error; // of the first member
        std::string name;
    };
    const std::string table = header("//", 8) + "long.o/\n";
    const row rows[] = {
        {"!<arch>\n", true, ruk_error_type::no_more_archived_files, ""},
        {"!<arch>\n" + table + header("/0", 2) + "ab", true, ruk_error_type::no_error, "long.o"},
        {"!<arch>\n" + table + header("/8", 2) + "ab", true, ruk_error_type::malformed_archive, ""},
        {"!<arch>\n" + table + header("/x", 2) + "ab", true, ruk_error_type::malformed_archive, ""},
        {"!<arch>\n" + header("#1/20", 22) + "twenty-bytes-of-name" + "ab", true, ruk_error_type::no_error,
         "twenty-bytes-of-name"},
        {"!<arch>\n" + header("#1/30", 22) + "twenty-bytes-of-name" + "ab", true, ruk_error_type::malformed_archive,
         ""},
        {"!<arch>\n" + header("x.o/", 2).replace(58, 2, "xx") + "ab", true, ruk_error_type::malformed_archive, ""},
        {"!<arch>\n" + header("x.o/", 2).replace(48, 10, "ten       ") + "ab", true, ruk_error_type::malformed_archive,
         ""},
        {"!<arch>\n" + header("x.o/", 2).substr(0, 30), true, ruk_error_type::no_more_archived_files, ""},
        {"!<arch>\n" + header("/", 4) + std::string("\0\0\0\x09", 4), false, ruk_error_type::no_error, ""},
        {"!<arch>\n" + header("/SYM64/", 4) + "abcd", false, ruk_error_type::no_error, ""},
        {"!<arcx>\n", false, ruk_error_type::no_error, ""},
    };
    for (const row& each : rows) {
        SCOPED_TRACE(each.contents);
        write_file("damaged.a", each.contents);
        const ruk_file_ptr archive = open("damaged.a", "", ruk_format::archive);
        ASSERT_EQ(archive != nullptr, each.recognized);
        if (!archive)
            continue;
        ruk_set_error(ruk_error_type::no_error);
        ruk_file* member = ruk_openr_next_archived_file(archive.get(), nullptr);
        EXPECT_EQ(ruk_get_error(), each.error);
        EXPECT_EQ(member ? member->filename : "", each.name);
    }
}

TEST_F(archives, an_index_beyond_four_gigabytes_is_refused)
{
    ruk_file_ptr archive = ruk_create("big.a", nullptr);
    archive->format = ruk_format::unknown;
    ASSERT_TRUE(ruk_set_format(archive.get(), ruk_format::archive) && ruk_make_writable(archive.get()));
    ruk_file_ptr first = ruk_create("huge.o", nullptr), second = ruk_create("next.o", nullptr);
    for (ruk_file* member : {first.get(), second.get()}) {
        member->member_data = std::make_unique<ruk_archive_member>();
        member->member_data->header.assign(60, ' ');
    }
    first->member_data->parsed_size = uint64_t{1} << 32;
    first->archive_next = second.get();
    archive->archive_head = first.get();
    EXPECT_TRUE(ruk_coff_write_armap(archive.get(), 0, {{.name = "a", .member_position = 0, .member = first.get()}}));
    EXPECT_FALSE(ruk_coff_write_armap(archive.get(), 0, {{.name = "b", .member_position = 0, .member = second.get()}}));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::file_truncated);
    ruk_close_without_writing(std::move(archive));
}

TEST_F(archives, relative_paths_are_seen_from_the_archive)
{
    EXPECT_EQ(ruk_adjust_relative_path("bar.o", "foo/lib.a"), "../bar.o");
    EXPECT_EQ(ruk_adjust_relative_path("foo/bar.o", "baz/lib.a"), "../foo/bar.o");
    EXPECT_EQ(ruk_adjust_relative_path("foo/bar.o", "foo/lib.a"), "bar.o");
}

TEST_F(archives, a_thin_archive_names_its_members)
{
    make_object("one.o", {"one"});
    std::filesystem::create_directory("sub");
    make_object("sub/two.o", {"two"});
    ASSERT_EQ(std::system("llvm-ar rcsT thin.a one.o sub/two.o"), 0);
    const ruk_file_ptr archive = open("thin.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_TRUE(archive->is_thin_archive);
    EXPECT_EQ(index_of(archive.get()), "one@one.o two@sub/two.o");
    const std::vector<member_view> members = members_of(archive.get());
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].bytes, read_file("sub/two.o"));
}

TEST_F(archives, a_thin_archive_is_written_with_the_paths_of_its_members)
{
    make_object("one.o", {"one"});
    std::filesystem::create_directory("sub");
    make_object("sub/a-member-with-a-long-name.o", {"two"});
    {
        ruk_file_ptr archive = ruk_openw("thin.a", "elf32-powerpc");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        archive->is_thin_archive = archive->has_armap = true;
        ruk_file_ptr first = ruk_openr("one.o", ""), second = ruk_openr("sub/a-member-with-a-long-name.o", "");
        ruk_set_archive_head(archive.get(), first.get());
        first->archive_next = second.get();
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    EXPECT_TRUE(read_file("thin.a").starts_with("!<thin>\n"));
    EXPECT_EQ(run_tool("llvm-ar t thin.a"), "one.o\nsub/a-member-with-a-long-name.o\n");
    EXPECT_EQ(run_tool("llvm-nm --print-armap thin.a | sed -n '/^Archive map/,/^$/p'"),
              "Archive map\none in one.o\ntwo in sub/a-member-with-a-long-name.o\n\n");
    const ruk_file_ptr archive = open("thin.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_EQ(index_of(archive.get()), "one@one.o two@sub/a-member-with-a-long-name.o");
}

} // namespace
} // namespace kiv
