#include "mi/output.h"

#include "common/errors.h"
#include "ui/escapes.h"

namespace kiv {
namespace {

mi_console_file console_stream('~'), log_stream('&'), target_stream('@');

void write_line(std::string_view line)
{
    mi_raw_output->write(line);
    mi_raw_output->write("\n");
    mi_raw_output->flush();
}

int alignment_code(ui_align alignment)
{
    return static_cast<int>(alignment) - static_cast<int>(ui_align::center);
}

} // namespace

std::string mi_out::take_body()
{
    first_in_group_ = false;
    return body_.take();
}

// What goes elsewhere leaves the body as it was: a field that follows still knows whether it comes first in its group.
std::string mi_out::take_fields()
{
    if (redirections_.empty())
        return take_body();
    auto* memory = dynamic_cast<mem_file*>(redirections_.back().stream);
    first_in_group_ = false;
    return memory ? memory->take() : std::string();
}

bool mi_out::redirect(ui_file* stream)
{
    if (stream) {
        redirections_.push_back({stream, first_in_group_});
    } else if (!redirections_.empty()) {
        first_in_group_ = redirections_.back().first_in_group;
        redirections_.pop_back();
    }
    return true;
}

void mi_out::put(std::string_view text)
{
    (redirections_.empty() ? body_ : *redirections_.back().stream).write(text);
}

void mi_out::put_item(std::string_view name, std::string_view text)
{
    put(string_printf("%s%s%s%s", std::exchange(first_in_group_, false) ? "" : ",", name, name.empty() ? "" : "=", text));
}

void mi_out::do_field(field_layout, std::string_view name, std::string_view text)
{
    put_item(name, mi_quoted(text));
}

void mi_out::do_begin(ui_out_type kind, std::string_view id)
{
    put_item(id, kind == ui_out_type::tuple ? "{" : "[");
    first_in_group_ = true;
}

void mi_out::do_end(ui_out_type kind)
{
    put(kind == ui_out_type::tuple ? "}" : "]");
    first_in_group_ = false;
}

void mi_out::do_table_begin(int columns, int rows, std::string_view id)
{
    do_begin(ui_out_type::tuple, id);
    do_field({}, "nr_rows", std::to_string(rows));
    do_field({}, "nr_cols", std::to_string(columns));
    do_begin(ui_out_type::list, "hdr");
}

void mi_out::do_table_header(const ui_out_column& column)
{
    do_begin(ui_out_type::tuple, {});
    do_field({}, "width", std::to_string(column.width));
    do_field({}, "alignment", std::to_string(alignment_code(column.alignment)));
    do_field({}, "col_name", column.name);
    do_field({}, "colhdr", column.header);
    do_end(ui_out_type::tuple);
}

void mi_out::do_table_body()
{
    do_end(ui_out_type::list);
    do_begin(ui_out_type::list, "body");
}

void mi_out::do_table_end()
{
    do_end(ui_out_type::list);
    do_end(ui_out_type::tuple);
}

void mi_console_file::write(std::string_view text)
{
    pending_ += text;
    if (text.find('\n') != std::string_view::npos)
        flush();
}

void mi_console_file::flush()
{
    if (!pending_.empty())
        write_line(prefix_ + mi_quoted(std::exchange(pending_, {})));
}

output_streams mi_streams()
{
    return {&console_stream, &log_stream, &log_stream, &target_stream, &target_stream};
}

void mi_write_record(std::string_view record)
{
    for (mi_console_file* stream : {&console_stream, &log_stream, &target_stream})
        stream->flush();
    write_line(record);
}

void mi_write_prompt()
{
    mi_write_record("(kiv) ");
}

std::string mi_quoted(std::string_view text)
{
    return '"' + escaped_string(text, '"') + '"';
}

int mi_version()
{
    const auto* output = dynamic_cast<const mi_out*>(current_uiout);
    KIV_ASSERT(output != nullptr);
    return output->version();
}

} // namespace kiv
