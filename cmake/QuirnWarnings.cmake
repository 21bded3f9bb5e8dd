# SPDX-License-Identifier: MIT
# Warnings for our own targets only; third-party headers come in as system includes. They are errors
# when QUIRN_WERROR is on (the presets, scripts/test and CI), never in a user's plain build.
option(QUIRN_WERROR "Treat compiler warnings in Quirn's own targets as errors" OFF)

function(quirn_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2)
  # GCC 12 at -O3 reports -Wrestrict inside std::string's own inlined code for ordinary concatenation
  # and insertion, a known false positive of that release; it says nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QUIRN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
