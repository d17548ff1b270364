# The compiler describes a class whose virtual destructor no unit defines only by a declaration, with the types that a
# unit uses of it inside, as it does for a library's classes.
set(clang_flags -fno-standalone-debug)
