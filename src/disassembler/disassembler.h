// Prints PowerPC and POWER machine code as assembly text.
#pragma once

#include "ruk/types.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// A set of instruction families: see disassembler/dialect.h.
using ppc_dialect = uint64_t;

// What the default reader answers for bytes outside its buffer.
constexpr int disasm_io_error = 5;

// One disassembly: where its bytes come from, where its text goes, and what kind of code it is.
class disasm_info {
public:
    virtual ~disasm_info() = default;

    virtual void print(std::string_view text) = 0;
    // Returns 0 or an error number. By default it reads from `buffer`.
    virtual int read_memory(ruk_vma address, std::span<byte> bytes);
    // Reports a failure of read_memory. By default it prints; it may throw instead.
    virtual void memory_error(int error, ruk_vma address);
    // Prints the target of a branch.
    virtual void print_address(ruk_vma address);

    ruk_flavour flavour = ruk_flavour::unknown;
    ruk_architecture architecture = ruk_architecture::unknown;
    uint32_t machine = 0;
    byte_order endian = byte_order::unknown;
    byte_order code_endian = byte_order::unknown;
    const ruk_section* section = nullptr; // that the code lies in, if known: it tells whether the code is VLE
    std::string options;                  // separated by commas; call ppc_init_dialect again after changing them
    ppc_dialect dialect = 0;              // set by ppc_init_dialect

    std::span<const byte> buffer;
    ruk_vma buffer_address = 0;
};

// Works out the dialect from the architecture, the machine and the options.
void ppc_init_dialect(disasm_info& info);

// Each prints one instruction and returns its length, or -1 after a memory error.
int ppc_print_insn_big(ruk_vma address, disasm_info& info);
int ppc_print_insn_little(ruk_vma address, disasm_info& info);
int ppc_print_insn_power(ruk_vma address, disasm_info& info);
int ppc_print_insn(ruk_vma address, disasm_info& info, byte_order order, ppc_dialect dialect);

using disasm_printer = int (*)(ruk_vma address, disasm_info& info);
disasm_printer ppc_select_disassembler(const ruk_file* file); // null for a file of another architecture

// The text that lists the options.
std::string ppc_print_disassembler_options();

} // namespace kiv
