# The Debian packages, one per install component (cmake/G2Install.cmake), made with
# `cpack -G DEB` in the build folder (scripts/package):
#   libg2synth<major>   runtime  the shared library (shlibs, the ldconfig trigger)
#   libg2synth-dev      dev      headers, the -lg2synth link, the CMake package, pkg-config
#   g2synth-tools       tools    g2ctl with its manual page and completions, the virtual G2,
#                                the udev rule
#   g2synth-tester      tester   the Qt connection tester
#   g2synth-editor      editor   the Qt patch editor (these two alone need Qt)
# and beside each that holds a program or a library, <package>-dbgsym_*.ddeb: the debug
# symbols that were split off the stripped files (install it with dpkg -i).
set(G2_PACKAGE_MAINTAINER "the g2synth developers <g2synth-devel@lists.example.org>"
    CACHE STRING "The Maintainer field of the Debian packages (a distribution names its own)")
set(G2_PACKAGE_RUNTIME libg2synth${PROJECT_VERSION_MAJOR})
set(G2_PACKAGE_DEV libg2synth-dev)
set(G2_PACKAGE_TOOLS g2synth-tools)
set(G2_PACKAGE_TESTER g2synth-tester)
set(G2_PACKAGE_EDITOR g2synth-editor)

# Every package carries the copyright file and the changelog (gzip -9n: the same bytes
# on every build).
set(G2_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/generated-files/changelog.gz)
add_custom_command(OUTPUT ${G2_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated-files
  COMMAND ${G2_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${G2_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
add_custom_target(g2_package_docs ALL DEPENDS ${G2_CHANGELOG_GZ})
set(G2_PACKAGE_COMPONENTS runtime dev tools)
if(G2_BUILD_TESTER)
  list(APPEND G2_PACKAGE_COMPONENTS tester editor)
endif()
foreach(component IN LISTS G2_PACKAGE_COMPONENTS)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${G2_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${G2_PACKAGE_${upper}} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME g2synth)
set(CPACK_PACKAGE_VENDOR "the g2synth developers")
set(CPACK_PACKAGE_CONTACT "${G2_PACKAGE_MAINTAINER}")
# Each package's summary is the first line of its CPACK_DEBIAN_<COMPONENT>_DESCRIPTION;
# CPack puts any summary but its default one before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${G2_PACKAGING_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${G2_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SOURCE g2synth)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Stripped files; their debug symbols go to the -dbgsym packages.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The libraries the programs link (Qt, pugixml, the C++ runtime) come from dpkg-shlibdeps,
# which finds our own library in the build folder; the dependency on its package comes
# from the components' dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# What CPack does not do as a distribution does (the ldconfig trigger, Multi-Arch, the
# -dbgsym packages' md5sums and documents) is done after it (cmake/G2DebianFixup.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/G2DebianFixup.cmake)
set(CPACK_G2_RUNTIME_PACKAGE ${G2_PACKAGE_RUNTIME})
set(CPACK_G2_DEV_PACKAGE ${G2_PACKAGE_DEV})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${G2_PACKAGE_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library to work with the G2 synthesizer and its files
The library talks to the G2 synthesizer over USB (through libusb 0.1, loaded
at run time), shares one G2 with other programs over TCP, and reads and
writes the G2's patch and performance files, SysEx dumps and VST presets.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${G2_PACKAGE_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "library to work with the G2 synthesizer (development files)
The library talks to the G2 synthesizer over USB, shares one G2 with other
programs over TCP, and reads and writes the G2's patch and performance files.
.
This package holds the C++ headers (<g2synth/g2.h>, C++20 or later), the
CMake package (find_package(g2synth)) and the pkg-config file (g2synth).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${G2_PACKAGE_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libusb-0.1-4")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tool for the G2 synthesizer
g2ctl connects to the G2 synthesizer over USB, backs up what it holds, uploads
patches, shares it over TCP, tests it, and checks, describes, converts and
draws patch and performance files.
.
The package also holds a udev rule that gives the G2 to the group audio, and a
virtual G2 that stands in for the USB library (g2ctl connect --virtual).")

set(CPACK_DEBIAN_TESTER_PACKAGE_NAME ${G2_PACKAGE_TESTER})
set(CPACK_DEBIAN_TESTER_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TESTER_PACKAGE_DEPENDS "libusb-0.1-4")
# The udev rule that lets a user open the G2 comes with the tools.
set(CPACK_DEBIAN_TESTER_PACKAGE_RECOMMENDS ${G2_PACKAGE_TOOLS})
set(CPACK_DEBIAN_TESTER_DESCRIPTION "connection tester for the G2 synthesizer (Qt)
g2tester connects to the G2 synthesizer over USB, reads what it holds and shows
the whole exchange in a window; it shares the G2 over TCP while connected.")

set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME ${G2_PACKAGE_EDITOR})
set(CPACK_DEBIAN_EDITOR_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_EDITOR_PACKAGE_DEPENDS "libusb-0.1-4")
# The udev rule and the virtual G2 (--virtual) come with the tools.
set(CPACK_DEBIAN_EDITOR_PACKAGE_RECOMMENDS ${G2_PACKAGE_TOOLS})
set(CPACK_DEBIAN_EDITOR_DESCRIPTION "patch editor for the G2 synthesizer (Qt)
g2editor shows the performance, the four slots and the variations of the G2
synthesizer's patches, their modules and cables and the parameters of the
selected module, and edits them on the G2 with undo; it also opens patch and
performance files without a G2.")

include(CPack)
cpack_add_component(runtime)
cpack_add_component(dev DEPENDS runtime)
cpack_add_component(tools DEPENDS runtime)
cpack_add_component(tester DEPENDS runtime)
cpack_add_component(editor DEPENDS runtime)
