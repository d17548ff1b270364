// Recognising ELF objects and core files, on disk and in a process's memory.
#pragma once

#include "ruk/types.h"
#include "utility/function_ref.h"

#include <span>

namespace kiv {

const ruk_target* ruk_elf32_object_p(ruk_file* file);
const ruk_target* ruk_elf32_core_file_p(ruk_file* file);

const char* ruk_elf32_core_file_failing_command(ruk_file* core);
int ruk_elf32_core_file_failing_signal(ruk_file* core);
int ruk_elf32_core_file_pid(ruk_file* core);
bool ruk_elf32_core_file_matches_executable_p(ruk_file* core, ruk_file* executable);

struct ruk_elf_remote_image {
    ruk_file_ptr file; // null on failure; not yet recognised
    ruk_vma load_base = 0;
};

// Rebuilds the file whose ELF header lies at that address in a process, in the format of MODEL. READ returns 0 or
// an error number.
ruk_elf_remote_image ruk_elf_file_from_remote_memory(const ruk_file* model, ruk_vma header_address,
                                                     function_ref<int(ruk_vma, std::span<byte>)> read);

} // namespace kiv
