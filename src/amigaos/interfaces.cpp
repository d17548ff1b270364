// Opening the system's libraries at start-up, and closing them at exit.
#include "amigaos/interfaces.h"

#include "platform/platform.h"
#include "ui/output.h"

#include <cstdlib>
#include <string_view>

namespace kiv::amigaos {

using namespace platform;

namespace {

// Null means not obtained. amigaos_exit relies on this to release just what a partly finished
// start-up got hold of.
Library* elf_library = nullptr;
Interface* elf_interface = nullptr;
Interface* mmu_interface = nullptr;
Interface* debug_interface = nullptr;

void amigaos_exit()
{
    // Goes in reverse order of acquisition, and elf_interface is dropped before the library it
    // came from is closed. The other two come from the kernel's own library, which was not opened
    // here.
    for (Interface* held : {debug_interface, mmu_interface, elf_interface})
        if (held)
            DropInterface(held);
    if (elf_library)
        CloseLibrary(elf_library);
}

template <typename Resource>
Resource* required(Resource* resource, std::string_view complaint)
{
    if (!resource) {
        unfiltered_fprintf(*std_err_stream, "%s\n", complaint);
        std::exit(EXIT_FAILURE);
    }
    return resource;
}

} // namespace

void amigaos_init()
{
    // Registered first, because required leaves through std::exit, which runs it. If "mmu" is
    // missing, elf_interface and elf_library are still released.
    std::atexit(amigaos_exit);
    elf_library = required(OpenLibrary("elf.library", 0), "Can't open elf.library. How did you run *this* program ?\n");
    elf_interface = required(GetInterface(elf_library, "main", 1), "Can't get elf.library::main\n");
    mmu_interface = required(GetInterface(SysBase().library, "mmu", 1), "Can't get MMU access\n");
    debug_interface = required(GetInterface(SysBase().library, "debug", 1), "Can't find kernel's debugger interface\n");
}

} // namespace kiv::amigaos
