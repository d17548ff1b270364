// Lines from a front end taken apart, and the records that the answers are written as.
#include "common/scope_guard.h"
#include "mi/commands.h"
#include "mi/output.h"
#include "mi/parse.h"
#include "ui/escapes.h"

#include "support/debugger.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Follows a front end's line through the stages that read it, then checks the writer of the
// answers. mi_take_token removes the leading digits, mi_parse_line looks up the command and splits
// off global options and arguments, and mi_getopt_long separates a command's own options from its
// operands. The token has to go first, since what directly follows it decides between an MI
// command and a console one. Records are gathered in an mi_out and fetched with take_body.
class mi_parse : public debugger_test {};

TEST_F(mi_parse, finds_every_name_and_nothing_near_one)
{
    // These share a first slot of the index with each other, so each is found only past the others.
    for (const char* name :
         {"data-list-register-values", "var-evaluate-expression", "var-show-attributes", "add-inferior", "exec-until",
          "kiv-set", "thread-info", "symbol-list-lines", "target-disconnect", "environment-cd", "info-os"}) {
        const mi_command_row* row = mi_lookup(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->name, name);
    }
    // A row may pass the work to a console command, as kiv-set does with set, or name a handler of
    // its own, as var-assign does.
    EXPECT_EQ(mi_lookup("kiv-set")->cli_command, "set");
    EXPECT_NE(mi_lookup("var-assign")->handler, nullptr);
    // The match is exact: letter case, a leading dash, a trailing blank or one more letter each
    // make the name unknown.
    for (const char* name : {"", "break-ins", "Break-insert", "-break-insert", "break-insert ", "var-assignx"})
        EXPECT_EQ(mi_lookup(name), nullptr) << '"' << name << '"';
}

struct parse_case {
    const char* line;
    const char* name; // empty for a console command
    std::vector<std::string> argv;
};

TEST_F(mi_parse, splits_commands_arguments_and_global_options)
{
    // The compiler undoes one layer of escapes before the parser sees the line. Inside quotes the
    // parser undoes another, with at most three octal digits: \1234 becomes S (octal 123) followed
    // by 4. Outside quotes a backslash is kept as it is.
    const parse_case cases[] = {
        {"-break-list", "break-list", {}},
        {"-var-create v * \"a\\\\\\\"b\"", "var-create", {"v", "*", "a\\\"b"}},
        {"-var-create v * \"\\101\\t\\1234\"", "var-create", {"v", "*", "A\tS4"}},
        {"-var-create  v\t*   plain\\\"x ", "var-create", {"v", "*", "plain\\\"x"}},
        {"-var-create v * \"\"", "var-create", {"v", "*", ""}},
        {"-stack-list-frames --thread 2 --frame 0 1 3", "stack-list-frames", {"1", "3"}},
        {"-exec-continue --all", "exec-continue", {}},
    };
    for (const parse_case& each : cases) {
        std::string_view line = each.line;
        // Taking the token moves the view forward, so the parser starts at the dash even when
        // there is no token.
        mi_take_token(line);
        const mi_parsed_command command = mi_parse_line(line);
        EXPECT_EQ(command.name, each.name) << each.line;
        EXPECT_EQ(command.argv, each.argv) << each.line;
    }

    std::string_view line = "-stack-list-frames --thread 2 --frame 0 1 3";
    const mi_parsed_command command = mi_parse_line(line);
    EXPECT_EQ(command.thread, 2);
    EXPECT_EQ(command.frame, 0);
    // An option that was not given stays unset, which differs from a given 0 such as the frame
    // above.
    EXPECT_FALSE(command.thread_group);
    line = "-exec-continue --all";
    EXPECT_TRUE(mi_parse_line(line).all);
    line = "-list-thread-groups --thread-group i3";
    // The group is written with an i before its number, and just the number is kept; a bare 3 is
    // refused.
    EXPECT_EQ(mi_parse_line(line).thread_group, 3);
}

TEST_F(mi_parse, takes_the_token_before_anything_else)
{
    const std::pair<const char*, const char*> cases[] = {
        {"123-break-list", "123"}, {"  7 -exec-run", "7"}, {"-break-list", ""}, {"12info frame", "12"}};
    for (const auto& [text, token] : cases) {
        std::string_view line = text;
        EXPECT_EQ(mi_take_token(line), token) << text;
    }

    // A blank after the token makes the rest a console command, even one that begins with '-'.
    std::string_view line = "7 -exec-run";
    mi_take_token(line);
    const mi_parsed_command command = mi_parse_line(line);
    // A null row is how a console command is told from an MI one; its text is left whole in args.
    EXPECT_EQ(command.row, nullptr);
    EXPECT_EQ(command.args, "-exec-run");
}

TEST_F(mi_parse, refuses_malformed_lines)
{
    // An argument error quotes the whole command without its dash. The quoted ones fail for text
    // right after a closing quote, a missing closing quote, an escape that yields a null
    // character, and a lone backslash at the end.
    const std::pair<const char*, const char*> cases[] = {
        {"-no-such-command", "Undefined MI command: no-such-command"},
        {"-break-list --thread 2x", "Invalid value for the '--thread' option"},
        {"-break-list --thread-group i1 --thread-group i2", "Duplicate '--thread-group' option"},
        {"-break-list --frame 1 --frame 2", "Duplicate '--frame' option"},
        {"-break-list --thread-group 3", "Invalid thread group id"},
        {"-var-create v * \"ab\"c", "Problem parsing arguments: var-create v * \"ab\"c"},
        {"-var-create v * \"ab", "Problem parsing arguments: var-create v * \"ab"},
        {"-var-create v * \"a\\0\"", "Problem parsing arguments: var-create v * \"a\\0\""},
        {"-var-create v * \"a\\", "Problem parsing arguments: var-create v * \"a\\"},
    };
    for (const auto& [line, message] : cases) {
        try {
            mi_parse_line(line);
            // Reached only if the line was accepted; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << line;
        } catch (const exception& failure) {
            EXPECT_EQ(failure.message, message) << line;
        }
    }
}

TEST_F(mi_parse, reads_options_up_to_the_first_operand_or_a_double_dash)
{
    // What the options and operands say stays in the command, which must outlive them.
    std::string_view line = "-data-disassemble -s x arg -e y";
    const mi_parsed_command first = mi_parse_line(line);
    // The colon says that the option takes an argument. Reading stops at arg, so -e and y are
    // operands too, which makes three, although -e is a known option.
    mi_arguments given = mi_getopt_long(first, {"s:", "e:"});
    ASSERT_EQ(given.options.size(), 1u);
    EXPECT_EQ(given.find("s"), "x");
    EXPECT_EQ(given.operands.size(), 3u);

    line = "-data-disassemble -- -s";
    // The double dash ends the options and is dropped, so -s after it is an ordinary operand.
    const mi_parsed_command second = mi_parse_line(line);
    given = mi_getopt_long(second, {"s:"});
    EXPECT_TRUE(given.options.empty());
    ASSERT_EQ(given.operands.size(), 1u);
    EXPECT_EQ(given.operands[0], "-s");

    line = "-data-disassemble --";
    // A double dash with nothing after it counts as no arguments.
    EXPECT_TRUE(mi_args_empty(mi_parse_line(line)));

    const std::pair<const char*, const char*> failures[] = {
        {"-data-disassemble -s", "-data-disassemble: Option -s requires an argument"},
        {"-data-disassemble -x 1", "-data-disassemble: Unknown option ``x''"},
    };
    for (const auto& [text, message] : failures) {
        line = text;
        const mi_parsed_command command = mi_parse_line(line);
        try {
            mi_getopt_long(command, {"s:"});
            ADD_FAILURE() << text;
        } catch (const exception& failure) {
            EXPECT_EQ(failure.message, message);
        }
    }
}

TEST_F(mi_parse, writes_fields_groups_and_tables_as_records)
{
    mi_out out;
    {
        // The tuple is closed when its object goes out of scope, so the inner block must end
        // before b is written, or b would land inside a.
        ui_out_tuple a(out, "a");
        out.field_string("x", "1");
    }
    out.field_string("b", "2");
    {
        ui_out_list empty(out, "c");
    }
    // Taking the body also empties it, so each later check sees only what was written since. The
    // leading comma lets the body follow a result class directly.
    EXPECT_EQ(out.take_body(), ",a={x=\"1\"},b=\"2\",c=[]");

    // While this is set, bytes above the seven-bit range are written in octal: 0xc8 is 200, or
    // \310. The old setting returns at the end of the test, even though the flag is changed again
    // below.
    scoped_restore sevenbit(print_sevenbit_strings, true);
    out.field_string("s", "\n\t\"\\\x7f\xc8");
    EXPECT_EQ(out.take_body(), R"(,s="\n\t\"\\\177\310")");
    print_sevenbit_strings = false;
    out.field_string("s", "\xc8");
    EXPECT_EQ(out.take_body(), ",s=\"\xc8\"");

    // Formatted text comes from the program too, so it is escaped as well.
    out.field_fmt("name", "%s", "a\"b\nc");
    EXPECT_EQ(out.take_body(), R"(,name="a\"b\nc")");

    // Two columns and no rows. The headers go between table_begin and table_body, and the
    // alignment is written as a number: -1 for left, 2 for none.
    out.table_begin(2, 0, "T");
    out.table_header(3, ui_align::left, "number", "Num");
    out.table_header(4, ui_align::none, "what", "What");
    out.table_body();
    out.table_end();
    EXPECT_EQ(out.take_body(), R"(,T={nr_rows="0",nr_cols="2",hdr=[{width="3",alignment="-1",col_name="number",)"
                               R"(colhdr="Num"},{width="4",alignment="2",col_name="what",colhdr="What"}],body=[]})");

    // Plain text and padding are meant for a console, so they leave nothing in a record.
    out.text("plain");
    out.spaces(4);
    EXPECT_EQ(out.take_body(), "");
}

} // namespace
} // namespace kiv
