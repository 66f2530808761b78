# The Windows backends alone (preset "windows"): cross-built with MinGW-w64,
# their tests run under Wine. They need none of the Linux libraries the rest
# of the tree looks for, so the top-level list includes this file and returns
# before searching for them.
get_filename_component(_tavrin_root ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
set(TAVRIN_BUILD_TESTS ON)
enable_testing()
add_subdirectory(${_tavrin_root}/host/desktop ${CMAKE_BINARY_DIR}/host/desktop)
add_subdirectory(${_tavrin_root}/telephony ${CMAKE_BINARY_DIR}/telephony)
