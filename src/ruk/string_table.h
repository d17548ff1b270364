// Collects the names that a format writer will put into a string table.
#pragma once

#include "ruk/hash_table.h"
#include "ruk/types.h"

#include <string_view>
#include <vector>

namespace kiv {

class ruk_string_table {
public:
    enum class layout {
        plain,
        xcoff, // two bytes of length stand before each string
    };

    explicit ruk_string_table(layout style = layout::plain) : style(style) {}

    // Returns the string's offset. With SHARE, an equal string that was added the same way is used again.
    uint32_t add(std::string_view string, bool share);
    uint32_t size() const { return total_size; }
    bool emit(ruk_file* file) const;
    std::vector<byte> contents(byte_order order) const; // what emit writes

private:
    struct entry : ruk_hash_entry {
        bool placed = false;
        uint32_t offset = 0;
    };

    uint32_t place(std::string_view string);

    layout style;
    ruk_hash_table<entry> shared;
    std::vector<std::string_view> in_order;
    uint32_t total_size = 0;
};

} // namespace kiv
