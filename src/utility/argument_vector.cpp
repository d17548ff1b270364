#include "utility/argument_vector.h"

#include "utility/file_name.h"
#include "utility/process.h"
#include "utility/text.h"

#include <optional>

namespace kiv {
namespace {

std::string take_word(std::string_view& text)
{
    std::string word;
    char open_quote = 0;
    while (!text.empty() && (open_quote || !is_space(text.front()))) {
        const char c = take_front(text, 1).front();
        if (c == '\\')
            word += take_front(text, 1);
        else if (open_quote ? c == open_quote : c == '\'' || c == '"')
            open_quote = open_quote ? 0 : c;
        else
            word += c;
    }
    return word;
}

std::optional<std::string> read_response_file(const char* name)
{
    const file_ptr file(may_open_as_file(name, true) ? std::fopen(name, "r") : nullptr);
    if (!file || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    std::string text;
    for (int c; (c = std::getc(file.get())) != EOF;)
        text += static_cast<char>(c);
    return std::ferror(file.get()) ? std::nullopt : std::optional(text);
}

} // namespace

std::vector<std::string> argv_build(std::string_view text)
{
    std::vector<std::string> words;
    text = skip_spaces(text);
    do {
        words.push_back(take_word(text));
        text = skip_spaces(text);
    } while (!text.empty());
    return words;
}

bool argv_write(std::span<const std::string> words, std::FILE* file)
{
    std::string text;
    for (const std::string& word : words) {
        if (word.empty())
            text += "\"\"";
        for (char c : word) {
            if (is_space(c) || c == '\'' || c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '\n';
    }
    return file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

void argv_expand(std::vector<std::string>& words)
{
    int budget = 2000; // a file may name itself
    for (std::size_t i = 1; i < words.size();) {
        const bool names_file = words[i].starts_with('@');
        if (names_file && --budget == 0) {
            std::fprintf(stderr, "%s: error: too many @-files encountered\n", words[0].c_str());
            exit_with_hook(1);
        }
        const std::optional<std::string> text = names_file ? read_response_file(words[i].c_str() + 1) : std::nullopt;
        if (!text) {
            ++i;
            continue;
        }
        const auto place = words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        if (!skip_spaces(*text).empty()) {
            const std::vector<std::string> inserted = argv_build(*text);
            words.insert(place, inserted.begin(), inserted.end());
        }
    }
}

} // namespace kiv
