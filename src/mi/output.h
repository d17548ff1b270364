// What the machine interface writes: records, one to a line, and nothing else.
#pragma once

#include "ui/ui_file.h"
#include "ui/ui_out.h"

namespace kiv {

// Where finished records go.
inline ui_file* mi_raw_output = nullptr;

// Collects the body of a record. Every field at its top level follows a comma, so a head and the body make a record.
class mi_out final : public ui_out {
public:
    explicit mi_out(int version = 2) : version_(version) {}

    int version() const override { return version_; }

    // Leaves it empty.
    std::string take_body();
    // What has been written where fields go now: the body, or a redirection into memory, whose fields may make a
    // record of their own (the stop of a program that ends in a called function, say).
    std::string take_fields();

    bool is_mi_like_p() const override { return true; }
    bool redirect(ui_file* stream) override;

private:
    void do_table_begin(int columns, int rows, std::string_view id) override;
    void do_table_header(const ui_out_column& column) override;
    void do_table_body() override;
    void do_table_end() override;
    void do_begin(ui_out_type kind, std::string_view id) override;
    void do_end(ui_out_type kind) override;
    void do_field(field_layout layout, std::string_view name, std::string_view text) override;

    void put_item(std::string_view name, std::string_view text);
    void put(std::string_view text);

    int version_;
    mem_file body_;
    struct redirection {
        ui_file* stream;
        bool first_in_group; // of the body, when the redirection began
    };
    std::vector<redirection> redirections_;
    bool first_in_group_ = false;
};

// Wraps plain text in stream records. One ends with the write that brings a newline, or at a flush.
class mi_console_file final : public ui_file {
public:
    explicit mi_console_file(char prefix) : prefix_(prefix) {}

    void write(std::string_view text) override;
    void flush() override;

private:
    char prefix_;
    std::string pending_;
};

// The console's "~", the log's "&" and the target's "@".
output_streams mi_streams();

// Writes one line, after any text that the streams still hold.
void mi_write_record(std::string_view record);
void mi_write_prompt();

// In quotes, and escaped.
std::string mi_quoted(std::string_view text);

// The version of the interpreter that is running a command.
int mi_version();

} // namespace kiv
