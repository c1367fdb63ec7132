# Test helpers shared by every subsystem's tests.
#
#   belumira_add_test(name SOURCES ... [LIBS ...] [LABELS ...])
#     A GoogleTest program. In the Windows configuration ctest runs it under
#     Wine through CMAKE_CROSSCOMPILING_EMULATOR.
#   belumira_add_benchmark(name SOURCES ... [LIBS ...])
#     A Google Benchmark program (native only; built in every native preset,
#     meaningful in native-bench). Not a test.
#   belumira_add_fuzzer(name SOURCES ... CORPUS dir [SECONDS n] [LIBS ...])
#     A libFuzzer target (native clang only), run by ctest for a bounded time.

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BELUMIRA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
# Built from source in both configurations, so the cross build gets its own.
add_subdirectory(${BELUMIRA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)

function(belumira_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE gtest_main gmock belumira_warnings ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

if(NOT BELUMIRA_WINDOWS)
  find_package(benchmark QUIET)
endif()

function(belumira_add_benchmark name)
  if(BELUMIRA_WINDOWS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main belumira_warnings ${B_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY BELUMIRA_BENCHMARKS ${name})
endfunction()

function(belumira_add_fuzzer name)
  if(BELUMIRA_WINDOWS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR BELUMIRA_SANITIZE STREQUAL "thread")
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE belumira_warnings ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # New inputs go to a scratch folder; the committed seed corpus stays read-only.
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
      sh -c "mkdir -p '${work}' && exec '$<TARGET_FILE:${name}>' -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 '${work}' '${F_CORPUS}'")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
