# The patch area of the editor (TPatchView), a library of its own so that the editor,
# its tests and the benchmark link the same code. Built against the public headers only
# (g2synth_headers), like every window program.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
add_library(patch_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/patch_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patch_view.h
)
set_target_properties(patch_view PROPERTIES AUTOMOC ON)
target_include_directories(patch_view PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(patch_view PUBLIC g2synth_headers Qt6::Widgets)
