// Structured output as a person reads it: fields padded to their columns, and no names.
#pragma once

#include "ui/ui_out.h"

namespace kiv {

// Writes to whatever the standard output stream is at the time, unless it has been redirected.
class cli_out final : public ui_out {
public:
    cli_out() { lists_source = true; }

    void text(std::string_view text) override;
    void spaces(int count) override;
    void wrap_hint(std::string_view indent) override;
    void flush() override;
    bool redirect(ui_file* stream) override;

private:
    void do_table_begin(int columns, int rows, std::string_view id) override;
    void do_table_header(const ui_out_column& column) override;
    void do_table_body() override;
    void do_table_end() override;
    void do_field(field_layout layout, std::string_view name, std::string_view contents) override;
    void do_field_skip(field_layout layout, std::string_view name) override;
    void do_message(std::string_view message) override;

    ui_file& stream() const;

    std::vector<ui_file*> redirections_;
    bool in_empty_table_ = false;
};

} // namespace kiv
