# SPDX-License-Identifier: MIT
# CPack pre-build script: strips the staged files as Debian's packaging tools do. Static libraries
# lose their debug information but keep their symbols; programs (already stripped by CPack) and
# libraries lose the compiler's .comment and .note notes, and a Python extension module what it needs
# for neither linking nor running, as dh_strip leaves it. Archives are written deterministically.
file(GLOB_RECURSE archives ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a)
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT archives OR NOT programs)
  message(FATAL_ERROR "nothing to strip in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(notes --remove-section=.comment --remove-section=.note)
foreach(archive IN LISTS archives)
  execute_process(COMMAND strip --strip-debug ${notes} --enable-deterministic-archives ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE modules ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.so)
foreach(module IN LISTS modules)
  execute_process(COMMAND strip --strip-unneeded ${notes} ${module} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(program IN LISTS programs)
  execute_process(COMMAND strip ${notes} ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
