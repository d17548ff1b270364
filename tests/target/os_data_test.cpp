// OS data: documents of a target parsed into rows and shown as tables.
#include "support/debugger.h"
#include "target/os_data.h"
#include "target/target.h"
#include "target/target_vector.h"

#include <map>

namespace kiv {
namespace {

// Serves canned XML documents to the OS data commands through a target that answers reads of
// TARGET_OBJECT_OSDATA and refuses all other transfers. The test fills this map, the fixture
// pushes the target, and "info os" and get_os_data_table then reach answer_osdata, which looks a
// document up by the annex of the request. The map belongs to the whole process and nothing here
// empties it.
std::map<std::string, std::string, std::less<>> documents;

longest answer_osdata(target_vector*, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_OSDATA || request.is_write())
        return -1;
    const auto document = documents.find(request.annex);
    // A name without a document is an error, -1, while an empty document gives 0 at its first
    // read; the different outputs for "missing" and "empty" below rest on this.
    if (document == documents.end())
        return -1;
    const std::string& text = document->second;
    // The end of the document is reported as 0. Leaving here also keeps the unsigned subtraction
    // below from wrapping round.
    if (request.offset >= text.size())
        return 0;
    // A text of 100 bytes read 64 at a time gives 64, then 36, then 0.
    const std::size_t length = std::min<std::size_t>(request.length(), text.size() - request.offset);
    std::copy_n(text.begin() + request.offset, length, request.read_buffer.begin());
    return static_cast<longest>(length);
}

class os_data_test : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        // Static because the target stack is handed its address and goes on using it after SetUp
        // has returned.
        static target_vector system{
            .to_shortname = "system",
            .to_longname = "a system that describes itself",
            .to_doc = "OS data and nothing else.",
            .to_stratum = process_stratum,
            .to_xfer_partial = answer_osdata,
            .to_magic = target_magic,
        };
        add_target(&system);
        push_target(&system);
    }
};

TEST_F(os_data_test, tables_and_their_columns)
{
    // The empty annex is what "info os" without an argument asks for: the list of types.
    documents[""] = R"(<?xml version="1.0"?>
<osdata type="types">
  <item><column name="Type">processes</column><column name="Description">Listing of all processes</column>
        <column name="Title">Processes</column></item>
  <item><column name="Type">threads</column><column name="Description">Listing of all threads</column>
        <column name="Title">Threads</column></item>
</osdata>)";
    documents["processes"] = R"(<osdata type="processes">
  <item><column name="pid">7</column></item>
  <item><column name="pid">8</column><column name="user">root</column></item>
</osdata>)";
    documents["none"] = R"(<osdata type="none"></osdata>)";
    // XML allows a single root element, so the second one makes the whole document fail and no
    // table is shown.
    documents["twice"] = R"(<osdata type="a"></osdata><osdata type="b"></osdata>)";
    documents["empty"] = "";

    // The titles are left out on the console.
    EXPECT_EQ(command("info os"), "Type       Description \n"
                                  "processes  Listing of all processes \n"
                                  "threads    Listing of all threads \n");
    // Rows with fewer cells show only theirs; the headers follow the last row.
    EXPECT_EQ(command("info os processes"), "pid        user       \n"
                                            "7          \n"
                                            "8          root       \n");
    EXPECT_EQ(command("info os none"), "");

    const os_data_table rows = get_os_data_table("processes");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*os_data_column(rows[1], "user"), "root");
    // A cell the row lacks gives a null pointer, so callers must test before they dereference.
    EXPECT_EQ(os_data_column(rows[0], "user"), nullptr);

    EXPECT_EQ(command("info os missing"), "Can not fetch data now.");
    EXPECT_EQ(command("info os twice"),
              "\nwarning: while parsing osdata: junk after document element\nCan not fetch data now.");
    EXPECT_EQ(command("info os empty"),
              "\nwarning: Empty data returned by target.  Wrong osdata type?\nCan not fetch data now.");
}

} // namespace
} // namespace kiv
