# Builds the PowerPC programs that the tests debug, and the example. README.md tells how to add one.

find_program(KIV_CLANG clang)
find_program(KIV_LLD ld.lld)
find_program(KIV_LLVM_MC llvm-mc)
find_package(Python3 3.11 COMPONENTS Interpreter)
file(GLOB cross_compiler_folders /usr/lib/gcc-cross/powerpc-linux-gnu/*)
find_program(KIV_CC1 cc1 PATHS ${cross_compiler_folders} NO_DEFAULT_PATH)
include(${CMAKE_CURRENT_LIST_DIR}/compilers.cmake)
if(KIV_TESTS)
    kiv_fetch_compiler(KIV_GNAT1 gnat-12-powerpc-linux-gnu gnat1)
    kiv_fetch_compiler(KIV_CC1OBJ gobjc-12-powerpc-linux-gnu cc1obj)
    kiv_fetch_compiler(KIV_D21 gdc-12-powerpc-linux-gnu d21)
    kiv_fetch_compiler(KIV_GO1 gccgo-12-powerpc-linux-gnu go1)
    kiv_fetch_compiler(KIV_F951 gfortran-12-powerpc-linux-gnu f951)
endif()
# The compiler proper that each further language's sources need.
set(KIV_COMPILER_OF_.adb KIV_GNAT1)
set(KIV_COMPILER_OF_.ads KIV_GNAT1)
set(KIV_COMPILER_OF_.m KIV_CC1OBJ)
set(KIV_COMPILER_OF_.d KIV_D21)
set(KIV_COMPILER_OF_.go KIV_GO1)
set(KIV_COMPILER_OF_.f90 KIV_F951)
set(KIV_FURTHER_LANGUAGES adb ads m d go f90)

# Sets `variable` to whether the program at `stem` can be built: each of its further languages has its compiler.
function(kiv_program_buildable variable stem)
    foreach(extension IN LISTS KIV_FURTHER_LANGUAGES)
        file(GLOB sources ${stem}/*.${extension} ${stem}.${extension})
        set(compiler ${KIV_COMPILER_OF_.${extension}})
        if(sources AND NOT ${compiler})
            set(${variable} FALSE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${variable} TRUE PARENT_SCOPE)
endfunction()

if(KIV_TESTS AND NOT (KIV_CLANG AND KIV_LLD AND KIV_LLVM_MC AND KIV_CC1))
    message(FATAL_ERROR "The tests need clang, ld.lld, llvm-mc and a PowerPC cc1; or configure with -DKIV_TESTS=OFF.")
elseif(NOT (KIV_CLANG AND KIV_LLD))
    message(STATUS "Without clang and ld.lld the example is not built.")
    return()
endif()

set(KIV_PROGRAM_SOURCES ${CMAKE_CURRENT_LIST_DIR})
set(KIV_PROGRAM_OUTPUT ${PROJECT_BINARY_DIR}/tests/programs)
set(KIV_RUNTIME ${KIV_PROGRAM_SOURCES}/runtime)
set(KIV_CROSS_CLANG ${KIV_CLANG} --target=powerpc-unknown-eabi -ffreestanding -I${KIV_RUNTIME})

# cc1 comes without <stddef.h> and its like, so it borrows clang's.
execute_process(COMMAND ${KIV_CLANG} -print-resource-dir OUTPUT_VARIABLE KIV_CLANG_RESOURCES
                OUTPUT_STRIP_TRAILING_WHITESPACE)

# The run-time is built once, without debug information, so that stepping passes over it.
file(GLOB runtime_sources CONFIGURE_DEPENDS ${KIV_RUNTIME}/*.c ${KIV_RUNTIME}/*.cpp ${KIV_RUNTIME}/*.S)
file(MAKE_DIRECTORY ${KIV_PROGRAM_OUTPUT}/objects/runtime)
set(KIV_RUNTIME_OBJECTS)
foreach(source IN LISTS runtime_sources)
    cmake_path(GET source FILENAME file)
    set(object ${KIV_PROGRAM_OUTPUT}/objects/runtime/${file}.o)
    add_custom_command(OUTPUT ${object}
        COMMAND ${KIV_CROSS_CLANG} -O1 -Wall -Wextra -fno-exceptions -c ${source} -o ${object}
        DEPENDS ${source} ${KIV_RUNTIME}/runtime.h ${KIV_RUNTIME}/internal.h
        COMMENT "Compiling ${file} of the PowerPC run-time" VERBATIM)
    list(APPEND KIV_RUNTIME_OBJECTS ${object})
endforeach()
add_custom_target(program_runtime DEPENDS ${KIV_RUNTIME_OBJECTS})

# Compiles one unit of the program that kiv_cross_program is describing. The compiler runs in the source's folder,
# so that the debug information holds a bare file name.
function(kiv_cross_compile source object)
    cmake_path(GET source PARENT_PATH folder)
    cmake_path(GET source FILENAME file)
    cmake_path(GET source EXTENSION LAST_ONLY extension)
    set(assemble ${KIV_LLVM_MC} -triple=powerpc-unknown-linux -dwarf-version=${dwarf_version} -filetype=obj)
    set(debug -gdwarf-${dwarf_version})
    set(gcc_debug ${debug} -g3 -gno-as-locview-support -gno-variable-location-views)
    if(nodebug)
        set(debug)
        set(gcc_debug)
    elseif(stabs)
        # The assembler knows no stab directives, so a script writes them as section data.
        set(gcc_debug -gstabs+ -w)
        set(to_sections ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/stabs_sections.py)
    endif()

    set(specifications)
    set(further_debug ${debug})
    if(further_debug)
        list(APPEND further_debug -gno-as-locview-support -gno-variable-location-views)
    endif()
    set(further_flags -quiet ${further_debug} -${level} -fno-pic -dumpbase ${file})
    cmake_path(GET object PARENT_PATH object_folder)
    if(extension STREQUAL .adb OR extension STREQUAL .ads)
        # gnat1 writes its library information beside the source, so it compiles a copy, with the specifications
        # that the unit may name, in a folder of the unit's own: units compiled at once never write the same file.
        cmake_path(GET KIV_GNAT1 PARENT_PATH gnat_folder)
        file(GLOB specifications ${folder}/*.ads)
        set(folder ${object}.unit)
        file(MAKE_DIRECTORY ${folder})
        set(commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${specifications} ${folder}
                     COMMAND ${KIV_GNAT1} ${further_flags} -gnatp ${gnat_flags} -I${gnat_folder}/adainclude ${file}
                             -o ${object}.s
                     COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .m)
        # The GNU run-time's conventions; the program brings the few calls of that run-time that it makes, and its
        # classes have no root class to derive from.
        set(commands COMMAND ${KIV_CC1OBJ} ${further_flags} -fgnu-runtime -Wno-objc-root-class -nostdinc
                             -I${KIV_RUNTIME} ${flags} ${file} -o ${object}.s
                     COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .d)
        # No D run-time: the program's own druntime/ folder holds the object module that the compiler reads.
        set(commands COMMAND ${KIV_D21} ${further_flags} -fno-druntime -I${folder}/druntime ${flags} ${file}
                             -o ${object}.s
                     COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .go)
        # main.go is the main package, whose path the compiler knows.
        cmake_path(GET file STEM package)
        set(package_path -fgo-pkgpath=${package})
        if(package STREQUAL main)
            set(package_path)
        endif()
        set(commands COMMAND ${KIV_GO1} ${further_flags} ${package_path} -I${object_folder} ${flags} ${file}
                             -o ${object}.s
                     COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .f90)
        # Module files go to the object's folder, where the program's other units find them.
        set(commands COMMAND ${KIV_F951} ${further_flags} -J${object_folder} -I${object_folder} ${flags} ${file}
                             -o ${object}.s
                     COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .s AND stabs)
        set(commands COMMAND ${to_sections} ${file} ${object}.s COMMAND ${assemble} ${object}.s -o ${object})
    elseif(extension STREQUAL .s)
        set(commands COMMAND ${assemble} ${file} -o ${object})
    elseif(extension STREQUAL .c AND compiler STREQUAL gcc)
        set(commands
            COMMAND ${KIV_CC1} -quiet -nostdinc -isystem ${KIV_CLANG_RESOURCES}/include -I${KIV_RUNTIME}
                    -ffreestanding -fno-pic -msvr4-struct-return ${gcc_debug} -${level} ${flags} ${gcc_flags}
                    ${file} -o ${object}.s)
        if(stabs)
            list(APPEND commands COMMAND ${to_sections} ${object}.s ${object}.stab.s
                                 COMMAND ${assemble} ${object}.stab.s -o ${object})
        else()
            list(APPEND commands COMMAND ${assemble} ${object}.s -o ${object})
        endif()
    elseif(stabs)
        message(FATAL_ERROR "Only gcc writes stabs: \"${build}\" cannot be built.")
    else()
        if(extension STREQUAL .cpp)
            set(language_flags -fhosted -std=c++17 -fno-exceptions -fstandalone-debug)
        endif()
        set(commands COMMAND ${KIV_CROSS_CLANG} ${language_flags} ${debug} -${level} ${flags} ${clang_flags}
                             -c ${file} -o ${object})
    endif()

    file(GLOB headers ${folder}/*.h)
    add_custom_command(OUTPUT ${object} ${commands} WORKING_DIRECTORY ${folder}
        DEPENDS ${source} ${headers} ${specifications} ${KIV_RUNTIME}/runtime.h ${PROJECT_SOURCE_DIR}/tests/support/stabs_sections.py
        COMMENT "Compiling ${file} (${build})" VERBATIM)
endfunction()

# Makes `target`, which builds `output` from the program at `stem`, a path without extension.
function(kiv_cross_program target stem build output)
    if(NOT build MATCHES "^(clang|gcc)-(O[0-3s])(-dwarf([2345])|-nodebug|-stabs)?(-moved)?$")
        message(FATAL_ERROR "\"${build}\" is not a build of a test program; see tests/programs/README.md.")
    endif()
    set(compiler ${CMAKE_MATCH_1})
    set(level ${CMAKE_MATCH_2})
    set(dwarf_version 4)
    if(CMAKE_MATCH_4)
        set(dwarf_version ${CMAKE_MATCH_4})
    endif()
    string(COMPARE EQUAL "${CMAKE_MATCH_3}" -nodebug nodebug)
    string(COMPARE EQUAL "${CMAKE_MATCH_3}" -stabs stabs)
    string(COMPARE EQUAL "${CMAKE_MATCH_5}" -moved moved)

    foreach(variable flags clang_flags gcc_flags gnat_flags link_flags)
        set(${variable})
    endforeach()
    include(${stem}.cmake OPTIONAL)
    set(script)
    if(EXISTS ${stem}.ld)
        set(script ${stem}.ld)
        list(APPEND link_flags -T ${script})
    endif()
    if(moved)
        list(APPEND link_flags --emit-relocs)
    endif()

    set(patterns)
    foreach(extension c cpp s S ${KIV_FURTHER_LANGUAGES})
        list(APPEND patterns ${stem}.${extension} ${stem}/*.${extension})
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    if(NOT sources)
        message(WARNING "There is no program ${stem}.")
    endif()
    kiv_program_buildable(buildable ${stem})
    if(NOT buildable)
        return()
    endif()

    set(object_folder ${KIV_PROGRAM_OUTPUT}/objects/${target})
    cmake_path(GET output PARENT_PATH output_folder)
    file(MAKE_DIRECTORY ${object_folder} ${output_folder})
    set(objects)
    foreach(source IN LISTS sources)
        cmake_path(GET source FILENAME file)
        cmake_path(REPLACE_EXTENSION source LAST_ONLY .adb OUTPUT_VARIABLE body)
        if(source MATCHES "\\.ads$" AND EXISTS ${body})
            continue() # compiled with its body
        endif()
        kiv_cross_compile(${source} ${object_folder}/${file}.o)
        list(APPEND objects ${object_folder}/${file}.o)
    endforeach()

    # The debugger calls malloc to pass a string to a function of the program.
    add_custom_command(OUTPUT ${output}
        COMMAND ${KIV_LLD} -static -u malloc ${link_flags} ${objects} --start-lib ${KIV_RUNTIME_OBJECTS} --end-lib
                -o ${output}
        DEPENDS ${objects} ${KIV_RUNTIME_OBJECTS} ${script}
        COMMENT "Linking ${target}" VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
    add_dependencies(${target} program_runtime)
endfunction()

kiv_cross_program(example ${PROJECT_SOURCE_DIR}/examples/inventory clang-O0 ${PROJECT_BINARY_DIR}/examples/inventory)
kiv_cross_program(treadmill ${KIV_PROGRAM_SOURCES}/treadmill clang-O0 ${PROJECT_BINARY_DIR}/bench/treadmill)

if(NOT KIV_TESTS)
    return()
endif()

add_custom_target(test_programs ALL)

# kiv_test_program(NAME BUILD...) has tests/programs/NAME.BUILD built for each BUILD. Asking twice is harmless.
function(kiv_test_program name)
    foreach(build IN LISTS ARGN)
        set(target program_${name}.${build})
        if(NOT TARGET ${target})
            kiv_cross_program(${target} ${KIV_PROGRAM_SOURCES}/${name} ${build} ${KIV_PROGRAM_OUTPUT}/${name}.${build})
            if(TARGET ${target})
                add_dependencies(test_programs ${target})
            endif()
        endif()
    endforeach()
endfunction()

# Whatever a transcript names is built.
file(GLOB_RECURSE transcripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/sessions/*.kiv
     ${PROJECT_SOURCE_DIR}/tests/sessions/*.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${transcripts})
foreach(transcript IN LISTS transcripts)
    file(STRINGS ${transcript} requests REGEX "^# (program|needs): ")
    foreach(request IN LISTS requests)
        if(request MATCHES "^# [a-z]+: +([^ ]+) +\\((.+)\\)")
            string(REPLACE " " ";" builds ${CMAKE_MATCH_2})
            kiv_test_program(${CMAKE_MATCH_1} ${builds})
        endif()
    endforeach()
endforeach()

include(${KIV_PROGRAM_SOURCES}/host_names/build.cmake)
