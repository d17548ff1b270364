// The sections of one file, in the order of their creation and by name.
#pragma once

#include "ruk/types.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kiv {

class ruk_section_list {
public:
    ruk_section_list();
    ruk_section_list(ruk_section_list&&) noexcept;
    ruk_section_list& operator=(ruk_section_list&&) noexcept;
    ~ruk_section_list();

    auto begin() const { return in_order.begin(); }
    auto end() const { return in_order.end(); }
    uint32_t size() const { return static_cast<uint32_t>(in_order.size()); }
    bool empty() const { return in_order.empty(); }
    ruk_section* operator[](size_t index) const { return in_order[index]; }

    // The first section of that name; the others hang on its next_same_name.
    ruk_section* find(std::string_view name) const;

    ruk_section* append(std::unique_ptr<ruk_section> section);
    void rename(ruk_section* section, const char* name);
    void remove(ruk_section* section);
    // Moves SECTION, which is in the list, to stand right before BEFORE.
    void move_before(ruk_section* section, const ruk_section* before);

private:
    struct storage;

    void enter_name(ruk_section* section);

    std::vector<ruk_section*> in_order;
    std::unique_ptr<storage> store;
};

} // namespace kiv
