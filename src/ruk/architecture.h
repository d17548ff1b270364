// The processor families that the library knows, and their machines.
#pragma once

#include "ruk/types.h"

#include <string_view>
#include <vector>

namespace kiv {

enum : uint32_t {
    ruk_mach_ppc = 32,
    ruk_mach_ppc64 = 64,
    ruk_mach_ppc_a35 = 35,
    ruk_mach_ppc_titan = 83,
    ruk_mach_ppc_vle = 84,
    ruk_mach_ppc_403 = 403,
    ruk_mach_ppc_e500 = 500,
    ruk_mach_ppc_601 = 601,
    ruk_mach_ppc_603 = 603,
    ruk_mach_ppc_604 = 604,
    ruk_mach_ppc_620 = 620,
    ruk_mach_ppc_630 = 630,
    ruk_mach_ppc_rs64ii = 642,
    ruk_mach_ppc_rs64iii = 643,
    ruk_mach_ppc_750 = 750,
    ruk_mach_ppc_860 = 860,
    ruk_mach_ppc_e500mc = 5001,
    ruk_mach_ppc_e500mc64 = 5005,
    ruk_mach_ppc_e5500 = 5006,
    ruk_mach_ppc_e6500 = 5007,
    ruk_mach_ppc_ec603e = 6031,
    ruk_mach_ppc_7400 = 7400,
    ruk_mach_rs6k = 6000,
    ruk_mach_rs6k_rs1 = 6001,
    ruk_mach_rs6k_rs2 = 6002,
    ruk_mach_rs6k_rsc = 6003,
};

struct ruk_arch_info {
    int bits_per_word;
    int bits_per_address;
    int bits_per_byte;
    ruk_architecture arch;
    uint32_t mach;
    const char* arch_name;      // "powerpc"
    const char* printable_name; // "powerpc:common"
    unsigned section_align_power;
    bool the_default; // within its family
    // The record that a mixture of code for A (this record) and B needs, or null.
    const ruk_arch_info* (*compatible)(const ruk_arch_info* a, const ruk_arch_info* b);
    bool (*scan)(const ruk_arch_info* info, std::string_view name);
    std::vector<byte> (*fill)(size_t count, bool big_endian, bool code);
    const ruk_arch_info* next; // within its family
};

// What a file has until its format says more. It belongs to no family.
extern const ruk_arch_info ruk_unknown_arch;

const ruk_arch_info* ruk_scan_arch(std::string_view name);
// Machine 0 stands for the family's default.
const ruk_arch_info* ruk_lookup_arch(ruk_architecture arch, uint32_t mach);
const char* ruk_printable_arch_mach(ruk_architecture arch, uint32_t mach);
std::vector<const char*> ruk_arch_list();
// The printable name of the architecture that a format's name ends with, or null.
const char* ruk_arch_named_by_target(std::string_view target_name);

const ruk_arch_info* ruk_default_compatible(const ruk_arch_info* a, const ruk_arch_info* b);
bool ruk_default_scan(const ruk_arch_info* info, std::string_view name);
std::vector<byte> ruk_arch_default_fill(size_t count, bool big_endian, bool code);

const ruk_arch_info* ruk_get_arch_info(const ruk_file* file);
ruk_architecture ruk_get_arch(const ruk_file* file);
uint32_t ruk_get_mach(const ruk_file* file);
const char* ruk_printable_name(const ruk_file* file);
int ruk_arch_bits_per_byte(const ruk_file* file);
int ruk_arch_bits_per_address(const ruk_file* file);
unsigned ruk_octets_per_byte(const ruk_file* file);
// Of the record for ARCH and MACH; 1 when there is none.
unsigned ruk_arch_mach_octets_per_byte(ruk_architecture arch, uint32_t mach);

// The record that code for both files needs, or null when they do not mix. A file of no known architecture gives
// its own record, but only where unknowns are accepted or the file is a raw binary image.
const ruk_arch_info* ruk_arch_get_compatible(const ruk_file* a, const ruk_file* b, bool accept_unknowns);

void ruk_set_arch_info(ruk_file* file, const ruk_arch_info* info);
// Through the file's format, which may refuse.
bool ruk_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach);
bool ruk_default_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach);

} // namespace kiv
