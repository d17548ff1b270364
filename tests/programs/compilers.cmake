# The compilers proper of further languages come from Debian's cross-compiler packages. Installing those would bring in
# a cross toolchain that the tests must not use, so each package is only fetched and unpacked into the build folder.
#
#   kiv_fetch_compiler(VARIABLE PACKAGE PROGRAM)
#
# sets VARIABLE to the path of PROGRAM (a compiler proper such as gnat1) from PACKAGE, fetching it the first time, or
# to VARIABLE-NOTFOUND when the package cannot be had. The unpacked tree lies in compilers/PACKAGE of the build folder;
# a language's sources (adainclude, say) are found beside the program.

set(KIV_COMPILER_FOLDER ${PROJECT_BINARY_DIR}/compilers)

function(kiv_fetch_compiler variable package program)
    set(root ${KIV_COMPILER_FOLDER}/${package})
    if(NOT EXISTS ${root}/unpacked)
        file(MAKE_DIRECTORY ${KIV_COMPILER_FOLDER})
        file(GLOB archives ${KIV_COMPILER_FOLDER}/${package}_*.deb)
        if(NOT archives)
            message(STATUS "Fetching ${package}")
            execute_process(COMMAND apt-get download ${package} WORKING_DIRECTORY ${KIV_COMPILER_FOLDER}
                            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
            if(failed)
                # A machine whose package lists were never read knows no package yet.
                execute_process(COMMAND apt-get update -qq OUTPUT_QUIET ERROR_QUIET)
                execute_process(COMMAND apt-get download ${package} WORKING_DIRECTORY ${KIV_COMPILER_FOLDER}
                                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
            endif()
            file(GLOB archives ${KIV_COMPILER_FOLDER}/${package}_*.deb)
        endif()
        if(NOT archives)
            message(STATUS "Could not fetch ${package}: its tests are not built")
            set(${variable} ${variable}-NOTFOUND PARENT_SCOPE)
            return()
        endif()
        list(GET archives 0 archive)
        execute_process(COMMAND dpkg-deb -x ${archive} ${root} RESULT_VARIABLE failed)
        if(failed)
            message(STATUS "Could not unpack ${archive}: its tests are not built")
            set(${variable} ${variable}-NOTFOUND PARENT_SCOPE)
            return()
        endif()
        file(TOUCH ${root}/unpacked)
    endif()
    file(GLOB_RECURSE found ${root}/usr/lib/gcc-cross/*/${program})
    if(found)
        list(GET found 0 found)
        set(${variable} ${found} PARENT_SCOPE)
    else()
        set(${variable} ${variable}-NOTFOUND PARENT_SCOPE)
    endif()
endfunction()
