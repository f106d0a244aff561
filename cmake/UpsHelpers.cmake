# Helpers shared by the folders' CMakeLists.

set(UPS_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/tests-bin")

# ups_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [ENV <VAR=value...>] [RUN_SERIAL] [TIMEOUT <seconds>])
# One Qt Test executable registered with CTest. Tests run with the
# offscreen platform unless they carry the label "xvfb" (those take turns
# on the one X display).
function(ups_add_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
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
  add_test(NAME ${name} COMMAND ${name})
  set(env "UPS_TEST=1" ${T_ENV})
  if(NOT "xvfb" IN_LIST T_LABELS)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  # One X display for all: its tests take turns, so no window of one test
  # covers what another grabs from the screen.
  if("xvfb" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-display)
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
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
