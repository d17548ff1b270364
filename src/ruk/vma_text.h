// Addresses as text: how the library prints them, and reads them back.
#pragma once

#include "ruk/types.h"

#include <cstdio>
#include <string>

namespace kiv {

// Eight hexadecimal digits at least. The file is there for formats whose addresses are wider.
std::string ruk_sprintf_vma(const ruk_file* file, ruk_vma address);
void ruk_fprintf_vma(const ruk_file* file, std::FILE* stream, ruk_vma address);

// An unsigned number in BASE (0 lets a prefix decide), as the C library reads one, wrapped to an address. END, when
// given, is left behind the digits.
ruk_vma ruk_scan_vma(const char* text, const char** end, int base);

} // namespace kiv
