// What a program's file says about the machine and the conventions that it was compiled for.

#pragma once

#include "ppc/settings.h"

namespace kiv {

// In bytes; nothing unless the file is an ELF or XCOFF object.
std::optional<int> ppc_file_wordsize(const ruk_file* file);

bool ppc_file_uses_spe(ruk_file* file);

// Automatic wherever the file does not tell.
ppc_abi_choice ppc_file_abi(const ruk_file* file);

} // namespace kiv
