// A cheap test on a linkage name, passed by every minimal symbol whose demangled name answers to a given name, so that
// a lookup by demangled name need demangle only the names that pass it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class demangled_name_filter {
public:
    // Lets every name through.
    demangled_name_filter() = default;
    // For a lookup of `wanted` among names whose demangled forms were made in the automatic style or the V3 ABI's;
    // with `without_return_types`, among the names of function templates' instances without their return types.
    explicit demangled_name_filter(std::string_view wanted, bool without_return_types = false);

    // False when nothing can be told from the wanted name, and every name must be demangled to be compared.
    bool filters() const { return !words_.empty(); }

    // False only when the demangled form of the name cannot answer to the wanted one.
    bool may_answer(const char* linkage_name) const;

    // Whether a name passes whatever the words; other names pass only if they hold the first (and every other) word.
    static bool passes_any_filter(const char* linkage_name);
    // What such a name is: one in another language's form, told by its start, or one that holds a vendor's qualifier,
    // which begins with the mark and a digit.
    static bool is_other_languages_name(const char* linkage_name)
    {
        // Nearly every name of a large program begins "_Z", which no other language's form does.
        return !(linkage_name[0] == '_' && linkage_name[1] == 'Z') && has_other_languages_mangling(linkage_name);
    }
    static constexpr char vendor_qualifier_mark = 'U';
    static bool is_vendor_qualifier_at(const char* at);
    std::string_view first_word() const { return words_.front(); }

private:
    static bool has_other_languages_mangling(const char* linkage_name);

    std::vector<std::string> words_; // each must appear in the linkage name as it stands
};

} // namespace kiv
