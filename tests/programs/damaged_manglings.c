// Functions whose symbols are damaged manglings that nest unresolved names deeply: one made of a single
// segment, and a real library name with one of its segments repeated.
#include "runtime.h"

// The assembler label replaces the symbol of the function, while C code goes on calling it
// nested_scopes. The compiler emits the label as it stands and does not check that it is a valid
// mangling. The string pieces join without a separator, so a line may break in the middle of a
// name.
int nested_scopes(int x) __asm__(
    "_Z1fIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1a"
    "IXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr"
    "1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIXsr1aIiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEiEi"
    "EiEiEiEiEiEiEiEiEiEiEiEiEEEv");
// A number before a name gives its length, as 15 does for __has_esft_base; changing one without
// the other would damage the symbol in a different way.
int repeated_segment(int x) __asm__(
    "_ZNSt12__shared_ptrIN5shelf4RingELN9__gnu_cxx12_Lock_policyE2EE31_M_enable_shared_from_this_withIS1_"
    "S1_EENSt9enable_ifIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has"
    "_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_ba"
    "seIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr"
    "15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_"
    "esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_bas"
    "eIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr1"
    "5__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_e"
    "sft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_base"
    "IXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15"
    "__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_es"
    "ft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseI"
    "Xntsr15__has_esft_baseIXntsr15__has_esft_baseIXntsr15__has_esft_baseIXT0_EEEEEEEEEEEEEEEEEEEEEEEEEEE"
    "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE5valueEvE4typeEPT_");

// Takes its label from the declaration above, which must come first, since GCC accepts no label on
// a definition.
int nested_scopes(int x)
{
    return x + 1;
}

int repeated_segment(int x)
{
    return x * 2;
}

int main(void)
{
    // Both functions are called, which keeps them in use: 2 + 4 - 6 gives status 0.
    return nested_scopes(1) + repeated_segment(2) - 6;
}
