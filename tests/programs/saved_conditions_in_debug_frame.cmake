set(flags -fno-asynchronous-unwind-tables -fno-unwind-tables)
