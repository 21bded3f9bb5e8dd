# Script mode: configures the subproject consumer around Quirn's source tree (INCLUSION is
# add_subdirectory or FetchContent), builds only the consumer and its Quirn libraries, and runs it.
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run_step("configure" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject -B ${WORK_DIR} -G ${GENERATOR}
  -DQUIRN_SOURCE_DIR=${QUIRN_SOURCE_DIR} -DQUIRN_INCLUSION=${INCLUSION}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run_step("build" ${CMAKE_COMMAND} --build ${WORK_DIR} --target quirn_consumer)
run_step("run" ${WORK_DIR}/quirn_consumer)
if(NOT step_output STREQUAL "3 tokens: say|\"hello world\"|now\n")
  message(FATAL_ERROR "unexpected consumer output: '${step_output}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
