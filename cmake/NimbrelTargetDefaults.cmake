# Flags every Nimbrel target is built with. Floating point is part of the behaviour: no fused
# multiply-add may change a rounding, whatever the compiler or build type.
function(nimbrel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
endfunction()
