# What `cmake --install` puts under the prefix, and the Debian package made from it:
#   lib/libg2.so.<version>, SONAME libg2.so.<major>   the library, all layers in one
#   include/g2/                                       the public headers
#   lib/cmake/g2/                                     find_package(g2 CONFIG): target g2::g2
#   lib/pkgconfig/g2.pc                               pkg-config --cflags --libs g2
#   lib/g2/libvirtualg2.so                            the virtual G2
#   bin/g2ctl, bin/g2tester                           the programs
#   share/man/man1/g2ctl.1, g2tester.1                their manual pages
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(cmake/G2PublicHeaders.cmake)
find_package(pugixml REQUIRED)

set(G2_LAYERS platform g2_types g2_database g2_file g2_mess usb_binding g2_usb)

add_library(g2 SHARED src/libg2/libg2.cpp)
add_library(g2::g2 ALIAS g2)
# Every object of every layer goes in, not only those that libg2.cpp would pull.
set(G2_LAYER_FILES "")
foreach(layer IN LISTS G2_LAYERS)
  list(APPEND G2_LAYER_FILES $<TARGET_FILE:${layer}>)
endforeach()
add_dependencies(g2 ${G2_LAYERS})
target_link_libraries(g2 PRIVATE -Wl,--whole-archive ${G2_LAYER_FILES} -Wl,--no-whole-archive
                      pugixml::pugixml Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(g2 PRIVATE ${PROJECT_BINARY_DIR}/generated)
target_include_directories(g2 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/g2>)
target_compile_features(g2 INTERFACE cxx_std_20)
set_target_properties(g2 PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME g2
)

# The headers a program includes (g2.h, the one door to files and the model; the USB
# transport), with every header of the project they include.
g2_public_headers(G2_PUBLIC_HEADERS g2.h param_display.h g2_usb.h g2_device_select.h g2_session.h)
install(FILES ${G2_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/generated/g2_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/g2 COMPONENT dev)

install(TARGETS g2 EXPORT g2Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(EXPORT g2Targets NAMESPACE g2:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2 COMPONENT dev)
configure_package_config_file(cmake/g2Config.cmake.in ${PROJECT_BINARY_DIR}/g2Config.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/g2ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/g2Config.cmake ${PROJECT_BINARY_DIR}/g2ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/g2 COMPONENT dev)

# The file finds the prefix from where it lies, so that it holds in any prefix.
file(RELATIVE_PATH G2_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/g2.pc.in ${PROJECT_BINARY_DIR}/g2.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/g2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(TARGETS virtualg2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/g2 COMPONENT runtime)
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
  install(TARGETS g2tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/g2tester.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND g2tester --man
            > ${PROJECT_BINARY_DIR}/man/g2tester.1
    DEPENDS g2tester VERBATIM)
  list(APPEND G2_MAN_PAGES ${PROJECT_BINARY_DIR}/man/g2tester.1)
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
