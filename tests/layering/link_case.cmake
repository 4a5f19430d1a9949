cmake_minimum_required(VERSION 3.25)
# One configure test of the layer table: cmake -DKORVA_SOURCE_DIR=...
# -DCASE_DIR=... -DFROM=TARGET -DTO=OTHER -P link_case.cmake configures the
# project in link_case/ in CASE_DIR (made afresh) with TARGET linking OTHER,
# and passes where configuring fails naming that pair. Without FROM, the
# project as the table allows it must configure.
file(REMOVE_RECURSE ${CASE_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/link_case
          -B ${CASE_DIR} -DKORVA_SOURCE_DIR=${KORVA_SOURCE_DIR}
          -DKORVA_LINK_FROM=${FROM} -DKORVA_LINK_TO=${TO}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE ${CASE_DIR})
# CMake folds its messages' lines; the pair is looked for in one line.
string(REGEX REPLACE "[ \n]+" " " joined "${output}")
if(NOT FROM)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the links the layer table allows do not configure:\n${output}")
  endif()
  return()
endif()
set(expected "korva: ${FROM} links ${TO}, which the layer table (src/layers.cmake) forbids")
if(result EQUAL 0)
  message(FATAL_ERROR "${FROM} linking ${TO} configured:\n${output}")
endif()
string(FIND "${joined}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "configuring failed without naming the pair (${expected}):\n${output}")
endif()
