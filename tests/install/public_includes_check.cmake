# Shows from the compile commands of a build that the programs (g2ctl, g2tester, g2editor) are
# compiled with the public headers only: every include folder of their sources under the
# source or build tree is a public one (a layer's include/, the generated version), the
# program's own folder, the window programs' Qt helpers or its generated Qt folder.
# Usage: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -P public_includes_check.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
set(public "${BUILD_DIR}/generated")
file(GLOB layer_includes LIST_DIRECTORIES true "${SOURCE_DIR}/src/*/include" "${SOURCE_DIR}/src/*/*/include")
list(APPEND public ${layer_includes})
set(checked 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON source GET "${commands}" ${i} file)
  if(NOT source MATCHES "^${SOURCE_DIR}/(tools/g2ctl|src/tester|src/editor)/")
    continue()
  endif()
  get_filename_component(own "${source}" DIRECTORY)
  string(JSON command GET "${commands}" ${i} command)
  string(REGEX MATCHALL "(-I|-isystem |-iquote |-idirafter )[^ ]+" options "${command}")
  foreach(option IN LISTS options)
    string(REGEX REPLACE "^(-I|-isystem |-iquote |-idirafter )" "" folder "${option}")
    # The window programs share their own Qt helpers (src/tester), which are not the library's.
    if(folder IN_LIST public OR folder STREQUAL own OR folder STREQUAL "${SOURCE_DIR}/src/tester"
       OR folder MATCHES "^${BUILD_DIR}(/src/(tester|editor))?/[a-z_]+_autogen/include$")
      continue()
    endif()
    if(folder MATCHES "^(${SOURCE_DIR}|${BUILD_DIR})(/|$)")
      message(FATAL_ERROR "${source} is compiled with the internal include folder ${folder}")
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked LESS 10)
  message(FATAL_ERROR "only ${checked} sources of the programs in ${BUILD_DIR}/compile_commands.json")
endif()
message(STATUS "${checked} sources of g2ctl, g2tester and g2editor use public include folders only")
