#include "ui/ui_out.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "ui/ui_file.h"

namespace kiv {
namespace {

ui_out discarding_uiout; // until an interpreter supplies its own

} // namespace

ui_out* current_uiout = &discarding_uiout;

void ui_out::table_begin(int columns, int rows, std::string_view id)
{
    if (table_)
        KIV_INTERNAL_ERROR("tables cannot be nested; table_begin found before previous table_end.");
    table_ = table_state{.promised_columns = static_cast<std::size_t>(columns), .row_depth = levels_.size() + 1};
    do_table_begin(columns, rows, id);
}

void ui_out::table_header(int width, ui_align alignment, std::string_view name, std::string_view header)
{
    if (!table_ || table_->in_body)
        KIV_INTERNAL_ERROR("table header must be specified after table_begin and before table_body.");
    table_->columns.push_back({width, alignment, std::string(name.empty() ? header : name), std::string(header)});
    do_table_header(table_->columns.back());
}

void ui_out::table_body()
{
    if (!table_)
        KIV_INTERNAL_ERROR("table_body outside a table is not valid; it must be after a table_begin and before a "
                           "table_end.");
    if (table_->in_body)
        KIV_INTERNAL_ERROR("extra table_body call not allowed; there must be only one table_body after a table_begin "
                           "and before a table_end.");
    if (table_->columns.size() != table_->promised_columns)
        KIV_INTERNAL_ERROR("number of headers differ from number of table columns.");
    table_->in_body = true;
    do_table_body();
}

void ui_out::table_end()
{
    if (!table_)
        KIV_INTERNAL_ERROR("misplaced table_end or missing table_begin.");
    table_.reset();
    do_table_end();
}

const ui_out_column* ui_out::query_field(int column_number) const
{
    if (!table_ || column_number < 1 || column_number > std::ssize(table_->columns))
        return nullptr;
    return &table_->columns[column_number - 1];
}

void ui_out::push_level(ui_out_type kind, std::string_view id)
{
    if (table_ && !table_->in_body)
        KIV_INTERNAL_ERROR("table header or table_body expected; lists must be specified after table_body.");
    next_field(); // it is one field of its parent
    levels_.push_back(kind);
    if (table_ && levels_.size() == table_->row_depth)
        table_->next_column = 0;
    do_begin(kind, id);
}

void ui_out::pop_level(ui_out_type kind)
{
    KIV_ASSERT(!levels_.empty() && levels_.back() == kind);
    levels_.pop_back();
    do_end(kind);
}

// The fields of a row take the columns in turn. All others have no layout.
ui_out::field_layout ui_out::next_field()
{
    if (table_ && !table_->in_body)
        KIV_INTERNAL_ERROR("table_body missing; table fields must be specified after table_body and inside a list.");
    if (!table_ || levels_.size() != table_->row_depth || table_->next_column == table_->columns.size())
        return {};
    const ui_out_column& column = table_->columns[table_->next_column++];
    return {column.width, column.alignment};
}

void ui_out::field_int(std::string_view name, int number)
{
    field_string(name, std::to_string(number));
}

void ui_out::field_int_aligned(int width, ui_align alignment, std::string_view name, int number)
{
    next_field();
    do_field({width, alignment}, name, std::to_string(number));
}

void ui_out::field_string(std::string_view name, std::string_view text)
{
    do_field(next_field(), name, text);
}

void ui_out::field_unpadded(std::string_view name, std::string_view text)
{
    do_field({.alignment = next_field().alignment}, name, text);
}

void ui_out::field_address(kivarch* arch, std::string_view name, core_addr address)
{
    field_string(name, format_target_address_padded(arch, address));
}

void ui_out::field_skip(std::string_view name)
{
    do_field_skip(next_field(), name);
}

void ui_out::field_stream(std::string_view name, mem_file& stream)
{
    if (stream.text().empty())
        field_skip(name);
    else
        field_string(name, stream.take());
}

ui_out_redirection::ui_out_redirection(ui_out& uiout, ui_file& stream)
    : redirected_(uiout.redirect(&stream) ? &uiout : nullptr)
{
    if (!redirected_)
        report_warning("Current output protocol does not support redirection");
}

ui_out_redirection::~ui_out_redirection()
{
    if (redirected_)
        redirected_->redirect(nullptr);
}

} // namespace kiv
