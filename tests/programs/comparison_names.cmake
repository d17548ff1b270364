# The three-way comparison is C++20.
set(clang_flags -std=c++20)
