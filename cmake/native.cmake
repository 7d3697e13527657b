# Native Linux build: the portable core, its tests, the command-line tool, benchmarks.
option(ONDRELLE_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(ONDRELLE_SANITIZE)
  # Undefined behaviour stops the program, so a test that meets it fails.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB native_support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/support/*.cpp)
add_library(ondrelle_test_support STATIC ${native_support} ${CMAKE_SOURCE_DIR}/tests/native/support/empty.cpp)
target_link_libraries(ondrelle_test_support PUBLIC ondrelle_core GTest::gtest)
target_include_directories(ondrelle_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/native)

file(GLOB native_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*_test.cpp)
foreach(t ${native_tests})
  get_filename_component(name ${t} NAME_WE)
  add_executable(${name} ${t})
  target_link_libraries(${name} ondrelle_test_support GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ONDRELLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endforeach()

# The layer check refuses a file that includes a layer above its own.
add_test(NAME layer_check_refuses_an_upward_include
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/tests/layers -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
set_tests_properties(layer_check_refuses_an_upward_include PROPERTIES PASS_REGULAR_EXPRESSION "image/reaches_up.h")

# The notices and the zip's writer, in Python, checked without wine.
add_test(NAME packaging_notices_and_zip COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/install/packaging_test.py)

if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()

find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(b ${benches})
    get_filename_component(name ${b} NAME_WE)
    add_executable(${name} ${b})
    target_link_libraries(${name} ondrelle_core benchmark::benchmark)
  endforeach()
endif()
