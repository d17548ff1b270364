#include "ui/query.h"

#include "common/options.h"
#include "ui/console.h"
#include "ui/output.h"
#include "utility/ascii.h"

#include <optional>

namespace kiv {
namespace {

void annotate_query(const char* keyword)
{
    if (annotation_level > 1)
        filtered_printf("\n\032\032%s\n", keyword);
}

void flush_output()
{
    set_wrap_point("");
    std_out_stream->flush();
}

bool is_line_end(int c)
{
    return c == '\n' || c == '\r' || c == EOF;
}

// The first character of the next line, or EOF.
int read_answer()
{
    const int first = console.read_character(stdin);
    if (first != '\n' && first != EOF)
        while (!is_line_end(console.read_character(stdin))) {}
    std::clearerr(stdin);
    return first;
}

class question {
public:
    question(std::string_view text, query_default preferred)
        : text_(text), has_default_(preferred != query_default::none), default_(preferred != query_default::no),
          yes_label_(preferred == query_default::yes ? "[y]" : "y"), no_label_(default_ ? "n" : "[n]")
    {}

    bool default_answer() const { return default_; }

    bool answer_unasked() const
    {
        set_wrap_point("");
        filtered_printf("%s(%s or %s) [answered %c; input not from terminal]\n", text_, yes_label_, no_label_,
                        default_letter());
        std_out_stream->flush();
        return default_;
    }

    // Nothing if the reply was neither yes nor no.
    std::optional<bool> ask_once() const
    {
        flush_output();
        annotate_query("pre-query");
        filtered_printf("%s(%s or %s) ", text_, yes_label_, no_label_);
        annotate_query("query");
        flush_output();

        const int reply = read_answer();
        if (reply == EOF) {
            filtered_printf("EOF [assumed %c]\n", default_letter());
            return default_;
        }
        if (const char letter = to_upper(static_cast<char>(reply)); letter == 'Y' || letter == 'N')
            return letter == 'Y';
        if (has_default_ && is_line_end(reply))
            return default_;
        filtered_printf("Please answer %s or %s.\n", yes_label_, no_label_);
        return std::nullopt;
    }

private:
    char default_letter() const { return default_ ? 'Y' : 'N'; }

    std::string_view text_;
    bool has_default_;
    bool default_;
    const char* yes_label_;
    const char* no_label_;
};

} // namespace

bool query_user_with_default(std::string_view text, query_default preferred)
{
    const question asked(text, preferred);
    if (!confirm_operations || server_command)
        return asked.default_answer();
    if (!console.input_from_terminal || !console.input_from_terminal())
        return asked.answer_unasked();
    if (query_hook)
        return query_hook(text);

    std::optional<bool> answer;
    while (!answer)
        answer = asked.ask_once();
    annotate_query("post-query");
    return *answer;
}

} // namespace kiv
