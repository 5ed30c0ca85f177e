# NIMBREL_SANITIZE instruments the whole build; this is the one place its flags are written.
#   address  AddressSanitizer and UndefinedBehaviorSanitizer, float-cast-overflow included (an
#            out-of-range float converted to an integer is undefined), nothing recovers
#   thread   ThreadSanitizer
# The presets asan, tsan, fuzz and soak set it; script/test, script/fuzz and script/soak
# configure through those presets. A fuzzer build defaults to address.
if(NIMBREL_BUILD_FUZZERS)
    set(nimbrel_sanitize_default address)
else()
    set(nimbrel_sanitize_default "")
endif()
set(NIMBREL_SANITIZE "${nimbrel_sanitize_default}" CACHE STRING
    "Sanitizers for every target: empty, address (with undefined behaviour) or thread")
set_property(CACHE NIMBREL_SANITIZE PROPERTY STRINGS "" address thread)

if(NIMBREL_SANITIZE STREQUAL "address")
    # Also the list the fuzzers link with.
    set(NIMBREL_SANITIZERS address,undefined,float-cast-overflow)
    add_compile_options(-fsanitize=${NIMBREL_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${NIMBREL_SANITIZERS} -fno-sanitize-recover=all)
elseif(NIMBREL_SANITIZE STREQUAL "thread")
    set(NIMBREL_SANITIZERS thread)
    add_compile_options(-fsanitize=thread)
    add_link_options(-fsanitize=thread)
elseif(NIMBREL_SANITIZE STREQUAL "")
    set(NIMBREL_SANITIZERS "")
else()
    message(FATAL_ERROR "NIMBREL_SANITIZE is \"${NIMBREL_SANITIZE}\": use address, thread or "
                        "leave it empty.")
endif()
