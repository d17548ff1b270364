// The string sections of an ELF output: names are added while the file is being prepared, each use holding a
// reference; a name that ends another kept name is stored inside it. Indices hold throughout, offsets only once the
// table is finalized.
#pragma once

#include "ruk/string_table.h"
#include "ruk/types.h"
#include "utility/obstack.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

class ruk_elf_strtab {
public:
    static constexpr size_t failed = static_cast<size_t>(-1);

    ruk_elf_strtab();

    // The index of STRING, the same for every add of the same text; 0 for the empty string. Without COPY the caller
    // keeps the text alive until the table is emitted.
    size_t add(std::string_view string, bool copy);
    void addref(size_t index);
    void delref(size_t index);
    void clear_all_refs();

    // The entry count before finalizing, the size of the section after.
    size_t size() const { return finalized ? section_size : entries.size(); }
    void finalize();
    // Consumes one reference of the string.
    uint32_t offset(size_t index);
    bool emit(ruk_file* file);

private:
    struct entry {
        std::string_view string;
        int32_t length = 0; // after finalizing: kept length, 0 when dropped, negative when inside another
        uint32_t refcount = 0;
        uint32_t offset = 0;
        size_t owner = 0; // the entry whose tail this one is
    };

    std::unordered_map<std::string_view, size_t> by_text;
    std::vector<entry> entries; // entry 0 stands for the empty string
    obstack memory;
    uint32_t section_size = 0;
    bool finalized = false;
};

// The table of an output's symbol names, which starts with the empty string at offset 0: nameless symbols point there.
std::unique_ptr<ruk_string_table> ruk_elf_stringtab_init();

} // namespace kiv
