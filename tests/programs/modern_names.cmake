# Lambdas with template heads, and char8_t, are C++20.
set(clang_flags -std=c++20)
