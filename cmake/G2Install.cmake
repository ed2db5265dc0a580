# What `cmake --install` puts under the prefix, by component (each a Debian package,
# cmake/G2Package.cmake); LIB is lib/<multiarch triplet> (lib/x86_64-linux-gnu) where the
# compiler names one, else lib:
#  runtime  LIB/libg2synth.so.<version>, SONAME libg2synth.so.<major>   all layers in one
#  dev      include/g2synth/                                    the public headers (<g2synth/g2.h>)
#           LIB/libg2synth.so                                   the link for -lg2synth
#           LIB/cmake/g2synth/              find_package(g2synth CONFIG): target g2synth::g2synth
#           LIB/pkgconfig/g2synth.pc                            pkg-config --cflags --libs g2synth
#  tools    bin/g2ctl, share/man/man1/g2ctl.1.gz, LIB/g2synth/libvirtualg2.so (the virtual G2),
#           lib/udev/rules.d/60-g2synth.rules, share/bash-completion/completions/g2ctl,
#           share/zsh/vendor-completions/_g2ctl
#  tester   bin/g2tester, share/man/man1/g2tester.1.gz
#  editor   bin/g2editor, share/man/man1/g2editor.1.gz
# and each component's share/doc/<package>/copyright and changelog.gz.
# The name is not g2: the distribution's libg2 (a graphics library) has libg2.so.0 and g2.h.
# A folder given with -DCMAKE_INSTALL_LIBDIR=... stays; the plain "lib" that an older
# configuration of this build folder cached goes.
get_property(G2_LIBDIR_HELP CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR G2_LIBDIR_HELP STREQUAL "Object code libraries (lib)"))
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
endif()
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

install(TARGETS virtualg2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/g2synth COMPONENT tools)
# The programs link the shared library and find it from where they lie, in any prefix.
set_target_properties(g2ctl PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS g2ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# An installed g2ctl finds the installed virtual G2 from where it lies.
file(RELATIVE_PATH G2_VIRTUAL_G2_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR}/g2synth/libvirtualg2.so)
target_compile_definitions(g2ctl PRIVATE G2_VIRTUAL_G2_FROM_BIN="${G2_VIRTUAL_G2_FROM_BIN}")
# The G2's device node for the group audio (packaging/udev/60-g2synth.rules).
install(FILES packaging/udev/60-g2synth.rules DESTINATION lib/udev/rules.d COMPONENT tools)
# The packages install under /usr; the manual page names the files where they put them.
set(G2_PACKAGING_PREFIX /usr)
target_compile_definitions(g2ctl PRIVATE
  G2_INSTALLED_VIRTUAL_G2="${G2_PACKAGING_PREFIX}/${CMAKE_INSTALL_LIBDIR}/g2synth/libvirtualg2.so"
  G2_INSTALLED_UDEV_RULE="${G2_PACKAGING_PREFIX}/lib/udev/rules.d/60-g2synth.rules")

# Manual pages and shell completions, made from the programs' own --help texts when they
# are built; the manual pages are installed compressed (gzip -9n: the same bytes on
# every build).
find_program(G2_GZIP gzip REQUIRED)
# g2_generated_file(<output> <program> <component> <destination> <compress> <argument>...):
# the output of `<program> <argument>...`, gzip-compressed when <compress> is TRUE,
# installed into <destination>.
function(g2_generated_file output program component destination compress)
  set(file ${PROJECT_BINARY_DIR}/generated-files/${output})
  set(commands COMMAND ${program} ${ARGN} > ${file})
  if(compress)
    list(APPEND commands COMMAND ${G2_GZIP} -9nf ${file})
    string(APPEND file .gz)
  endif()
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated-files
    ${commands} DEPENDS ${program} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY G2_GENERATED_FILES ${file})
  install(FILES ${file} DESTINATION ${destination} COMPONENT ${component})
endfunction()
g2_generated_file(g2ctl.1 g2ctl tools ${CMAKE_INSTALL_MANDIR}/man1 TRUE --man)
g2_generated_file(g2ctl g2ctl tools ${CMAKE_INSTALL_DATADIR}/bash-completion/completions FALSE --completion bash)
g2_generated_file(_g2ctl g2ctl tools ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions FALSE --completion zsh)
if(G2_BUILD_TESTER)
  set_target_properties(g2tester PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS g2tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tester)
  g2_generated_file(g2tester.1 g2tester tester ${CMAKE_INSTALL_MANDIR}/man1 TRUE --man)
  set_target_properties(g2editor PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  target_compile_definitions(g2editor PRIVATE G2_VIRTUAL_G2_FROM_BIN="${G2_VIRTUAL_G2_FROM_BIN}")
  install(TARGETS g2editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT editor)
  g2_generated_file(g2editor.1 g2editor editor ${CMAKE_INSTALL_MANDIR}/man1 TRUE --man)
endif()
get_property(G2_GENERATED_FILES GLOBAL PROPERTY G2_GENERATED_FILES)
add_custom_target(g2_man_pages ALL DEPENDS ${G2_GENERATED_FILES})

# The Debian packages: cpack -G DEB in the build folder (scripts/package).
include(${CMAKE_CURRENT_LIST_DIR}/G2Package.cmake)
