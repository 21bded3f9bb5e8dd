# SPDX-License-Identifier: MIT
# Script mode: checks that every C++ file includes only headers of the layers below its own.
#   cmake -DROOT=<source tree> [-DEXPECTED=<file>] -P include_layers.cmake
# The layers point down: platform <- component <- {cli, widgets <- visualiser} <- demo, and python on the
# command's support library (cli), whose settings checks, escapes and JSON text it shares; tests, fuzz
# and bench may include any of them and the test support. Qt is included only by widgets, visualiser,
# demo and what tests them. Inside the component the engines (tokenizer, matcher)
# stand below the class, the scan and the run control. Without EXPECTED the check fails on any file that breaks
# a rule; with it, the check passes only when it finds exactly the violations listed in that file.
cmake_minimum_required(VERSION 3.25)

set(product platform component cli widgets visualiser demo python)
set(allowed_platform platform)
set(allowed_component platform component)
set(allowed_cli platform component cli)
set(allowed_widgets platform component widgets)
set(allowed_visualiser platform component widgets visualiser)
set(allowed_demo platform component widgets visualiser demo)
set(allowed_python platform component cli python)
set(allowed_tests ${product} tests)
set(allowed_fuzz ${product} tests fuzz)
set(allowed_bench ${product} tests bench)
set(without_qt platform component cli python)
# Inside the component the engines stand below the class: the tokenizer on nothing else of the component,
# the matcher on the tokenizer, and both on the component's shared types only, never on quirn.h,
# quirn_p.h, the scan or the run control.
set(engine_rooms tokenizer matcher)
set(rooms_below_tokenizer tokenizer)
set(rooms_below_matcher tokenizer matcher)
set(engine_shared_headers component/kernels.h component/quirn_types.h)

# Appends "file:line: message" to the violations.
macro(report file line message)
  file(RELATIVE_PATH shown ${ROOT} ${file})
  list(APPEND violations "${shown}:${line}: ${message}")
endmacro()

# Checks an include of the component by an engine room of the component.
macro(check_engine_include room header)
  if(header MATCHES "^component/([^/]+)/" AND CMAKE_MATCH_1 IN_LIST rooms_below_${room})
  elseif(NOT header IN_LIST engine_shared_headers)
    report(${file} ${number} "component/${room} includes ${header}")
  endif()
endmacro()

function(check_file file layer room)
  file(STRINGS ${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(([^/\"]+)/[^\"]*)\"")
      set(header ${CMAKE_MATCH_1})
      set(included ${CMAKE_MATCH_2})
      if(NOT included IN_LIST allowed_${layer})
        report(${file} ${number} "${layer} includes from ${included}/")
      elseif(included STREQUAL "component" AND room IN_LIST engine_rooms)
        check_engine_include(${room} ${header})
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z]+)" AND layer IN_LIST without_qt)
      report(${file} ${number} "${layer} includes Qt's <${CMAKE_MATCH_1}>")
    endif()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

set(violations "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${ROOT}/${folder} OR folder MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.cc)
  foreach(source IN LISTS sources)
    if(DEFINED allowed_${folder})
      file(RELATIVE_PATH inside ${ROOT}/${folder} ${source})
      string(REGEX REPLACE "/.*" "" room "${inside}")  # the file's own folder below the layer
      check_file(${source} ${folder} "${room}")
    else()
      report(${source} 1 "${folder}/ is no layer")
    endif()
  endforeach()
endforeach()

list(JOIN violations "\n" found)
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  string(STRIP "${expected}" expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "found:\n${found}\nexpected:\n${expected}")
  endif()
elseif(violations)
  message(FATAL_ERROR "includes against the layers:\n${found}")
endif()
