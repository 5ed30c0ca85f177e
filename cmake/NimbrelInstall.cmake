# Install rules and the CMake package, one component per library:
#   find_package(nimbrel CONFIG REQUIRED COMPONENTS engine)   # standard library only
#   find_package(nimbrel CONFIG REQUIRED COMPONENTS render)   # also finds libpng
# Each component has its own export set, so that loading one never names the packages of
# another; without COMPONENTS every installed component is loaded. A pkg-config file per
# component (nimbrel-engine.pc, ...) serves builds without CMake.
include(CMakePackageConfigHelpers)

set(NIMBREL_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nimbrel)
set(NIMBREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Every component the package knows, each after those it needs; the lists below give, per
# component, the other components and the outside packages (CMake name, pkg-config name) it
# needs. The package config reads the same table.
set(nimbrel_known_components engine surface render effects)
set(nimbrel_component_needs_render engine surface)
set(nimbrel_component_needs_effects engine surface render)
set(nimbrel_component_packages_surface PNG)
set(nimbrel_component_packages_effects nlohmann_json)
set(nimbrel_component_pkgconfig_surface libpng)
set(nimbrel_component_pkgconfig_effects nlohmann_json)

# Headers keep their place in the tree under nimbrel/, so <nimbrel/engine/emitter.h> is included
# the same way in the source tree and from an installed package. Each component installs the
# public headers its library lists (nimbrel_public_headers) and nothing else; the package check
# compiles each one on its own, so a list that misses a header a public one includes fails there.

set(nimbrel_installed_components)
foreach(component ${nimbrel_known_components})
    if(NOT TARGET nimbrel_${component})
        continue()
    endif()
    list(APPEND nimbrel_installed_components ${component})

    install(TARGETS nimbrel_${component}
        EXPORT nimbrel-${component}-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    )
    install(EXPORT nimbrel-${component}-targets
        NAMESPACE nimbrel::
        DESTINATION ${NIMBREL_CONFIG_DIR}
    )

    get_target_property(headers nimbrel_${component} NIMBREL_PUBLIC_HEADERS)
    foreach(header ${headers})
        get_filename_component(subdir ${header} DIRECTORY)
        install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nimbrel/${subdir})
    endforeach()

    # pkg-config: relocatable, found from the .pc file's own folder.
    file(RELATIVE_PATH pc_prefix /root/${NIMBREL_PKGCONFIG_DIR} /root)
    string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
    set(pc_name nimbrel-${component})
    set(pc_requires)
    foreach(needed ${nimbrel_component_needs_${component}})
        list(APPEND pc_requires nimbrel-${needed})
    endforeach()
    # Static libraries need their dependencies on every link line, not only with --static.
    set(pc_requires_outside ${nimbrel_component_pkgconfig_${component}})
    if(BUILD_SHARED_LIBS)
        string(REPLACE ";" ", " pc_requires_private "${pc_requires_outside}")
    else()
        list(APPEND pc_requires ${pc_requires_outside})
        set(pc_requires_private)
    endif()
    string(REPLACE ";" ", " pc_requires "${pc_requires}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/nimbrel.pc.in
        ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc_name}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${pc_name}.pc
        DESTINATION ${NIMBREL_PKGCONFIG_DIR})
endforeach()

foreach(program nimbrel-sim nimbrel-demo)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# The table above, written into the package config.
set(NIMBREL_COMPONENT_TABLE "set(_nimbrel_known_components ${nimbrel_known_components})\n")
string(APPEND NIMBREL_COMPONENT_TABLE
    "set(_nimbrel_installed_components ${nimbrel_installed_components})\n")
foreach(component ${nimbrel_known_components})
    string(APPEND NIMBREL_COMPONENT_TABLE
        "set(_nimbrel_needs_${component} ${nimbrel_component_needs_${component}})\n"
        "set(_nimbrel_packages_${component} ${nimbrel_component_packages_${component}})\n")
endforeach()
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
