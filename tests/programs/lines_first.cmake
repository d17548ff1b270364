# Identical functions are folded into one; the debug information places the copy that goes at address 0.
set(clang_flags -ffunction-sections)
set(link_flags --icf=all)
