// A started debugger without a program, for tests of types and values.
#pragma once

#include "arch/kivarch.h"
#include "lang/language.h"
#include "support/debugger.h"
#include "value/builtin_types.h"
#include "value/print.h"

#include <string>

namespace kiv {

class debugger_fixture : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        arch = get_current_arch();
        builtin = arch_builtin_types(arch);
    }

    // What printing the value shows, or the error that making it raises.
    template <typename Maker>
    static std::string shown(Maker make)
    {
        try {
            mem_file text;
            val_print_value(make(), text, 0, get_user_print_options(), current_language);
            return text.take();
        } catch (const error_exception& failure) {
            return failure.message;
        }
    }

    kivarch* arch = nullptr;
    builtin_type_set builtin{};
};

} // namespace kiv
