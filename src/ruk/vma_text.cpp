// Addresses as text.
#include "ruk/vma_text.h"

#include "utility/format.h"

#include <cstdlib>

namespace kiv {

std::string ruk_sprintf_vma(const ruk_file*, ruk_vma address)
{
    return string_printf("%08x", address);
}

void ruk_fprintf_vma(const ruk_file* file, std::FILE* stream, ruk_vma address)
{
    std::fputs(ruk_sprintf_vma(file, address).c_str(), stream);
}

ruk_vma ruk_scan_vma(const char* text, const char** end, int base)
{
    char* stop = nullptr;
    // Digits beyond 64 bits make strtoull return its maximum, which the cast below turns into
    // 0xffffffff.
    const unsigned long long value = std::strtoull(text, &stop, base);
    if (end)
        *end = stop;
    // Keeps the low 32 bits: "0x100000010" in base 16 gives 0x10.
    return static_cast<ruk_vma>(value);
}

} // namespace kiv
