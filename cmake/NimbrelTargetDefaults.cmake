# Flags every Nimbrel target is built with. Floating point is part of the behaviour: no fused
# multiply-add may change a rounding, whatever the compiler or build type.
function(nimbrel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math
        ${NIMBREL_PLATFORM_WARNING_OPTIONS})
    # GCC's straight-line vectoriser (12.2 at -O2 and above) merges two side-by-side
    # "double, rounded to float, widened again" expressions and drops the rounding between them,
    # a different result; tests/engine/vectoriser_rounding_test.cpp holds the case. The loop
    # vectoriser keeps the roundings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fno-tree-slp-vectorize)
    endif()
endfunction()

# Headers are included as <nimbrel/engine/emitter.h> in the tree and from an installed package.
# The source root is no include path: <build>/include/nimbrel holds one forwarding header for
# each public header a library lists (nimbrel_public_headers), and each library sees its own
# detail/ folder through a root of its own, <build>/internal/<library>, that no other library
# has. So a header left off the public list, or another library's internals, cannot be included.
set(NIMBREL_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
set(NIMBREL_INTERNAL_ROOT ${PROJECT_BINARY_DIR}/internal)
# Older trees linked <build>/include/nimbrel to the source root.
if(IS_SYMLINK ${NIMBREL_INCLUDE_ROOT}/nimbrel)
    file(REMOVE ${NIMBREL_INCLUDE_ROOT}/nimbrel)
endif()

# nimbrel_forward_headers(<root> <headers...>): <root>/nimbrel/<header> includes the header of
# the source tree (paths relative to the source root). Unchanged files are not rewritten.
function(nimbrel_forward_headers root)
    foreach(header ${ARGN})
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "nimbrel: listed header ${header} does not exist")
        endif()
        file(CONFIGURE OUTPUT ${root}/nimbrel/${header}
             CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n" @ONLY)
        set_property(GLOBAL APPEND PROPERTY NIMBREL_FORWARDED_HEADERS ${root}/nimbrel/${header})
    endforeach()
endfunction()

# nimbrel_remove_stale_headers(): drops forwarding headers no list names any more (a header
# taken off a list must stop being includable at once). Called once all libraries are defined.
function(nimbrel_remove_stale_headers)
    get_property(listed GLOBAL PROPERTY NIMBREL_FORWARDED_HEADERS)
    file(GLOB_RECURSE present ${NIMBREL_INCLUDE_ROOT}/*.h ${NIMBREL_INTERNAL_ROOT}/*.h)
    foreach(file ${present})
        if(NOT file IN_LIST listed)
            file(REMOVE ${file})
        endif()
    endforeach()
endfunction()

# nimbrel_add_library(<name> <sources...>): the library nimbrel_<name>, known to users as
# nimbrel::<name>.
function(nimbrel_add_library name)
    add_library(nimbrel_${name} ${ARGN})
    add_library(nimbrel::${name} ALIAS nimbrel_${name})
    set_target_properties(nimbrel_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME nimbrel_${name})
    target_include_directories(nimbrel_${name} PUBLIC
        $<BUILD_INTERFACE:${NIMBREL_INCLUDE_ROOT}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    )
    nimbrel_target_defaults(nimbrel_${name})
endfunction()

# nimbrel_public_headers(<name> <headers...>): the public headers of nimbrel_<name>, relative to
# the source root; the only ones of its folder that other code can include, and the ones the
# package installs for it.
function(nimbrel_public_headers name)
    set_property(TARGET nimbrel_${name} APPEND PROPERTY NIMBREL_PUBLIC_HEADERS ${ARGN})
    nimbrel_forward_headers(${NIMBREL_INCLUDE_ROOT} ${ARGN})
endfunction()

# nimbrel_private_headers(<name> <folder>): the headers under <folder>/detail/ become includable
# by nimbrel_<name> alone. nimbrel_<name>_internals (an interface target, never installed) gives
# them to the tests, benchmarks and fuzzers of those internals.
function(nimbrel_private_headers name folder)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${folder}/detail/*.h)
    set(root ${NIMBREL_INTERNAL_ROOT}/${name})
    nimbrel_forward_headers(${root} ${headers})
    target_include_directories(nimbrel_${name} PRIVATE $<BUILD_INTERFACE:${root}>)
    add_library(nimbrel_${name}_internals INTERFACE)
    target_include_directories(nimbrel_${name}_internals INTERFACE ${root})
    target_link_libraries(nimbrel_${name}_internals INTERFACE nimbrel_${name})
endfunction()

# nimbrel_add_internal(<name> HEADERS <headers...> [SOURCES <sources...>]): nimbrel_<name>, code
# that several libraries share and none exports: each links it privately (through
# $<BUILD_INTERFACE:...>, so that no installed package names it), which compiles its sources
# into that library. An object library with sources, an interface library without.
function(nimbrel_add_internal name)
    cmake_parse_arguments(ARG "" "" "HEADERS;SOURCES" ${ARGN})
    set(root ${NIMBREL_INTERNAL_ROOT}/${name})
    nimbrel_forward_headers(${root} ${ARG_HEADERS})
    if(ARG_SOURCES)
        add_library(nimbrel_${name} OBJECT ${ARG_SOURCES})
        if(BUILD_SHARED_LIBS)
            set_target_properties(nimbrel_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        endif()
        target_include_directories(nimbrel_${name} PUBLIC ${root} ${NIMBREL_INCLUDE_ROOT})
        nimbrel_target_defaults(nimbrel_${name})
    else()
        add_library(nimbrel_${name} INTERFACE)
        target_include_directories(nimbrel_${name} INTERFACE ${root})
    endif()
endfunction()
