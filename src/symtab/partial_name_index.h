// An object file's partial symbols by name. A lookup by name then reads the few symbols that could answer to the name
// instead of every symbol of every unit; it still asks each of them whether it answers.
#pragma once

#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/function_ref.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kiv {

class partial_name_index {
public:
    struct candidate {
        partial_symtab* pst;
        partial_symbol* sym;
        bool global; // else in the unit's statics
    };

    // Made when it is first asked for, and again when the units have changed since.
    static const partial_name_index& of(objfile* file);
    // Whether `of` would find it made.
    static bool is_made(const objfile* file) { return file->partial_names && file->partial_names->describes(file); }

    // Offers every symbol whose search name answers to `name` (search_name_answers_to), and some others. The units come
    // in the order of the object file's list, and each unit's globals before its statics. A symbol may come twice.
    void for_each_candidate(std::string_view name, function_ref<void(const candidate&)> visit) const;

private:
    explicit partial_name_index(objfile* file);
    bool describes(const objfile* file) const;

    // What the index was made of: a unit's slices of the object file's lists.
    struct unit_shape {
        partial_symtab* pst;
        std::size_t globals_start, global_count, statics_start, static_count;
        bool operator==(const unit_shape&) const = default;
    };

    std::vector<unit_shape> units_;
    std::size_t global_list_size_ = 0, static_list_size_ = 0;
    mutable std::uint64_t compared_at_changes_; // the object file's count of changes to its units when last compared
    // The symbols by bucket: bucket b holds the entries from starts_[b] to starts_[b + 1].
    std::vector<std::uint32_t> starts_;
    // Each entry is set as the index is made, so none is cleared first.
    std::unique_ptr<partial_symbol*[]> symbols_;
    std::unique_ptr<std::uint32_t[]> owners_; // twice the unit's number, plus one for a static
};

} // namespace kiv
