# Helpers shared by the folders' CMakeLists.

set(UPS_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/tests-bin")

# ups_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [ENV <VAR=value...>] [RUN_SERIAL] [TIMEOUT <seconds>]
#              [ROWS <function:row...>])
# One Qt Test executable registered with CTest. Tests run with the
# offscreen platform unless they carry the label "xvfb" (those take turns
# on the one X display). With ROWS the executable is registered once per
# row instead, as <name>_1, <name>_2 ..., each running only that test
# function and data row, so that long rows run side by side.
function(ups_add_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ROWS" ${ARGN})
  # The ThreadSanitizer build has only the core library and its "tsan" tests.
  if(UPS_TSAN AND NOT "tsan" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${UPS_TEST_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  # Each test links its own copy of the libraries: with their debug
  # information that made up nearly all of a build's disk use. The test
  # executables keep their symbols but not the debug sections; the program,
  # the benchmarks and the sanitizer builds keep theirs.
  if(NOT UPS_TSAN AND NOT UPS_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
  target_compile_definitions(${name} PRIVATE
    UPS_BIN_DIR="${UPS_BIN_DIR}"
    UPS_SOURCE_ROOT="${UPS_SOURCE_ROOT}"
    UPS_TOOLS_DIR="${UPS_TOOLS_DIR}"
    UPS_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(tests "")
  if(T_ROWS)
    set(n 0)
    foreach(row IN LISTS T_ROWS)
      math(EXPR n "${n} + 1")
      add_test(NAME ${name}_${n} COMMAND ${name} "${row}")
      list(APPEND tests ${name}_${n})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(tests ${name})
  endif()
  set(env "UPS_TEST=1" ${T_ENV})
  if(NOT "xvfb" IN_LIST T_LABELS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  foreach(test IN LISTS tests)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
    # One X display for all: its tests take turns, so no window of one test
    # covers what another grabs from the screen.
    if("xvfb" IN_LIST T_LABELS)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK x-display)
    endif()
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_RUN_SERIAL)
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(T_TIMEOUT)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT})
    else()
      set_tests_properties(${test} PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# ups_add_test_helper(<test> <helper> <source> <define>)
# A program the test <test> starts, built beside the tests on the core
# library (with the tests' shared helpers); the test gets its path as the
# macro <define>. Nothing when <test> is not built.
function(ups_add_test_helper test helper source define)
  if(NOT TARGET ${test})
    return()
  endif()
  add_executable(${helper} ${source})
  target_link_libraries(${helper} PRIVATE upscore)
  target_include_directories(${helper} PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
  set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${UPS_TEST_BIN_DIR}")
  target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${helper}>")
  add_dependencies(${test} ${helper})
endfunction()

# ups_add_fuzzer(<name> SOURCES <files...>)
# A libFuzzer target over the core library (only in the UPS_FUZZ build).
function(ups_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  target_link_libraries(${name} PRIVATE upscore)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
