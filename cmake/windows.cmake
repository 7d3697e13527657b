# Windows build (mingw-w64 cross compiler): the program, its tests run through wine.
enable_language(RC)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_link_options(-static -static-libgcc -static-libstdc++)

get_property(windows_sources GLOBAL PROPERTY ONDRELLE_WINDOWS_SOURCES)
add_library(ondrelle_win STATIC ${windows_sources})
target_link_libraries(ondrelle_win PUBLIC ondrelle_core gdi32 user32 comdlg32 shell32 winspool ole32 uuid)
target_compile_definitions(ondrelle_win PUBLIC UNICODE _UNICODE)

# The icon and the splash picture: linked into the program and into every GUI test.
configure_file(${CMAKE_SOURCE_DIR}/src/app/ondrelle_version.h.in ${CMAKE_BINARY_DIR}/generated/ondrelle_version.h)
file(WRITE ${CMAKE_BINARY_DIR}/ondrelle-version.txt "${PROJECT_VERSION}\n")
add_library(ondrelle_resources OBJECT ${CMAKE_SOURCE_DIR}/src/app/Ondrelle.rc)
target_include_directories(ondrelle_resources PRIVATE ${CMAKE_SOURCE_DIR}/src/app ${CMAKE_BINARY_DIR}/generated)

add_executable(Ondrelle WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp $<TARGET_OBJECTS:ondrelle_resources>)
target_link_libraries(Ondrelle ondrelle_win)
# Sections at page-aligned file offsets: wine then maps the program's file as it is, page
# by page when touched, rather than reading all of it into fresh memory at every start
# (what the default 512-byte alignment makes it do).
target_link_options(Ondrelle PRIVATE -municode -mwindows -Wl,--file-alignment,0x1000)
# The same bytes from the same sources (no link time inside), and the linker's map: which
# archives gave code to the program, for the notices below.
target_link_options(Ondrelle PRIVATE -Wl,--no-insert-timestamp -Wl,-Map=${CMAKE_BINARY_DIR}/Ondrelle.map)

# The licence and the libraries' notices beside the program. The notices are written from
# each library's own licence files (packaging/libraries.txt); the build stops when the
# program took code from an archive no line there names.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/notices ${CMAKE_BINARY_DIR}/Ondrelle.map ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
  DEPENDS Ondrelle ${CMAKE_SOURCE_DIR}/packaging/libraries.txt ${CMAKE_SOURCE_DIR}/packaging/third_party.py
          ${CMAKE_SOURCE_DIR}/scripts/env.sh)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
add_custom_target(ondrelle_notices ALL DEPENDS ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt ${CMAKE_BINARY_DIR}/LICENSE.txt)

# Files the program reads beside itself: the tool-bar pictures and the colour names.
file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/*)
set(asset_outputs "")
foreach(a ${asset_files})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${a}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/assets/${a} ${CMAKE_BINARY_DIR}/${a}
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/${a})
  list(APPEND asset_outputs ${CMAKE_BINARY_DIR}/${a})
endforeach()
# libheif and libde265 are loaded from beside the program (and the tests beside it), where a
# user may replace them.
foreach(dll ${ONDRELLE_HEIF_DLL} ${ONDRELLE_DE265_DLL})
  get_filename_component(dll_name ${dll} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${dll_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${dll} ${CMAKE_BINARY_DIR}/${dll_name}
    DEPENDS ${dll})
  list(APPEND asset_outputs ${CMAKE_BINARY_DIR}/${dll_name})
endforeach()
add_custom_target(ondrelle_assets ALL DEPENDS ${asset_outputs})
add_dependencies(Ondrelle ondrelle_assets)

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB win_support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/support/*.cpp)
add_library(ondrelle_win_test_support STATIC ${win_support})
target_link_libraries(ondrelle_win_test_support PUBLIC ondrelle_win gtest version)
target_include_directories(ondrelle_win_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/win ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(ondrelle_win_test_support PRIVATE ONDRELLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A second program for the clipboard tests, to check that the clipboard is free for others.
add_executable(clipboard_probe ${CMAKE_SOURCE_DIR}/tests/win/probe/clipboard_probe.cpp)
# Starts the program as the shell does, for the installation tests.
add_executable(start_probe ${CMAKE_SOURCE_DIR}/tests/win/probe/start_probe.cpp)
target_link_options(start_probe PRIVATE -municode)
target_link_libraries(start_probe shell32)
# Holds wine's desktop up for a whole test run (scripts/test starts it).
add_executable(desktop_keeper ${CMAKE_SOURCE_DIR}/tests/win/probe/desktop_keeper.cpp)
target_link_options(desktop_keeper PRIVATE -municode)

# Tests whose file name ends in _serial_test.cpp share the clipboard, the printer or the
# program's own windows with others: they never run at the same time.
# GIF, WebP and TIFF files of every kind the program opens, made by other coders on this
# machine, each with the pixels a second decoder gives for it (name.ppm).
set(picture_kinds ${CMAKE_BINARY_DIR}/picture_kinds)
add_custom_command(OUTPUT ${picture_kinds}/.made
  COMMAND ${CMAKE_SOURCE_DIR}/tests/win/pictures/make_picture_kinds.sh ${picture_kinds}
  COMMAND ${CMAKE_COMMAND} -E touch ${picture_kinds}/.made
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/pictures/make_picture_kinds.sh)
# The small hostile files (tiny files claiming huge pictures, a scan bomb) the benchmarks
# measure, for the program to refuse or open as the command-line tool does.
set(hostile_files ${CMAKE_BINARY_DIR}/hostile_files)
add_custom_command(OUTPUT ${hostile_files}/.made
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/win/pictures/make_hostile_files.py ${hostile_files}
  COMMAND ${CMAKE_COMMAND} -E touch ${hostile_files}/.made
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/pictures/make_hostile_files.py ${CMAKE_SOURCE_DIR}/bench/hostile_inputs.py)
add_custom_target(ondrelle_picture_kinds DEPENDS ${picture_kinds}/.made ${hostile_files}/.made)

find_program(ONDRELLE_HOST_CC NAMES gcc cc REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/disk_full_shim.so
  COMMAND ${ONDRELLE_HOST_CC} -O2 -shared -fPIC -o ${CMAKE_BINARY_DIR}/disk_full_shim.so
          ${CMAKE_SOURCE_DIR}/tests/win/probe/disk_full_shim.c -ldl
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/probe/disk_full_shim.c)
add_custom_target(disk_full_shim DEPENDS ${CMAKE_BINARY_DIR}/disk_full_shim.so)

file(GLOB win_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
foreach(t ${win_tests})
  get_filename_component(name ${t} NAME_WE)
  add_executable(${name} ${t} $<TARGET_OBJECTS:ondrelle_resources>)
  target_link_libraries(${name} ondrelle_win_test_support gtest_main)
  target_compile_definitions(${name} PRIVATE ONDRELLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             ONDRELLE_PICTURE_KINDS="${picture_kinds}"
                                             ONDRELLE_HOSTILE_FILES="${hostile_files}")
  add_dependencies(${name} ondrelle_assets Ondrelle ondrelle_notices ondrelle_picture_kinds clipboard_probe desktop_keeper)
  set(props TIMEOUT 120)
  if(name MATCHES "_serial_test$")
    list(APPEND props RESOURCE_LOCK desktop)
  endif()
  if(name STREQUAL "disk_full_test")
    # A failing disk: wine's reads and writes go through the stand-in, built for this
    # machine (not for Windows), which cuts the temporary files of saves short at 8000
    # bytes and refuses to read files named "unreadable".
    add_dependencies(${name} disk_full_shim)
    add_test(NAME disk_full_saves COMMAND ${name})
    set_tests_properties(disk_full_saves PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ENVIRONMENT
      "LD_PRELOAD=${CMAKE_BINARY_DIR}/disk_full_shim.so;ONDRELLE_FULL_NAME=~ondrelle-;ONDRELLE_FULL_BYTES=8000;ONDRELLE_UNREADABLE_NAME=unreadable")
    continue()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endforeach()

# The portable zip and the installer, made from this build and tried in a fresh wine
# prefix of their own (so it runs beside the other tests).
add_test(NAME install_portable_zip_and_setup
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/install/install_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(install_portable_zip_and_setup PROPERTIES TIMEOUT 900)

if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()

# Benchmarks that need the real frame: built with the tests, run by hand, never by ctest.
file(GLOB win_benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win/*_bench.cpp)
foreach(b ${win_benches})
  get_filename_component(name ${b} NAME_WE)
  add_executable(${name} ${b} $<TARGET_OBJECTS:ondrelle_resources>)
  target_link_libraries(${name} ondrelle_win_test_support gtest_main)
  add_dependencies(${name} ondrelle_assets)
endforeach()

# The start-up benchmark: a watcher timing each program from its start to its first idle
# moment (windows shown and painted), and the trivial program it is measured against.
add_executable(start_watch ${CMAKE_SOURCE_DIR}/bench/win/start_watch.cpp)
target_link_options(start_watch PRIVATE -municode)
add_executable(trivial_window WIN32 ${CMAKE_SOURCE_DIR}/bench/win/trivial_window.cpp)
target_link_options(trivial_window PRIVATE -municode -mwindows)
target_compile_definitions(trivial_window PRIVATE UNICODE _UNICODE)
