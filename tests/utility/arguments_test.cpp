// Argument vectors, options and file names.
#include "utility/argument_vector.h"
#include "utility/file_name.h"
#include "utility/option_parser.h"
#include "utility/process.h"
#include "utility/text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {
namespace {

using words = std::vector<std::string>;

// The process id keeps the files of test programs that run at once apart. Within one process a
// stem gives the same name again, so each file in use needs a stem of its own.
std::string temporary_name(const char* stem)
{
    return testing::TempDir() + stem + std::to_string(getpid());
}

TEST(argument_vector, splits_as_a_shell_does)
{
    // A line of blanks gives one empty word, not an empty vector.
    EXPECT_EQ(argv_build("  "), words{""});
    // A backslash escapes even inside single quotes, so 'it\'s' is it's. Quoted and bare pieces
    // that touch join into one word, "" stands for an empty word, and a backslash with nothing
    // after it is dropped.
    EXPECT_EQ(argv_build(R"( a "b c" 'it\'s' x"y z" "" end\)"), (words{"a", "b c", "it's", "xy z", "", "end"}));
}

TEST(argument_vector, response_files)
{
    const std::string inner = temporary_name("inner"), outer = temporary_name("outer");
    // The temporary file_ptr ends with this statement, before argv_expand below reads the file by
    // name. The words hold a blank, an empty word, a quote and a backslash, which must all come
    // back unchanged.
    EXPECT_TRUE(argv_write(words{"a b", "", "\"\\"}, file_ptr(std::fopen(inner.c_str(), "w")).get()));
    std::ofstream(outer) << "x @" << inner << "\n";
    // The program's name in front is kept even though it begins with @. A file that cannot be
    // found leaves its word as it was, and an empty one such as /dev/null adds no words.
    words given{"@program", "@" + outer, "@missing", "@/dev/null"};
    argv_expand(given);
    EXPECT_EQ(given, (words{"@program", "x", "a b", "", "\"\\", "@missing"}));

    // The file now names itself, so expansion would go on for ever without a limit.
    std::ofstream(inner) << "@" << inner;
    given = {"p", "@" + inner};
    // The exit happens in a child process, so the two removals below still run. The message starts
    // with the first word, p.
    EXPECT_EXIT(argv_expand(given), testing::ExitedWithCode(1), "p: error: too many @-files encountered");
    std::filesystem::remove(inner);
    std::filesystem::remove(outer);
}

// Each option with its argument, then "|" and the operands, then whatever was complained of.
std::string parse(std::string_view letters, std::string_view line, bool long_only = false)
{
    // The null third field has the parser answer with the letter in the fourth, which is what the
    // loop prints.
    static constexpr long_option table[] = {{"foobar", option_argument::none, nullptr, 'B'},
                                            {"foo", option_argument::required, nullptr, 'F'},
                                            {"xylo", option_argument::optional, nullptr, 'X'}};
    // The leading p takes the program's place, and the messages on stderr begin with it.
    words arguments = argv_build(string_printf("p %s", line));
    option_parser parser(arguments, letters, table);
    std::string result;
    testing::internal::CaptureStderr();
    // Code 1 is an operand handed over in its turn, as letters that begin with "-" ask. It is
    // shown as the digit 1, because the byte 1 is not printable.
    for (int code; (code = long_only ? parser.getopt_long_only() : parser.getopt_long()) != -1;)
        string_appendf(result, "%c%s ", code == 1 ? '1' : code, parser.optarg ? "=" + *parser.optarg : "");
    // The parser reorders the vector itself, so the operands can be read from optind only after
    // the loop has ended.
    return result + "| " + join_texts(std::span(arguments).subspan(parser.optind), " ") +
           testing::internal::GetCapturedStderr();
}

TEST(option_parser, reads_every_form)
{
    // With this variable set, parsing would stop at the first operand, and "a -x - -y c" would
    // give no options.
    unsetenv("POSIXLY_CORRECT");
    // In "-abfile -b two -c -cglued", b takes the rest of its word or the next word, while c takes
    // only what is glued to it. With long_only, -x stays a short option, -xy is short for xylo,
    // and -xz, which fits no long name, is read as x and z.
    const struct {
        const char *letters, *line, *expected;
        bool long_only = false;
    } cases[] = {
        {"xy", "a -x - -y c", "x y | a - c"},
        {"+xy", "-x a -y", "x | a -y"},
        {"-x", "a -x b", "1=a x 1=b | "},
        {"xy", "a -x -- -y", "x | a -y"},
        {"ab:c::", "-abfile -b two -c -cglued", "a b=file b=two c c=glued | "},
        {"b:", "-z -b", "? ? | p: invalid option -- z\np: option requires an argument -- b\n"},
        {":b:", "-b", ": | p: option requires an argument -- b\n"},
        {"", "--foo 1 --foo=2 --foob --xy --xy=3 a", "F=1 F=2 B X X=3 | a"},
        {"", "--fo --foobar=1 --zz --foo",
         "? ? ? ? | p: option `--fo' is ambiguous\np: option `--foobar' doesn't allow an argument\n"
         "p: unrecognized option `--zz'\np: option `--foo' requires an argument\n"},
        {"W;", "-W foo=1 -Wxy=2 -W other", "F=1 X=2 W=other | "},
        {"xz", "-x -xy -xz -foobar=1", "x X x z ? | p: option `-foobar' doesn't allow an argument\n", true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(parse(each.letters, each.line, each.long_only), each.expected);
}

TEST(file_name, relative_prefix)
{
    const auto prefix = make_relative_prefix_ignore_links;
    // From /usr/local/bin to /usr/local/share/x the way is one step up and then share/x, and that
    // way is applied to the program's own directory.
    EXPECT_EQ(prefix("/opt/y/bin/prog", "/usr/local/bin", "/usr/local/share/x"), "/opt/y/bin/../share/x");
    // A program that already sits in the configured directory needs no new prefix, and the slash
    // at the end makes no difference.
    EXPECT_EQ(prefix("/usr/local/bin/prog", "/usr/local/bin/", "/usr/local/share/x"), std::nullopt);
    EXPECT_EQ(prefix("/opt/prog", "/usr/bin", "share"), std::nullopt);
    EXPECT_EQ(file_name_hash("X\\y"), file_name_hash("x/y"));
}

// Only files and links go; a link goes without what it leads to, and anything else stays, answered by 1.
TEST(file_name, unlink_if_ordinary_removes_only_files_and_links)
{
    const std::string file = temporary_name("ordinary");
    const std::string link = temporary_name("ordinary-link");
    const std::string directory = temporary_name("ordinary-directory");
    std::ofstream(file) << "x";
    std::filesystem::create_symlink(file, link);
    std::filesystem::create_directory(directory);

    EXPECT_EQ(unlink_if_ordinary(link), 0);
    // symlink_status looks at the link itself, where a plain exists would look at its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(unlink_if_ordinary(file), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The file is already gone: a missing name is answered by 1 too.
    EXPECT_EQ(unlink_if_ordinary(file), 1);
    EXPECT_EQ(unlink_if_ordinary(directory), 1);
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    std::filesystem::remove(directory);
}

TEST(file_name, current_directory_keeps_the_link_it_was_reached_by)
{
    const std::string link = temporary_name("link");
    std::filesystem::create_directory_symlink(std::filesystem::current_path(), link);
    // PWD carries the path through the link, which the system's own answer would have resolved.
    // The variable stays set for later tests in this process.
    setenv("PWD", link.c_str(), 1);
    EXPECT_EQ(get_current_directory(), link);
    std::filesystem::remove(link);
}

} // namespace
} // namespace kiv
