# The linker counts a section that ends with memory as running past it, and would refuse the program.
set(link_flags --noinhibit-exec)
