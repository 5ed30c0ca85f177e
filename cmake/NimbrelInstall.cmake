# Install rules and the CMake package: find_package(nimbrel CONFIG REQUIRED) gives
# nimbrel::engine, and nimbrel::surface and nimbrel::render where they were built.
include(CMakePackageConfigHelpers)

set(NIMBREL_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nimbrel)

set(nimbrel_installed_libraries nimbrel_engine)
foreach(library nimbrel_surface nimbrel_render)
    if(TARGET ${library})
        list(APPEND nimbrel_installed_libraries ${library})
    endif()
endforeach()

install(TARGETS ${nimbrel_installed_libraries}
    EXPORT nimbrelTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)

# Headers keep their place in the tree under nimbrel/, so <nimbrel/engine/emitter.h> is included
# the same way in the source tree and from an installed package.
install(DIRECTORY engine/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbrel/engine
    FILES_MATCHING PATTERN "*.h" PATTERN "vector2_arithmetic.h" EXCLUDE PATTERN "detail" EXCLUDE)
if(TARGET nimbrel_surface)
    install(DIRECTORY platform/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbrel/platform
        FILES_MATCHING PATTERN "surface.h" PATTERN "png_file.h")
endif()
if(TARGET nimbrel_render)
    install(DIRECTORY render/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbrel/render
        FILES_MATCHING PATTERN "*.h" PATTERN "truncation.h" EXCLUDE)
endif()

foreach(program nimbrel-sim nimbrel-demo)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(EXPORT nimbrelTargets
    NAMESPACE nimbrel::
    DESTINATION ${NIMBREL_CONFIG_DIR}
)

if(TARGET nimbrel_surface)
    set(NIMBREL_NEEDS_PNG ON)
else()
    set(NIMBREL_NEEDS_PNG OFF)
endif()
configure_package_config_file(cmake/nimbrelConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/nimbrelConfig.cmake
    INSTALL_DESTINATION ${NIMBREL_CONFIG_DIR}
)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/nimbrelConfigVersion.cmake
    COMPATIBILITY SameMinorVersion
)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/nimbrelConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/nimbrelConfigVersion.cmake
    DESTINATION ${NIMBREL_CONFIG_DIR}
)
