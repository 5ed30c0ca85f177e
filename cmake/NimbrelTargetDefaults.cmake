# Flags every Nimbrel target is built with. Floating point is part of the behaviour: no fused
# multiply-add may change a rounding, whatever the compiler or build type.
function(nimbrel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
endfunction()

# nimbrel_add_library(<name> <sources...>): the library nimbrel_<name>, known to users as
# nimbrel::<name>, with headers included from the repository root (or the installed package).
function(nimbrel_add_library name)
    add_library(nimbrel_${name} ${ARGN})
    add_library(nimbrel::${name} ALIAS nimbrel_${name})
    set_target_properties(nimbrel_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME nimbrel_${name})
    target_include_directories(nimbrel_${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/nimbrel>
    )
    nimbrel_target_defaults(nimbrel_${name})
endfunction()
