# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS), to make them as a
# distribution's are where CPack does not:
#  - the library package activates the ldconfig trigger instead of the postinst and
#    postrm that CPack writes to call ldconfig;
#  - the library and development packages are Multi-Arch: same;
#  - each -dbgsym package lists its files in md5sums by their path in the package
#    (CPack writes the path of its staging folder), and its documents folder is a link
#    to that of the package it belongs to, as debhelper makes it.
# The packages are unpacked with dpkg-deb, changed and packed again.

# Unpacks package into tree (its files, and its control files under DEBIAN/).
function(g2_unpack package tree)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
  endif()
endfunction()

function(g2_pack tree package)
  execute_process(COMMAND dpkg-deb --root-owner-group -Z${CPACK_DEBIAN_COMPRESSION_TYPE} --build "${tree}" "${package}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot pack ${package} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
endfunction()

function(g2_control_file tree name content)
  file(WRITE "${tree}/DEBIAN/${name}" "${content}")
  file(CHMOD "${tree}/DEBIAN/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

function(g2_add_multiarch tree)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\n(Package: [^\n]*)\n" "\n\\1\nMulti-Arch: same\n" control "\n${control}")
  string(SUBSTRING "${control}" 1 -1 control)
  g2_control_file("${tree}" control "${control}")
endfunction()

set(tree "${CPACK_TOPLEVEL_DIRECTORY}/g2-fixup")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder "${package}" DIRECTORY)
  get_filename_component(name "${package}" NAME)
  string(REGEX REPLACE "_.*" "" name "${name}")
  if(name STREQUAL CPACK_G2_RUNTIME_PACKAGE OR name STREQUAL CPACK_G2_DEV_PACKAGE)
    g2_unpack("${package}" "${tree}")
    if(name STREQUAL CPACK_G2_RUNTIME_PACKAGE)
      file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
      g2_control_file("${tree}" triggers "activate-noawait ldconfig\n")
    endif()
    g2_add_multiarch("${tree}")
    g2_pack("${tree}" "${package}")
  endif()
  file(GLOB symbols "${folder}/${name}-dbgsym_*.ddeb")
  foreach(debug IN LISTS symbols)
    g2_unpack("${debug}" "${tree}")
    # Its documents are those of the package it belongs to (a link to their folder).
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${name}" "${tree}/usr/share/doc/${name}-dbgsym" SYMBOLIC)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/lib/debug/*")
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
      file(MD5 "${tree}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endforeach()
    g2_control_file("${tree}" md5sums "${sums}")
    g2_pack("${tree}" "${debug}")
  endforeach()
endforeach()
