// The canonical spellings of the C++ names of one object file, by where each name lies in its section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

class obstack;

// The linker has merged equal strings, so the address of a name stands for its text and one parse serves every unit.
// Nearly every name is looked up once or twice, so the table is open-addressed pairs: a search is one cache miss.
class canonical_name_table {
public:
    // Null for a name not seen yet.
    const char* find(const char* name) const;
    // NAME must not be in the table yet.
    void add(const char* name, const char* canonical);

private:
    struct entry {
        const char* name;
        const char* canonical;
    };

    std::size_t home_of(const char* name) const;
    void grow();

    std::vector<entry> entries_; // a power of two of them, at most half used; null names are free
    std::size_t count_ = 0;
    int shift_ = 0;
};

// The canonical spellings of the C++ names that the reader builds from a DIE and its scopes, by their text: each unit
// names again the classes and functions of the headers that it shares with the others, and spelling a name is a parse.
class canonical_text_table {
public:
    // The text's canonical spelling, in POOL; the same pointer for the same text.
    const char* canonical(std::string_view text, obstack& pool);
    // The same for a text that is known to be spelt canonically.
    const char* keep(std::string_view text, obstack& pool);

private:
    // The texts are long, and hashed eight bytes at a time.
    struct text_hash {
        std::size_t operator()(std::string_view text) const;
    };

    std::unordered_map<std::string_view, const char*, text_hash> spellings_; // both sides lie in the pool
};

} // namespace kiv
