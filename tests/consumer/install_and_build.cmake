# SPDX-License-Identifier: MIT
# Script mode: install the build tree to a temporary prefix and build the consumer project against it,
# through its CMake package and through its pkg-config file.
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)

run_step("install" ${CMAKE_COMMAND} --install ${QUIRN_BUILD_DIR} --prefix ${prefix})
# The headers live in one folder of the project's own, so that their generic folder names clash with
# no other package's.
file(GLOB include_entries RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT include_entries STREQUAL "quirn" OR NOT EXISTS ${prefix}/include/quirn/component/quirn.h)
  message(FATAL_ERROR "headers not in include/quirn/: include/ holds '${include_entries}'")
endif()
run_step("configure" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run_step("build" ${CMAKE_COMMAND} --build ${build})
run_step("run" ${build}/quirn_consumer)
if(NOT step_output STREQUAL "3 tokens: say|\"hello world\"|now\n")
  message(FATAL_ERROR "unexpected consumer output: '${step_output}'")
endif()
# The same program built by hand with the flags of the installed pkg-config file.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run_step("pkg-config" pkg-config --cflags --libs quirn)
separate_arguments(pkg_config_flags UNIX_COMMAND "${step_output}")
separate_arguments(compile_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run_step("build with pkg-config" ${CXX_COMPILER} -std=c++20 ${compile_flags}
  ${CONSUMER_SOURCE_DIR}/main.cpp -o ${WORK_DIR}/quirn_pkg_config_consumer ${pkg_config_flags})
run_step("run the pkg-config build" ${WORK_DIR}/quirn_pkg_config_consumer)
if(NOT step_output STREQUAL "3 tokens: say|\"hello world\"|now\n")
  message(FATAL_ERROR "unexpected output of the pkg-config build: '${step_output}'")
endif()
run_step("installed tool" ${prefix}/bin/quirn --line "a,b" -F ",")
if(NOT step_output STREQUAL "a,b\n")
  message(FATAL_ERROR "unexpected output of the installed quirn: '${step_output}'")
endif()
if(WITH_QT)
  set(qt_build ${WORK_DIR}/qt_build)
  run_step("configure the Qt consumer" ${CMAKE_COMMAND} -S ${QT_CONSUMER_SOURCE_DIR} -B ${qt_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
  run_step("build the Qt consumer" ${CMAKE_COMMAND} --build ${qt_build})
  set(ENV{QT_QPA_PLATFORM} offscreen)
  # Qt's own worker threads are invisible to ThreadSanitizer (see tests/visualiser/CMakeLists.txt).
  set(ENV{TSAN_OPTIONS} "$ENV{TSAN_OPTIONS}:ignore_noninstrumented_modules=1")
  run_step("run the Qt consumer" ${qt_build}/quirn_qt_consumer)
  if(NOT step_output MATCHES "3 tokens, &Done clicked, window gone: yes, meter 100%\n")
    message(FATAL_ERROR "unexpected output of the Qt consumer: '${step_output}'")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
