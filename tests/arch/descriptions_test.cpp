// Documents that must be refused, and the types that accepted ones give.

#include "arch/description_registers.h"
#include "arch/description_xml.h"
#include "arch/kivarch.h"
#include "ruk/architecture.h"
#include "support/debugger.h"
#include "value/type.h"

namespace kiv {
namespace {

class descriptions : public debugger_test {
protected:
    static const target_desc* parse_feature(std::string_view body)
    {
        // Wraps the body in a document with a single feature, so that a case holds only what it is
        // about. The fetcher finds no file, which makes any include in a body fail.
        return tdesc_parse_xml_document(string_printf("<target><feature name='f'>%s</feature></target>", body),
                                        [](std::string_view) { return std::nullopt; });
    }
};

TEST_F(descriptions, are_refused_with_the_reason)
{
    // Several cases lie just past a limit: a struct of 4 bytes ends at bit 31 and is given bit 32,
    // and flags of 1 byte end at bit 7 and are given bit 8. The vector of 32 int32 elements does
    // make 1024 bits, so it is the size itself that is refused, not a mismatch. A register that
    // names a type declared after it is refused as well.
    const std::pair<const char*, const char*> cases[] = {
        {"<reg name='x'/>", "Required attribute \"bitsize\" of <reg> not specified"},
        {"<reg name='x' bitsize='12abc'/>", "Can't convert bitsize=\"12abc\" to an integer"},
        {"<reg name='x' bitsize='8' save-restore='maybe'/>", "Unknown attribute value save-restore=\"maybe\""},
        {"<reg name='x' bitsize='8' type='v'/><vector id='v' type='int8' count='1'/>",
         "Register \"x\" has unknown type \"v\""},
        {"<vector id='v' type='int32' count='32'/><reg name='x' bitsize='1024' type='v'/>",
         "Register \"x\" has an unsupported size (1024 bits)"},
        {"<vector id='v' type='int8' count='-1'/><reg name='x' bitsize='8' type='v'/>", "unsupported size"},
        {"<union id='u'/>", "Required element <field> is missing"},
        {"<struct id='s'><field name='me' type='s'/></struct>", "Field \"me\" references undefined type \"s\""},
        {"<struct id='s'><field name='b' start='0' end='1'/></struct>", "Implicitly sized type can not contain"},
        {"<struct id='s' size='4'><field name='b' start='0' end='32'/></struct>", "\"b\" does not fit in struct"},
        {"<flags id='g' size='1'><field name='b' start='8' end='8'/></flags>", "\"b\" does not fit in struct"},
        {"<flags id='g' size='1'><field name='b' start='0x80000000' end='0'/></flags>", "\"b\" does not fit in struct"},
        {"<flags id='g' size='1'><field name='b' start='2'/></flags>", "has neither type nor bit position"},
        {"<xi:include href='gone.xml'/>", "Could not load XML document \"gone.xml\""},
        {"<reg", "while parsing target description: not well-formed"},
    };
    for (const auto& [body, reason] : cases) {
        EXPECT_EQ(parse_feature(body), nullptr) << body;
        std::string warnings = printed();
        // The reason is searched for as a substring, since the warning has other text around it.
        EXPECT_NE(warnings.find(reason), std::string::npos) << warnings;
        // Whatever the cause, the general message has to come last.
        EXPECT_TRUE(warnings.ends_with("Could not load XML target description; ignoring\n"));
    }
}

TEST_F(descriptions, cannot_read_files_or_grow_without_bound)
{
    auto nothing = [](std::string_view) { return std::nullopt; };
    // Neither an outside document type nor, in the next check, an outside entity may bring in a
    // file; both documents must be refused.
    EXPECT_FALSE(tdesc_parse_xml_document("<!DOCTYPE target SYSTEM '/etc/passwd'><target/>", nothing));
    EXPECT_FALSE(tdesc_parse_xml_document(
        "<!DOCTYPE target [<!ENTITY e SYSTEM '/etc/passwd'>]><target><osabi>&e;</osabi></target>", nothing));

    std::string entities = "<!ENTITY e0 'aaaaaaaaaa'>";
    // Each entity is the one before it twice over, so e39 would expand to 10 times 2^39
    // characters, more than five trillion. The parser has to give up long before that.
    for (int i = 1; i < 40; i++)
        string_appendf(entities, "<!ENTITY e%d '&e%d;&e%d;'>", i, i - 1, i - 1);
    EXPECT_FALSE(tdesc_parse_xml_document("<!DOCTYPE target [" + entities + "]><target>&e39;</target>", nothing));

    // Each document is named by how much deeper the includes go.
    auto expands = [](int depth, int copies) {
        // The length of the name is the depth still to go. Each include drops one character, and
        // the document with the empty name includes nothing, which ends the recursion.
        auto fetch = [&](std::string_view href) {
            std::string text = "<a>";
            for (int i = 0; i < copies && !href.empty(); i++)
                string_appendf(text, "<xi:include href='%s'/>", href.substr(1));
            return std::optional(text + "</a>");
        };
        return xml_expand_includes("test", *fetch(std::string(depth, 'x')), fetch).has_value();
    };
    EXPECT_TRUE(expands(31, 1));
    // One include per document isolates the limit on depth: 31 levels pass and 32 do not.
    EXPECT_FALSE(expands(32, 1));
    // This depth is allowed by itself, but two includes per document would make 2^30 innermost
    // documents, so the total amount must be limited too.
    EXPECT_FALSE(expands(30, 2));
}

TEST_F(descriptions, give_registers_their_types)
{
    const char* body = "<struct id='s' size='8'><field name='low' start='0' end='3'/></struct>"
                       "<vector id='v' type='ieee_single' count='2'/><union id='u'><field name='v' type='v'/></union>"
                       "<reg name='bits' bitsize='64' type='s'/><reg name='both' bitsize='64' type='u'/>"
                       "<reg name='odd' bitsize='24'/><unknown><reg name='hidden' bitsize='8'/></unknown>";
    const target_desc* description = parse_feature(body);
    // The same text must give the same description object, not an equal one made anew.
    EXPECT_EQ(parse_feature(body), description);

    std::unique_ptr<kivarch> arch = kivarch_alloc({&ruk_unknown_arch, byte_order::big}, nullptr);
    arch->components = target_kivarch->components;
    // Starts from no registers, so that the count below comes from the description alone: bits,
    // both and odd. The one inside the unknown element is skipped with it.
    set_kivarch_num_regs(arch.get(), 0);
    tdesc_use_registers(arch.get(), description, {});
    ASSERT_EQ(kivarch_num_regs(arch.get()), 3);
    // The description counts bits from the least significant, but on this big-endian architecture
    // positions count from the other end: bits 0 to 3 of 64 start at 64 - 4 = 60.
    EXPECT_EQ(kivarch_register_type(arch.get(), 0)->fields()[0].bitpos(), 60);
    // A union with a vector among its fields counts as a vector itself.
    EXPECT_TRUE(kivarch_register_type(arch.get(), 1)->has(TYPE_FLAG_VECTOR));
    // A register of 24 bits without a type is kept, with "long" as its type, and the warning
    // checked next reports the size.
    EXPECT_STREQ(kivarch_register_type(arch.get(), 2)->name(), "long");
    EXPECT_NE(printed().find("Register \"odd\" has an unsupported size (24 bits)"), std::string::npos);
}

} // namespace
} // namespace kiv
