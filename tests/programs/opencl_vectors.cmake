# The program is OpenCL C, whose program-scope variables need version 2.0.
set(clang_flags -x cl -cl-std=CL2.0)
