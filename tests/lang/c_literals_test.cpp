// Literal pieces as the C grammar hands them over.
#include "common/catchers.h"
#include "lang/c/actions.h"
#include "lang/c/c_language.h"
#include "lang/c/semantic_value.h"
#include "support/debugger.h"

namespace kiv {
namespace {

class c_literals_test : public debugger_test {};

// Only the lexer makes pieces, and only of the four string kinds: a character's kind in a string is the grammar's
// own fault, not the user's, whereas mixing two prefixed kinds is an ordinary error.
TEST_F(c_literals_test, a_character_kind_among_string_pieces_is_an_internal_error)
{
    command("maintenance set internal-error quit no");
    command("maintenance set internal-error corefile no");
    printed();
    c_actions actions;
    const c_literal character{.kind = c_string_narrow | c_string_character_flag, .text = "a"};
    EXPECT_FALSE(catch_errors([&] { actions.string({&character, 1}); }, "", catch_mask::all));
    EXPECT_NE(printed().find("internal-error: unrecognized type in string concatenation\n"), std::string::npos);

    EXPECT_EQ(command("print \"a\" L\"b\" u\"c\""), "Undefined string concatenation.");
    EXPECT_EQ(command("print sizeof (\"ab\" \"cd\")"), "$1 = 5\n");
    EXPECT_EQ(command("print 'a'"), "$2 = 97 'a'\n");
}

} // namespace
} // namespace kiv
