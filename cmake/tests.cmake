# One way to add a library's test program. Natively it is GoogleTest with each
# test registered in CTest; in the MinGW-w64 cross build (preset "windows") it
# links GoogleTest built from Debian's sources and runs under Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, cmake/wine-run.sh), each program in a
# throw-away Wine prefix with its own registry.
include_guard(GLOBAL)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(_gtest_src /usr/src/googletest/googletest)
  if(NOT EXISTS ${_gtest_src}/src/gtest-all.cc)
    message(FATAL_ERROR "GoogleTest sources not found in ${_gtest_src} (Debian package googletest)")
  endif()
  add_library(tavrin_win_gtest STATIC ${_gtest_src}/src/gtest-all.cc ${_gtest_src}/src/gtest_main.cc)
  target_include_directories(tavrin_win_gtest SYSTEM PUBLIC ${_gtest_src}/include PRIVATE ${_gtest_src})
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(tavrin_win_gtest PRIVATE -w)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# tavrin_add_tests(<name> <sources>... LIBRARIES <libraries>...)
function(tavrin_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} tavrin_win_gtest)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 300)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
