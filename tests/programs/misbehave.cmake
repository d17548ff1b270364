set(clang_flags -Wno-infinite-recursion)
