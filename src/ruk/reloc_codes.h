// The codes by which a writer or a linker asks any format for the relocation kind that does a certain job.
#pragma once

namespace kiv {

enum ruk_reloc_code : int {
    RUK_RELOC_UNINITIALIZED = 0,
#define RUK_RELOC_CODE(name, number) RUK_RELOC_##name = number,
#include "ruk/reloc_codes.def"
#undef RUK_RELOC_CODE
    RUK_RELOC_UNUSED = 1690,
};

} // namespace kiv
