# The units of host_names/ are compiled for the build machine by its g++ and by clang, as C++20 against the host's
# C++ library, and never linked: what the tests read of them is their symbol names and their debug information.
# Each object is host_names/COMPILER/UNIT.o in the build's folder of test programs.

find_program(KIV_HOST_GXX g++)
find_program(KIV_HOST_CLANGXX clang++)

set(host_names_folder ${CMAKE_CURRENT_LIST_DIR})
# Units that clang does not compile against this library's headers, and those compiled with optimization so that the
# compiler splits and specializes their functions.
set(host_names_gcc_only ranges.cpp)
set(host_names_optimized optimized.cpp)

file(GLOB host_names_sources CONFIGURE_DEPENDS ${host_names_folder}/*.cpp)
set(host_names_objects)
foreach(compiler gcc clang)
    if(compiler STREQUAL gcc)
        set(program ${KIV_HOST_GXX})
    else()
        set(program ${KIV_HOST_CLANGXX})
    endif()
    if(NOT program)
        message(STATUS "Without a host ${compiler}, the names of its C++ are not compared.")
        continue()
    endif()
    file(MAKE_DIRECTORY ${KIV_PROGRAM_OUTPUT}/host_names/${compiler})
    foreach(source IN LISTS host_names_sources)
        cmake_path(GET source FILENAME file)
        if(compiler STREQUAL clang AND file IN_LIST host_names_gcc_only)
            continue()
        endif()
        set(level -O0)
        if(file IN_LIST host_names_optimized)
            set(level -O2)
        endif()
        set(object ${KIV_PROGRAM_OUTPUT}/host_names/${compiler}/${file}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${program} -std=c++20 ${level} -gdwarf-4 -w -c ${file} -o ${object}
            WORKING_DIRECTORY ${host_names_folder} DEPENDS ${source}
            COMMENT "Compiling ${file} for the host (${compiler})" VERBATIM)
        list(APPEND host_names_objects ${object})
    endforeach()
endforeach()
add_custom_target(host_names ALL DEPENDS ${host_names_objects})
add_dependencies(test_programs host_names)
