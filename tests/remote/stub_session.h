// A fresh debugger for each case, connected to the stub of stub.h on request.
#pragma once

#include "remote/stub.h"

#include "support/debugger.h"
#include "symtab/minimal_symbol.h"

#include <algorithm>
#include <initializer_list>

namespace kiv {

using namespace testing_stub;

#define EXPECT_CONTAINS(text, part)                                                                                    \
    EXPECT_PRED2([](const std::string& a, const std::string& b) { return a.find(b) != a.npos; }, text, part)

class remote_connection : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        stub = {};
        install();
    }

    std::string connect(std::string_view program = KIV_TEST_PROGRAMS "/stepping.clang-O0")
    {
        if (!program.empty())
            command("file " + std::string(program));
        return command("target remote stub:1");
    }

    // Answers to requests that begin with one of the texts, the first that fits; the ordinary stub's to the rest.
    // An answer of nullopt is no answer at all.
    static void answer_by_prefix(std::vector<std::pair<std::string, std::optional<std::string>>> table)
    {
        stub.answer = [table = std::move(table)](const std::string& body) -> std::optional<std::optional<std::string>> {
            for (const auto& [prefix, reply] : table)
                if (body.starts_with(prefix))
                    return reply;
            return std::nullopt;
        };
    }

    core_addr address_of(std::string_view name) { return lookup_minimal_symbol(name)->address; }

    // The requests sent since the last call, those whose text starts with one of `kinds`.
    std::vector<std::string> sent(std::initializer_list<std::string_view> kinds)
    {
        std::vector<std::string> chosen;
        for (const std::string& body : stub.received)
            if (std::ranges::any_of(kinds, [&](std::string_view kind) { return body.starts_with(kind); }))
                chosen.push_back(body);
        stub.received.clear();
        return chosen;
    }
};

} // namespace kiv
