// The nodes of a version script, as a link driver builds them, and how a symbol finds its node.
#pragma once

#include "ruk/types.h"

#include <string_view>

namespace kiv {

struct ruk_version_pattern {
    ruk_version_pattern* next = nullptr;
    const char* text = "";
    bool literal = false;        // without wildcards
    bool symbol_version = false; // names a versioned symbol
    bool used_by_script = false;
};

struct ruk_version_pattern_list {
    ruk_version_pattern* first = nullptr;
};

struct ruk_version_dependency;

struct ruk_version_node {
    ruk_version_node* next = nullptr;
    const char* name = "";
    uint32_t version_number = 0;
    ruk_version_pattern_list globals;
    ruk_version_pattern_list locals;
    ruk_version_dependency* dependencies = nullptr;
    uint32_t name_index = 0;
    bool used = false;
    // The next pattern of the list after PREVIOUS (or from the first) that matches NAME; null when none does.
    const ruk_version_pattern* (*match)(const ruk_version_pattern_list& patterns, const ruk_version_pattern* previous,
                                        std::string_view name) = nullptr;
};

struct ruk_version_dependency {
    ruk_version_dependency* next = nullptr;
    ruk_version_node* version = nullptr;
};

// A match function for the nodes: literal patterns compare, the others are shell wildcards.
const ruk_version_pattern* ruk_version_pattern_match(const ruk_version_pattern_list& patterns,
                                                     const ruk_version_pattern* previous, std::string_view name);

// The node that names NAME, and whether that hides the symbol; null (HIDE untouched) when none does.
ruk_version_node* ruk_find_version_for_sym(ruk_version_node* nodes, std::string_view name, bool& hide);
bool ruk_hide_sym_by_version(ruk_version_node* nodes, std::string_view name);

} // namespace kiv
