# The WebAssembly build (Emscripten; script/web drives it). Every target keeps the flags of
# NimbrelTargetDefaults.cmake, -ffp-contract=off included; these add what the platform needs.

# Exceptions are part of the libraries' interface (PngError, std::invalid_argument): WebAssembly's
# own exception handling, which costs nothing on the paths that do not throw.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# WebAssembly SIMD, and the engine's SSE2 paths through Emscripten's SSE2 headers, which map them
# onto it: the same IEEE operations, so the same particles (tests/web/compare_runners.sh), in about
# two thirds of the time of the plain paths (bench/results/web-tick-speed.txt).
add_compile_options(-msimd128 -msse2)

# Debian's Emscripten ships a C++ library from before std::bit_cast and the float
# std::from_chars and std::to_chars; web/toolchain/libcxx_compat.h stands in for them.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/web/toolchain/libcxx_compat.h)

# Where the page and the runner go: the folder script/web serves.
set(NIMBREL_WEB_SITE_DIR ${PROJECT_BINARY_DIR}/site CACHE PATH
    "Folder of the web page, its module and nimbrel-sim.js")

# nlohmann-json is header only; the host's headers serve, from a folder that holds them alone
# (the host's /usr/include as a whole would shadow the WebAssembly C library).
find_path(NIMBREL_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH DOC "Folder holding nlohmann/json.hpp (Debian: nlohmann-json3-dev)")
if(NIMBREL_HOST_NLOHMANN_DIR AND NOT TARGET nlohmann_json::nlohmann_json)
    set(nimbrel_host_headers ${PROJECT_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${nimbrel_host_headers})
    if(NOT EXISTS ${nimbrel_host_headers}/nlohmann)
        file(CREATE_LINK ${NIMBREL_HOST_NLOHMANN_DIR}/nlohmann ${nimbrel_host_headers}/nlohmann
             SYMBOLIC)
    endif()
    file(WRITE ${nimbrel_host_headers}/nlohmann_jsonConfig.cmake
        "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
        "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
        "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
        "    INTERFACE_INCLUDE_DIRECTORIES ${nimbrel_host_headers})\n"
        "endif()\n")
    set(nimbrel_nlohmann_version)
    foreach(part MAJOR MINOR PATCH)
        file(STRINGS ${NIMBREL_HOST_NLOHMANN_DIR}/nlohmann/json.hpp nimbrel_line
             REGEX "#define NLOHMANN_JSON_VERSION_${part} " LIMIT_COUNT 1)
        if(NOT nimbrel_line)
            file(STRINGS ${NIMBREL_HOST_NLOHMANN_DIR}/nlohmann/detail/abi_macros.hpp nimbrel_line
                 REGEX "#define NLOHMANN_JSON_VERSION_${part} " LIMIT_COUNT 1)
        endif()
        string(REGEX MATCH "[0-9]+" nimbrel_number "${nimbrel_line}")
        list(APPEND nimbrel_nlohmann_version ${nimbrel_number})
    endforeach()
    list(JOIN nimbrel_nlohmann_version "." nimbrel_nlohmann_version)
    file(WRITE ${nimbrel_host_headers}/nlohmann_jsonConfigVersion.cmake
        "set(PACKAGE_VERSION ${nimbrel_nlohmann_version})\n"
        "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
        "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
        "else()\n"
        "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
        "endif()\n")
    set(nlohmann_json_DIR ${nimbrel_host_headers} CACHE PATH "nlohmann-json for the WebAssembly build" FORCE)
endif()

# Warps and emitters have no virtual destructor by design (nothing is destroyed through a base
# reference); this Emscripten's clang warns about the shared_ptr that owns them by their type.
set(NIMBREL_PLATFORM_WARNING_OPTIONS -Wno-delete-non-abstract-non-virtual-dtor)
