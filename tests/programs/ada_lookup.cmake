set(gnat_flags -msvr4-struct-return) # the debugger calls functions by the System V convention
