// The OS ABI: the operating system's conventions, which a handler adds to a family's vector.

#pragma once

#include "arch/kivarch.h"
#include "ruk/types.h"

namespace kiv {

const char* kivarch_osabi_name(kiv_osabi osabi);

// kiv_osabi::none for a name that is not known.
kiv_osabi osabi_from_tdesc_string(std::string_view name);

// A sniffer answers kiv_osabi::none when it cannot tell. One for ruk_architecture::unknown sees the files of every
// family, and gives way to one for the file's own.
using osabi_sniffer_function = kiv_osabi(ruk_file*);
void kivarch_register_osabi_sniffer(ruk_architecture family, ruk_flavour flavour, osabi_sniffer_function* sniff);

using osabi_init_function = void(kivarch_key, kivarch*);
void kivarch_register_osabi(ruk_architecture family, uint32_t machine, kiv_osabi osabi, osabi_init_function* init);

// The user's choice, or else what the sniffers make of the file, which may be null.
kiv_osabi kivarch_lookup_osabi(ruk_file* file);

// Applies the handler for the key's OS ABI to a vector that is being built.
void kivarch_init_osabi(const kivarch_key& key, kivarch* arch);

kiv_osabi generic_elf_osabi_sniffer(ruk_file* file);

} // namespace kiv
