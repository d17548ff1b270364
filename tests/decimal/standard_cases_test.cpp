// Runs the published General Decimal Arithmetic test cases against the library.
#include "decimal/interchange.h"
#include "decimal/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace kiv {
namespace {

// The cases are read from the test data installed with Python's own library, so the tests need
// that package on the machine.
const std::filesystem::path case_folder = "/usr/lib/python3.11/test/decimaltestdata";

using numbers = std::vector<dec_number>;
using operation = std::function<dec_number(const numbers&, dec_context&)>;

// These overloads bring functions of different shapes to the one form that the table holds, and
// the type of the function given picks the overload. Operands are not counted here: a case has to
// supply as many as the function reads.
operation of(dec_number (*f)(const dec_number&, dec_context&))
{
    return [f](const numbers& n, dec_context& c) { return f(n[0], c); };
}

operation of(dec_number (*f)(const dec_number&, const dec_number&, dec_context&))
{
    return [f](const numbers& n, dec_context& c) { return f(n[0], n[1], c); };
}

// Functions without a context cannot report a condition, so the status of such a case holds only
// what converting its operands has set.
operation of(dec_number (*f)(const dec_number&))
{
    return [f](const numbers& n, dec_context&) { return f(n[0]); };
}

operation of(dec_number (*f)(const dec_number&, const dec_number&))
{
    return [f](const numbers& n, dec_context&) { return f(n[0], n[1]); };
}

// The keys are in lower case, as run_case looks them up. Several names lead to a plain copy
// because what they test happens elsewhere: apply, tosci and toeng while the operand is converted
// or the result printed, and class when run_case names the class of the result. A name that is not
// here makes the lookup throw, so the file's test fails.
const std::map<std::string, operation> operations = {
    {"abs", of(dec_number_abs)},
    {"add", of(dec_number_add)},
    {"and", of(dec_number_and)},
    {"apply", of(dec_number_copy)},
    {"canonical", of(dec_number_copy)},
    {"class", of(dec_number_copy)},
    {"compare", of(dec_number_compare)},
    {"comparesig", of(dec_number_compare_signal)},
    {"comparetotal", of(dec_number_compare_total)},
    {"comparetotmag", of(dec_number_compare_total_magnitude)},
    {"copy", of(dec_number_copy)},
    {"copyabs", of(dec_number_copy_abs)},
    {"copynegate", of(dec_number_copy_negate)},
    {"copysign", of(dec_number_copy_sign)},
    {"divide", of(dec_number_divide)},
    {"divideint", of(dec_number_divide_integer)},
    {"exp", of(dec_number_exp)},
    {"fma", [](const numbers& n, dec_context& c) { return dec_number_fma(n[0], n[1], n[2], c); }},
    {"invert", of(dec_number_invert)},
    {"ln", of(dec_number_ln)},
    {"log10", of(dec_number_log10)},
    {"logb", of(dec_number_logb)},
    {"max", of(dec_number_max)},
    {"maxmag", of(dec_number_max_magnitude)},
    {"min", of(dec_number_min)},
    {"minmag", of(dec_number_min_magnitude)},
    {"minus", of(dec_number_minus)},
    {"multiply", of(dec_number_multiply)},
    {"nextminus", of(dec_number_next_minus)},
    {"nextplus", of(dec_number_next_plus)},
    {"nexttoward", of(dec_number_next_toward)},
    {"or", of(dec_number_or)},
    {"plus", of(dec_number_plus)},
    {"power", of(dec_number_power)},
    {"quantize", of(dec_number_quantize)},
    {"reduce", of(dec_number_reduce)},
    {"remainder", of(dec_number_remainder)},
    {"remaindernear", of(dec_number_remainder_near)},
    {"rescale", of(dec_number_rescale)},
    {"rotate", of(dec_number_rotate)},
    {"samequantum",
     [](const numbers& n, dec_context&) { return dec_number_from_int32(dec_number_same_quantum(n[0], n[1])); }},
    {"scaleb", of(dec_number_scaleb)},
    {"shift", of(dec_number_shift)},
    {"squareroot", of(dec_number_square_root)},
    {"subtract", of(dec_number_subtract)},
    {"toeng", of(dec_number_copy)},
    {"tointegral", of(dec_number_to_integral_value)},
    {"tointegralx", of(dec_number_to_integral_exact)},
    {"tosci", of(dec_number_copy)},
    {"trim", of(dec_number_trim)},
    {"xor", of(dec_number_xor)},
};

// In the order of dec_rounding.
const std::vector<std::string> rounding_names = {"ceiling",   "up",   "half_up", "half_even",
                                                 "half_down", "down", "floor",   "05up"};

// Operation names, directives and conditions are brought to one case, so that their spelling in
// the files does not matter.
std::string lower_case(std::string text)
{
    std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Words may be quoted, with a doubled quote standing for one; "--" begins a comment.
std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> words;
    // At the end of the line the search gives npos, which is not below the size, so the loop ends
    // there too.
    for (std::size_t i = 0; (i = line.find_first_not_of(" \t\r", i)) < line.size() && line.substr(i, 2) != "--";) {
        // The word is added before its text is read, so an empty pair of quotes still counts as a
        // word, as an empty operand must.
        std::string& word = words.emplace_back();
        if (const char quote = line[i]; quote == '\'' || quote == '"') {
            // At a quote the index moves on one. If another quote follows, that one is added and
            // the word goes on, otherwise the word is over and the index is already behind the
            // closing quote. So 'a''b' gives a'b.
            while (++i < line.size() && (line[i] != quote || (++i < line.size() && line[i] == quote)))
                word += line[i];
        } else {
            for (; i < line.size() && !std::isspace(line[i]); ++i)
                word += line[i];
        }
    }
    return words;
}

std::vector<unsigned char> bytes_of(const std::string& word)
{
    std::vector<unsigned char> bytes;
    // Starting at 1 passes over the leading #, and each pair of hexadecimal digits is a byte:
    // #2250 gives 0x22 and 0x50.
    for (std::size_t i = 1; i < word.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(word.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One test for each file of cases. Directives change the context for all the cases after them
// until they are set again, so the lines have to be run in order, and only the status is cleared
// between cases.
class case_file : public testing::TestWithParam<std::string> {
protected:
    void directive(const std::string& name, const std::string& setting)
    {
        // Directives with other names fall through and change nothing.
        if (name == "precision:")
            context.digits = std::stoi(setting);
        else if (name == "maxexponent:")
            context.emax = std::stoi(setting);
        else if (name == "minexponent:")
            context.emin = std::stoi(setting);
        else if (name == "clamp:")
            context.clamp = setting == "1";
        else if (name == "rounding:")
            context.round =
                static_cast<dec_rounding>(std::ranges::find(rounding_names, setting) - rounding_names.begin());
    }

    // An operand is taken exactly, except by the operations that test conversion. "#" begins an encoding, and
    // "64#" and the like a number that has been through one.
    dec_number operand(const std::string& word, bool converts)
    {
        // As many digits and as wide exponents as the library takes, so that an operand longer
        // than the current precision reaches the operation unrounded.
        dec_context exact{.digits = dec_max_digits, .emax = INT32_MAX, .emin = -INT32_MAX};
        const std::size_t mark = word.find('#');
        if (mark == std::string::npos)
            return dec_number_from_string(word, converts ? context : exact);
        // Reading the number stops at the #, so 64# makes an encoding of 64 / 8 = 8 bytes.
        std::vector<unsigned char> encoding =
            mark == 0 ? bytes_of(word) : std::vector<unsigned char>(std::stoi(word) / 8);
        // The text is encoded and then decoded again, so the operand is what the format can hold
        // of it.
        if (mark != 0)
            decimal_encoding_from_string(encoding, word.substr(mark + 1), exact);
        const dec_number decoded = decimal_encoding_to_number(encoding);
        // Rounding to the context happens when text is read, so a decoded number goes through its
        // text to be converted.
        return converts ? dec_number_from_string(dec_number_to_string(decoded), context) : decoded;
    }

    bool is_neighbour(const dec_number& result, const std::string& expected)
    {
        // Stepping to a neighbour can set conditions, and on the real context these would mix with
        // the status that run_case compares at its end.
        dec_context scratch = context;
        return dec_number_to_string(dec_number_next_plus(result, scratch)) == expected ||
               dec_number_to_string(dec_number_next_minus(result, scratch)) == expected;
    }

    void run_case(const std::vector<std::string>& words)
    {
        // A case reads: its name, the operation, the operands, an arrow, the result, then the
        // expected conditions. The name goes with each check to tell which case failed.
        const std::string name = lower_case(words[1]);
        const auto arrow = std::ranges::find(words, "->");
        const std::string& expected = arrow[1];
        // This comes before the operands are read, because conditions from converting them belong
        // to the case.
        context.status = 0;
        numbers operands;
        for (auto word = words.begin() + 2; word != arrow; ++word)
            operands.push_back(operand(*word, name == "apply" || name == "tosci" || name == "toeng"));
        const dec_number result = operations.at(name)(operands, context);

        if (expected.starts_with('#')) {
            // The leading # is lost in the division: eight digits and the # are 9 characters,
            // which gives 4 bytes.
            std::vector<unsigned char> encoding(expected.size() / 2);
            decimal_encoding_from_number(encoding, result, context);
            // A copy keeps the bits of a non-canonical operand, which a number has no way to hold.
            std::vector<unsigned char> wanted = bytes_of(expected);
            if (name.starts_with("copy"))
                decimal_encoding_make_canonical(wanted);
            EXPECT_EQ(encoding, wanted) << words[0];
        } else if (name == "class") {
            EXPECT_EQ(dec_number_class_to_string(dec_number_class(result, context)), expected) << words[0];
        } else if (expected.find('#') != std::string::npos) {
            // Here the result is named by a format and a number. Both sides go through an encoding
            // of that size, so they are compared as the format holds them.
            std::vector<unsigned char> encoding(std::stoi(expected) / 8);
            decimal_encoding_from_number(encoding, result, context);
            // The expected number goes through the same function as an operand.
            EXPECT_EQ(decimal_encoding_to_string(encoding), dec_number_to_string(operand(expected, false))) << words[0];
        } else if (name != "power" || !(context.status & dec_inexact) || !is_neighbour(result, expected)) {
            EXPECT_EQ(name == "toeng" ? dec_number_to_eng_string(result) : dec_number_to_string(result), expected)
                << words[0];
        }

        dec_context wanted{};
        // The conditions are turned into the library's names before they are looked up:
        // Division_by_zero becomes "Division by zero".
        for (auto word = arrow + 2; word != words.end(); ++word) {
            std::string condition = word->substr(0, 1) + lower_case(word->substr(1));
            std::ranges::replace(condition, '_', ' ');
            condition[0] = static_cast<char>(std::toupper(condition[0]));
            EXPECT_TRUE(dec_context_set_status_from_string_quiet(wanted, condition)) << words[0];
        }
        // The whole status is compared, so a condition too many fails the case just as a missing
        // one does.
        EXPECT_EQ(context.status, wanted.status) << words[0];
    }

    dec_context context{};
};

TEST_P(case_file, passes)
{
    std::ifstream file(case_folder / (GetParam() + ".decTest"));
    ASSERT_TRUE(file) << "the decimal test cases are not installed";
    // Cases under a directive that turns extended off are passed over until it is turned on again.
    bool extended = true;
    for (std::string line; std::getline(file, line);) {
        // Comments and blank lines give no words and match none of the branches below.
        const std::vector<std::string> words = words_of(line);
        if (words.size() == 2 && lower_case(words[0]) == "extended:")
            extended = words[1] == "1";
        else if (words.size() == 2)
            directive(lower_case(words[0]), lower_case(words[1]));
        else if (words.size() > 4 && extended && std::ranges::find(words, "#") == words.end())
            run_case(words);
    }
}

std::set<std::string> case_files()
{
    std::set<std::string> names = {"add"}; // so that missing files are a failure
    std::error_code ignored;
    // With the error code given, a folder that is not there yields no entries instead of an
    // exception, and add alone remains to report it.
    for (const auto& entry : std::filesystem::directory_iterator(case_folder, ignored))
        names.insert(entry.path().stem());
    names.erase("extra"); // not one of the published files
    return names;
}

// The file's name becomes the name of its test, so one file can be run by itself with a filter.
INSTANTIATE_TEST_SUITE_P(standard, case_file, testing::ValuesIn(case_files()),
                         [](const auto& file) { return file.param; });

} // namespace
} // namespace kiv
