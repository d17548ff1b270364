# decltype(auto), char8_t, folds and concepts are C++20.
set(clang_flags -std=c++20)
