# Tests of the Windows backends: built with MinGW-w64 against GoogleTest's
# sources and run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), each in a
# throw-away Wine prefix with its own registry.
include_guard(GLOBAL)

set(_gtest_src /usr/src/googletest/googletest)
if(NOT EXISTS ${_gtest_src}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest sources not found in ${_gtest_src} (Debian package googletest)")
endif()
add_library(tavrin_win_gtest STATIC ${_gtest_src}/src/gtest-all.cc ${_gtest_src}/src/gtest_main.cc)
target_include_directories(tavrin_win_gtest SYSTEM PUBLIC ${_gtest_src}/include PRIVATE ${_gtest_src})
# Third-party code: its warnings are not ours to fix.
target_compile_options(tavrin_win_gtest PRIVATE -w)

function(tavrin_add_wine_test target)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS windows TIMEOUT 300)
endfunction()
