# What `cmake --install` puts under the prefix, and the Debian package made from it:
#   lib/libg2synth.so.<version>, SONAME libg2synth.so.<major>   the library, all layers in one
#   include/g2synth/                                           the public headers (<g2synth/g2.h>)
#   lib/cmake/g2synth/                     find_package(g2synth CONFIG): target g2synth::g2synth
#   lib/pkgconfig/g2synth.pc                                   pkg-config --cflags --libs g2synth
#   lib/g2/libvirtualg2.so                                     the virtual G2
#   bin/g2ctl, bin/g2tester, bin/g2editor                      the programs
#   share/man/man1/g2ctl.1, g2tester.1                         their manual pages
# The name is not g2: the distribution's libg2 (a graphics library) has libg2.so.0 and g2.h.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(pugixml REQUIRED)

set(G2_LAYERS platform g2_types g2_database g2_file g2_mess usb_binding g2_usb)

# The layers are built hidden: the library exports what the public headers mark with
# G2SYNTH_EXPORT (g2synth_export.h) and nothing else.
foreach(layer IN LISTS G2_LAYERS)
  set_target_properties(${layer} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endforeach()

add_library(g2synth SHARED src/libg2synth/libg2synth.cpp)
set_target_properties(g2synth PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                      LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/g2synth.map)
target_link_options(g2synth PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/g2synth.map)
add_library(g2synth::g2synth ALIAS g2synth)
# Every object of every layer goes in, not only those that libg2synth.cpp would pull.
set(G2_LAYER_FILES "")
foreach(layer IN LISTS G2_LAYERS)
  list(APPEND G2_LAYER_FILES $<TARGET_FILE:${layer}>)
endforeach()
add_dependencies(g2synth ${G2_LAYERS})
target_link_libraries(g2synth PRIVATE -Wl,--whole-archive ${G2_LAYER_FILES} -Wl,--no-whole-archive
                      pugixml::pugixml Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(g2synth PRIVATE ${PROJECT_BINARY_DIR}/generated/g2synth ${PROJECT_SOURCE_DIR}/src/platform/include)
# A program sees the public folders only: <prefix>/include once installed, the layers'
# include/ folders in the build tree.
set(G2_PUBLIC_INCLUDE_DIRS "")
foreach(layer platform g2_types g2_file g2_mess g2_usb/usb_binding g2_usb)
  list(APPEND G2_PUBLIC_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/src/${layer}/include)
endforeach()
list(APPEND G2_PUBLIC_INCLUDE_DIRS ${PROJECT_BINARY_DIR}/generated)
target_include_directories(g2synth INTERFACE "$<BUILD_INTERFACE:${G2_PUBLIC_INCLUDE_DIRS}>"
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The public headers alone, for code of the programs that the tests also link with the
# static layers: whatever builds with it uses no internal header.
add_library(g2synth_headers INTERFACE)
target_include_directories(g2synth_headers INTERFACE ${G2_PUBLIC_INCLUDE_DIRS})
target_compile_features(g2synth_headers INTERFACE cxx_std_20)
target_compile_features(g2synth INTERFACE cxx_std_20)
set_target_properties(g2synth PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME g2synth
)

# The public headers: every file under a layer's include/g2synth/ and the version.
foreach(folder IN LISTS G2_PUBLIC_INCLUDE_DIRS)
  install(DIRECTORY ${folder}/g2synth DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
          FILES_MATCHING PATTERN "*.h")
endforeach()

install(TARGETS g2synth EXPORT g2synthTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(EXPORT g2synthTargets NAMESPACE g2synth:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2synth COMPONENT dev)
configure_package_config_file(cmake/g2synthConfig.cmake.in ${PROJECT_BINARY_DIR}/g2synthConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2synth)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/g2synthConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/g2synthConfig.cmake ${PROJECT_BINARY_DIR}/g2synthConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2synth COMPONENT dev)

# The file finds the prefix from where it lies, so that it holds in any prefix.
file(RELATIVE_PATH G2_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/g2synth.pc.in ${PROJECT_BINARY_DIR}/g2synth.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/g2synth.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(TARGETS virtualg2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/g2 COMPONENT runtime)
# The programs link the shared library and find it from where they lie, in any prefix.
set_target_properties(g2ctl PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS g2ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# An installed g2ctl finds the installed virtual G2 beside it.
file(RELATIVE_PATH G2_VIRTUAL_G2_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR}/g2/libvirtualg2.so)
target_compile_definitions(g2ctl PRIVATE G2_VIRTUAL_G2_FROM_BIN="${G2_VIRTUAL_G2_FROM_BIN}")

# Manual pages, made from the programs' own --help texts when they are built.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/g2ctl.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND g2ctl --man > ${PROJECT_BINARY_DIR}/man/g2ctl.1
  DEPENDS g2ctl VERBATIM)
set(G2_MAN_PAGES ${PROJECT_BINARY_DIR}/man/g2ctl.1)
if(G2_BUILD_TESTER)
  set_target_properties(g2tester PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS g2tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/g2tester.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND g2tester --man
            > ${PROJECT_BINARY_DIR}/man/g2tester.1
    DEPENDS g2tester VERBATIM)
  list(APPEND G2_MAN_PAGES ${PROJECT_BINARY_DIR}/man/g2tester.1)
  set_target_properties(g2editor PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  target_compile_definitions(g2editor PRIVATE G2_VIRTUAL_G2_FROM_BIN="${G2_VIRTUAL_G2_FROM_BIN}")
  install(TARGETS g2editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/g2editor.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND g2editor --man > ${PROJECT_BINARY_DIR}/man/g2editor.1
    DEPENDS g2editor VERBATIM)
  list(APPEND G2_MAN_PAGES ${PROJECT_BINARY_DIR}/man/g2editor.1)
endif()
add_custom_target(g2_man_pages ALL DEPENDS ${G2_MAN_PAGES})
install(FILES ${G2_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)

# The Debian package: cpack -G DEB in the build folder (scripts/package).
set(CPACK_PACKAGE_NAME g2)
set(CPACK_PACKAGE_VENDOR "The G2 library developers")
set(CPACK_PACKAGE_CONTACT "The G2 library developers <g2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link (Qt, pugixml, the C++ runtime) come from dpkg-shlibdeps;
# the USB library is loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libusb-0.1-4")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
