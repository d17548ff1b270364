# Without debug information there is to be no call-frame information either.
if(build MATCHES "nodebug")
    set(flags -fno-asynchronous-unwind-tables -fno-unwind-tables)
endif()
