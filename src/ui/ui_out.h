// Structured output. A command describes its result as tables, tuples, lists and named fields; the console renders
// that as aligned text, the machine interface as a record. An empty name or identifier means none.
#pragma once

#include "common/basic_types.h"
#include "utility/format.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class mem_file;
struct kivarch;
struct ui_file;

enum class ui_align { left, center, right, none };
enum class ui_out_type { tuple, list };

struct ui_out_column {
    int width;
    ui_align alignment;
    std::string name;
    std::string header;
};

// The public half keeps the books on nesting and columns; a renderer supplies the protected half.
struct ui_out {
    virtual ~ui_out() = default;

    // Inside a `ui_out_table`: one header for each column, then the body, whose rows are tuples.
    void table_header(int width, ui_align alignment, std::string_view name, std::string_view header);
    void table_body();

    // Columns are counted from 1. Null outside a table and past its last column.
    const ui_out_column* query_field(int column_number) const;

    void field_int(std::string_view name, int number);
    void field_int_aligned(int width, ui_align alignment, std::string_view name, int number);
    void field_string(std::string_view name, std::string_view text);
    void field_address(kivarch* arch, std::string_view name, core_addr address);
    void field_skip(std::string_view name);

    // Empties the stream. An empty one makes a skipped field.
    void field_stream(std::string_view name, mem_file& stream);

    // Unlike a string field, it is not padded to its column.
    template <class... Args>
    void field_fmt(std::string_view name, format_text<Args...> format, const Args&... args)
    {
        field_unpadded(name, string_printf(format, args...));
    }

    // For people only: the machine interface drops these.
    virtual void text(std::string_view) {}
    virtual void spaces(int) {}
    virtual void wrap_hint(std::string_view) {}

    // Like `text`, but not paged.
    template <class... Args>
    void message(format_text<Args...> format, const Args&... args)
    {
        do_message(string_printf(format, args...));
    }

    virtual void flush() {}
    virtual bool is_mi_like_p() const { return false; }
    // The version of the machine interface that this renders, or 0 for output meant for people.
    virtual int version() const { return 0; }

    // Sends output to `stream` until a call with null undoes that. False if this renderer cannot.
    virtual bool redirect(ui_file*) { return false; }

    // Whether source lines may be listed here.
    bool lists_source = false;

    // What the scope guards below call.
    void table_begin(int columns, int rows, std::string_view id);
    void table_end();
    void push_level(ui_out_type kind, std::string_view id);
    void pop_level(ui_out_type kind);

protected:
    struct field_layout {
        int width = 0;
        ui_align alignment = ui_align::none;
    };

    virtual void do_table_begin(int /*columns*/, int /*rows*/, std::string_view /*id*/) {}
    virtual void do_table_header(const ui_out_column&) {}
    virtual void do_table_body() {}
    virtual void do_table_end() {}
    virtual void do_begin(ui_out_type, std::string_view /*id*/) {}
    virtual void do_end(ui_out_type) {}
    virtual void do_field(field_layout, std::string_view /*name*/, std::string_view /*text*/) {}
    virtual void do_field_skip(field_layout, std::string_view /*name*/) {}
    virtual void do_message(std::string_view) {}

private:
    struct table_state {
        std::size_t promised_columns;
        std::size_t row_depth;
        bool in_body = false;
        std::vector<ui_out_column> columns;
        std::size_t next_column = 0;
    };

    field_layout next_field();
    void field_unpadded(std::string_view name, std::string_view text);

    std::vector<ui_out_type> levels_;
    std::optional<table_state> table_;
};

// Where commands report. Never null.
extern ui_out* current_uiout;

// Where the top-level interpreter reports, which it sets when it is installed; null early in start-up.
inline ui_out* top_level_uiout = nullptr;

// Whether the session is with a front end through the machine interface, whatever is current just now.
inline bool top_level_is_mi_like()
{
    return top_level_uiout && top_level_uiout->is_mi_like_p();
}

template <ui_out_type Kind>
class [[nodiscard]] ui_out_level {
public:
    explicit ui_out_level(ui_out& uiout, std::string_view id = {}) : uiout_(uiout) { uiout.push_level(Kind, id); }
    ui_out_level(const ui_out_level&) = delete;
    ~ui_out_level() { uiout_.pop_level(Kind); }

private:
    ui_out& uiout_;
};

using ui_out_tuple = ui_out_level<ui_out_type::tuple>;
using ui_out_list = ui_out_level<ui_out_type::list>;

// On the console a table of no rows prints nothing, not even its headers.
class [[nodiscard]] ui_out_table {
public:
    ui_out_table(ui_out& uiout, int columns, int rows, std::string_view id) : uiout_(uiout)
    {
        uiout.table_begin(columns, rows, id);
    }
    ui_out_table(const ui_out_table&) = delete;
    ~ui_out_table() { uiout_.table_end(); }

private:
    ui_out& uiout_;
};

// Warns if the renderer cannot be redirected.
class [[nodiscard]] ui_out_redirection {
public:
    ui_out_redirection(ui_out& uiout, ui_file& stream);
    ui_out_redirection(const ui_out_redirection&) = delete;
    ~ui_out_redirection();

private:
    ui_out* redirected_;
};

} // namespace kiv
