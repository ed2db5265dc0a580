# cmake -DFACTS=<module_facts.txt> -DOUT=<module_facts_table.cpp> -P ModuleFacts.cmake
# Turns the module facts (src/g2_file/facts/module_facts.txt, its header says the
# format) into the library's constant table. Every value is checked against what the
# model holds (type 0-255 in rising order, height 1-127, flags 0-1, at most 64 inputs
# and outputs, 127 parameters and 15 modes, values 7 bits and mode values 6, min <=
# default <= max); a line that breaks a rule stops the build with its line number.

if(NOT FACTS OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DFACTS=<facts file> -DOUT=<C++ file> -P ModuleFacts.cmake")
endif()

file(STRINGS "${FACTS}" lines)

set(kinds_red "TFactKind::Red")
set(kinds_blue "TFactKind::Blue")
set(kinds_yellow "TFactKind::Yellow")
set(kinds_blue_red "TFactKind::BlueRed")
set(kinds_yellow_orange "TFactKind::YellowOrange")

set(connectors "")
set(values "")
set(modules "")
set(connector_count 0)
set(value_count 0)
set(module_open FALSE)
set(previous_type -1)
set(line_number 0)

function(fail text)
  message(FATAL_ERROR "${FACTS}:${line_number}: ${text}")
endfunction()

# Checks that each named variable holds a whole number from low to high.
macro(check_numbers low high)
  foreach(name ${ARGN})
    if(NOT "${${name}}" MATCHES "^[0-9]+$" OR ${name} LESS ${low} OR ${name} GREATER ${high})
      fail("${name} must be a number from ${low} to ${high}, not \"${${name}}\"")
    endif()
  endforeach()
endmacro()

# Appends the record of the module read so far.
macro(close_module)
  if(module_open)
    if(params GREATER 127 OR modes GREATER 15)
      fail("module ${type}: ${params} parameters and ${modes} modes, more than a module holds")
    endif()
    string(APPEND modules
           "    {${type}, ${name}, ${height}, ${uprate}, ${isled}, "
           "Kinds(${first_input}, ${inputs}), Kinds(${first_output}, ${outputs}), "
           "Values(${first_param}, ${params}), Values(${first_mode}, ${modes})},\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields field_count)
  list(GET fields 0 what)
  if(what STREQUAL "module")
    if(NOT field_count EQUAL 6)
      fail("module TYPE NAME HEIGHT UPRATE ISLED expected")
    endif()
    close_module()
    list(GET fields 1 type)
    list(GET fields 2 raw_name)
    list(GET fields 3 height)
    list(GET fields 4 uprate)
    list(GET fields 5 isled)
    check_numbers(0 255 type)
    check_numbers(1 127 height)
    check_numbers(0 1 uprate isled)
    if(NOT type GREATER previous_type)
      fail("module types must rise: ${type} after ${previous_type}")
    endif()
    set(previous_type ${type})
    if(raw_name STREQUAL "-")
      set(name "nullptr")
    elseif(raw_name MATCHES "^[A-Za-z0-9&*+._/-]+$")
      string(LENGTH "${raw_name}" name_length)
      if(name_length GREATER 16)
        fail("name ${raw_name} is longer than the 16 characters of a G2 name")
      endif()
      set(name "\"${raw_name}\"")
    else()
      fail("name \"${raw_name}\" holds a character the table does not take")
    endif()
    set(module_open TRUE)
    set(first_input ${connector_count})
    set(inputs 0)
    set(first_output -1)
    set(outputs 0)
    set(first_param ${value_count})
    set(params 0)
    set(first_mode -1)
    set(modes 0)
    continue()
  endif()
  if(NOT module_open)
    fail("\"${what}\" before the first module line")
  endif()
  if(what STREQUAL "in" OR what STREQUAL "out")
    if(NOT field_count EQUAL 3)
      fail("${what} INDEX KIND expected")
    endif()
    list(GET fields 1 index)
    list(GET fields 2 kind)
    if(what STREQUAL "in")
      if(first_output GREATER_EQUAL 0)
        fail("module ${type}: inputs come before outputs")
      endif()
      set(expected ${inputs})
      math(EXPR inputs "${inputs} + 1")
    else()
      if(first_output LESS 0)
        set(first_output ${connector_count})
      endif()
      set(expected ${outputs})
      math(EXPR outputs "${outputs} + 1")
    endif()
    if(NOT index STREQUAL "${expected}" OR expected GREATER 63)
      fail("module ${type}: ${what} ${expected} expected (at most 64 on a side), not ${index}")
    endif()
    if(NOT DEFINED kinds_${kind})
      fail("unknown connector kind \"${kind}\"")
    endif()
    string(APPEND connectors "    ${kinds_${kind}},\n")
    math(EXPR connector_count "${connector_count} + 1")
    continue()
  endif()
  if(what STREQUAL "param" OR what STREQUAL "mode")
    if(NOT field_count EQUAL 4)
      fail("${what} MIN MAX DEFAULT expected")
    endif()
    list(GET fields 1 low)
    list(GET fields 2 high)
    list(GET fields 3 default)
    if(what STREQUAL "param")
      if(first_mode GREATER_EQUAL 0)
        fail("module ${type}: parameters come before modes")
      endif()
      check_numbers(0 127 low high default)
      math(EXPR params "${params} + 1")
    else()
      if(first_mode LESS 0)
        set(first_mode ${value_count})
      endif()
      check_numbers(0 63 low high default)
      math(EXPR modes "${modes} + 1")
    endif()
    if(low GREATER default OR default GREATER high)
      fail("${what} of module ${type}: ${low} <= ${default} <= ${high} does not hold")
    endif()
    string(APPEND values "    {${low}, ${high}, ${default}},\n")
    math(EXPR value_count "${value_count} + 1")
    continue()
  endif()
  fail("unknown line \"${what}\"")
endforeach()

close_module()
if(previous_type LESS 0)
  fail("no module in the file")
endif()

# The first positions of empty lists were left at -1; they are not used (count 0), but
# must be valid offsets: 0 serves.
string(REPLACE "Kinds(-1, " "Kinds(0, " modules "${modules}")
string(REPLACE "Values(-1, " "Values(0, " modules "${modules}")

set(text "// Made by the build (cmake/ModuleFacts.cmake) from src/g2_file/facts/module_facts.txt,
// whose header says where the facts come from. Edit that file, not this one.

#include \"module_facts_table.h\"

namespace g2 {

namespace {

constexpr TFactKind kKinds[] = {
${connectors}    TFactKind::Red,  // never used: keeps the array from being empty
};

constexpr TFactValues kValues[] = {
${values}    {0, 0, 0},  // never used: keeps the array from being empty
};

constexpr std::span<const TFactKind> Kinds(size_t first, size_t count) { return {kKinds + first, count}; }
constexpr std::span<const TFactValues> Values(size_t first, size_t count) { return {kValues + first, count}; }

constexpr TModuleFact kModuleFacts[] = {
${modules}};

}  // namespace

std::span<const TModuleFact> ModuleFactTable() { return kModuleFacts; }

}  // namespace g2
")

# Written only when it changes, so that an unchanged table compiles nothing again.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
