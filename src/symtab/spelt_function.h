// The name of a function that its partial symbol has without its parameter list.
#pragma once

namespace kiv {

struct spelt_function {
    const char* name; // lasts as long as the object file
    bool global;
};

} // namespace kiv
