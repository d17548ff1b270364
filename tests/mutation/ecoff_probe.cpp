// Reads one file of ECOFF tables in the test format of tests/support/ecoff_tables.h as the debugger reads a symbol
// file, then lists and expands what it found. The mutation driver feeds it damaged tables: whatever they hold, it
// must end normally, with at worst the debugger's errors and complaints in its output. "--sample FILE" writes the
// undamaged tables.
#include "cli/execute.h"
#include "common/errors.h"
#include "ruk/format.h"
#include "support/ecoff_tables.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "top/interpreter.h"
#include "top/startup.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

namespace kiv {
namespace {

constexpr const char* inspection[] = {
    "info functions", "info variables", "info types", "info sources", "info line area", "info scope area",
    "info scope twice", "ptype struct point", "ptype enum colour", "ptype area", "info address counter",
    "maintenance check-symtabs", "maintenance print symbols symbols.out", "maintenance print psymbols symbols.out",
};

int probe(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return 2;
    }
    std::vector<byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    initialize_debugger();
    interp_set(*interp_lookup("console"), true);
    try {
        ruk_file_ptr file = ruk_open_memory(path, &ecoff_test::target, std::move(bytes));
        if (!ruk_check_format(file.get(), ruk_format::object))
            return 0;
        symbol_file_add(kiv_ruk_ref(std::move(file)), 0, {}, 0);
    } catch (const exception& failure) {
        std::printf("%s\n", failure.message.c_str());
        return 0;
    }
    for (const char* line : inspection)
        try {
            execute_command_line(line, false);
        } catch (const exception& failure) {
            std::printf("%s\n", failure.message.c_str());
        }
    return 0;
}

} // namespace
} // namespace kiv

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--sample") {
        const std::vector<kiv::byte> image = kiv::ecoff_test::sample_image();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return out ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: ecoff_probe FILE | --sample FILE\n");
        return 2;
    }
    return kiv::probe(argv[1]);
}
