# SPDX-License-Identifier: MIT
# Script mode: configures the subproject consumer around Quirn's source tree (INCLUSION is
# add_subdirectory or FetchContent), builds only the consumer and its Quirn libraries, runs it and installs
# it, which must install nothing of Quirn's. CLI11 and Qt are kept out of reach: Quirn must not look for
# them by default. Then configures it once more with the command and the install rules asked for.
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run_step("configure" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject -B ${WORK_DIR} -G ${GENERATOR}
  -DQUIRN_SOURCE_DIR=${QUIRN_SOURCE_DIR} -DQUIRN_INCLUSION=${INCLUSION}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)
run_step("build" ${CMAKE_COMMAND} --build ${WORK_DIR} --target quirn_consumer)
run_step("run" ${WORK_DIR}/quirn_consumer)
if(NOT step_output STREQUAL "3 tokens: say|\"hello world\"|now\n")
  message(FATAL_ERROR "unexpected consumer output: '${step_output}'")
endif()
run_step("install" ${CMAKE_COMMAND} --install ${WORK_DIR} --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE installed ${WORK_DIR}/prefix/*)
if(installed)
  message(FATAL_ERROR "Quirn installed files inside the consumer: ${installed}")
endif()

run_step("configure with the command and install rules" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject
  -B ${WORK_DIR}/opted-in -G ${GENERATOR} -DQUIRN_SOURCE_DIR=${QUIRN_SOURCE_DIR} -DQUIRN_INCLUSION=${INCLUSION}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DQUIRN_BUILD_CLI=ON -DQUIRN_INSTALL=ON -DQUIRN_EXPECT_OPTED_IN=ON)
file(GLOB_RECURSE install_scripts ${WORK_DIR}/opted-in/cmake_install.cmake)
set(exports_package OFF)
foreach(script IN LISTS install_scripts)
  file(STRINGS ${script} package_rule REGEX "QuirnTargets")
  if(package_rule)
    set(exports_package ON)
  endif()
endforeach()
if(NOT exports_package)
  message(FATAL_ERROR "asked for its install rules, Quirn added none")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
