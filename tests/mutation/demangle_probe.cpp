// Demangles each line of its input under each of the demangler's sets of options that the debugger uses, and prints
// every answer on a line of its own ("-" for a name it refuses), then what the name's constructor and destructor
// variants are. Two builds that print the same for the same input demangle alike. With --options WORD only that set
// is used, and with --repeat N each name is demangled N times, printed once, which serves for measuring.
//
// It checks on its own that the demangling that notes its qualifiers gives the same text, and says that a qualifier
// may end a parameter or an argument wherever one does; it reports each name where not, and then fails.
#include "support/demangle_option_sets.h"
#include "utility/demangle/demangle.h"
#include "utility/demangle/itanium.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {
namespace {

void print_answer(const std::optional<std::string>& answer)
{
    if (answer)
        std::fwrite(answer->data(), 1, answer->size(), stdout);
    else
        std::fputc('-', stdout);
    std::fputc('\n', stdout);
}

// What a caller that drops the qualifiers of parameters tests for, on the text alone.
bool qualifier_ends_item(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == ',' || text[at] == ')')
            for (const std::string_view keyword : {" const", " volatile", " restrict"})
                if (text.substr(0, at).ends_with(keyword))
                    return true;
    return false;
}

bool notes_its_qualifiers(std::string_view name, demangle_options options)
{
    const std::optional<std::string> plain = demangle_name(name, options);
    const std::optional<demangling> noted = demangle_name_noting_qualifiers(name, options);
    if (!plain || !noted)
        return !plain && !noted;
    return plain == noted->text && (noted->qualifier_may_end_item || !qualifier_ends_item(*plain));
}

std::optional<unsigned> argument_number(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

int run(int argc, char** argv)
{
    std::vector<demangle_options> sets(std::begin(demangle_option_sets), std::end(demangle_option_sets));
    bool structors = true;
    unsigned repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::optional<unsigned> value = argument_number(argv[i + 1]);
        if (!value) {
            std::fprintf(stderr, "bad number \"%s\"\n", argv[i + 1]);
            return 2;
        }
        if (flag == "--options") {
            sets = {*value};
            structors = false;
        } else if (flag == "--repeat") {
            repeat = *value;
        } else {
            std::fprintf(stderr, "usage: demangle_probe [--options WORD] [--repeat N] < names\n");
            return 2;
        }
    }

    int faults = 0;
    std::string input;
    std::array<char, 1 << 16> block;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), stdin)) > 0;)
        input.append(block.data(), got);
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        const std::string_view name(input.data() + at, end - at);
        at = end + 1;
        for (const demangle_options options : sets) {
            std::optional<std::string> answer;
            for (unsigned i = 0; i < repeat; ++i)
                answer = demangle_itanium(name, options);
            print_answer(answer);
        }
        if (structors) {
            std::printf("%d %d\n", static_cast<int>(demangle_is_ctor(name)), static_cast<int>(demangle_is_dtor(name)));
            if (!notes_its_qualifiers(name, shown_demangle_options | demangle_return_drop)) {
                std::fprintf(stderr, "qualifiers not noted: %.*s\n", static_cast<int>(name.size()), name.data());
                ++faults;
            }
        }
    }
    return faults == 0 ? 0 : 1;
}

} // namespace
} // namespace kiv

int main(int argc, char** argv)
{
    return kiv::run(argc, argv);
}
