# The WebAssembly build (Emscripten; script/web drives it). Every target keeps the flags of
# NimbrelTargetDefaults.cmake, -ffp-contract=off included; these add what the platform needs.

# Exceptions are part of the libraries' interface (PngError, std::invalid_argument): WebAssembly's
# own exception handling, which costs nothing on the paths that do not throw.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Debian's Emscripten ships a C++ library from before std::bit_cast.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/web/toolchain/bit_cast_shim.h)

# Where the page and the runner go: the folder script/web serves.
set(NIMBREL_WEB_SITE_DIR ${PROJECT_BINARY_DIR}/site CACHE PATH
    "Folder of the web page, its module and nimbrel-sim.js")
