/*
 * Lays out structured output as plain text on the innermost redirection or, without one, on
 * standard output. Table headers and fields both go through do_field, which pads them alike so
 * that the columns line up. A table begun with no rows silences text, fields and messages until
 * its end.
 */
#include "ui/cli_out.h"

#include "common/errors.h"
#include "ui/escapes.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

ui_file& cli_out::stream() const
{
    // Looked up at each write, so a replaced standard output stream is followed at once.
    return redirections_.empty() ? *std_out_stream : *redirections_.back();
}

void cli_out::text(std::string_view text)
{
    if (!in_empty_table_)
        filtered_fputs(text, stream());
}

void cli_out::spaces(int count)
{
    text(spaces_string(count));
}

void cli_out::wrap_hint(std::string_view indent)
{
    if (!in_empty_table_)
        set_wrap_point(indent);
}

void cli_out::flush()
{
    stream().flush();
}

bool cli_out::redirect(ui_file* stream)
{
    // Null undoes the latest redirection, so the calls must nest; there has to be one to undo.
    KIV_ASSERT(stream || !redirections_.empty());
    if (stream)
        redirections_.push_back(stream);
    else
        redirections_.pop_back();
    return true;
}

void cli_out::do_table_begin(int, int rows, std::string_view)
{
    in_empty_table_ = rows == 0;
}

void cli_out::do_table_header(const ui_out_column& column)
{
    do_field({column.width, column.alignment}, {}, column.header);
}

void cli_out::do_table_body()
{
    text("\n");
}

void cli_out::do_table_end()
{
    in_empty_table_ = false;
}

// A field may hold a name from the program file, which is shown as the machine interface shows it.
void cli_out::do_field(field_layout layout, std::string_view, std::string_view raw_contents)
{
    const std::string contents = with_visible_controls(raw_contents);
    if (layout.alignment == ui_align::none) {
        text(contents);
        return;
    }
    // Width 10 and 7 bytes leave 3 blanks: centred, 2 go before and 1 after. Longer contents are
    // not cut, and still get the parting blank.
    const int excess = std::max(layout.width - static_cast<int>(contents.size()), 0);
    const int after = layout.alignment == ui_align::left ? excess : layout.alignment == ui_align::center ? excess / 2 : 0;
    spaces(excess - after);
    text(contents);
    spaces(after + 1); // one blank parts the columns
}

void cli_out::do_field_skip(field_layout layout, std::string_view name)
{
    // Empty contents still fill the column, so later fields stay in place.
    do_field(layout, name, "");
}

void cli_out::do_message(std::string_view message)
{
    if (!in_empty_table_)
        stream().write(message);
}

} // namespace kiv
