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
# In the tree, <build>/include/nimbrel stands for the source root: a link where the system has
# them, else one forwarding header per header of the library folders.
set(NIMBREL_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
if(NOT IS_SYMLINK ${NIMBREL_INCLUDE_ROOT}/nimbrel)
    if(NOT EXISTS ${NIMBREL_INCLUDE_ROOT}/nimbrel)
        file(MAKE_DIRECTORY ${NIMBREL_INCLUDE_ROOT})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${NIMBREL_INCLUDE_ROOT}/nimbrel
             RESULT nimbrel_link_result SYMBOLIC)
    endif()
    if(NOT IS_SYMLINK ${NIMBREL_INCLUDE_ROOT}/nimbrel)
        file(GLOB_RECURSE nimbrel_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
             ${PROJECT_SOURCE_DIR}/engine/*.h ${PROJECT_SOURCE_DIR}/render/*.h
             ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/effects/*.h)
        foreach(header ${nimbrel_headers})
            file(WRITE ${NIMBREL_INCLUDE_ROOT}/nimbrel/${header}
                 "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
        endforeach()
    endif()
endif()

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
