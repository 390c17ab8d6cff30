# zq_module(<name> [LIBS ...]): a static library of every source in the folder (not tests/),
# with its GoogleTest program built from tests/*.cpp when that folder exists.
function(zq_module name)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*/*.h")
  list(FILTER _sources EXCLUDE REGEX "/tests/")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/..")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  zq_tests(${name} LIBS ${name} ${ARG_TEST_LIBS})
endfunction()

# zq_tests(<name> LIBS ...): <name>_tests from tests/*.cpp, each test registered with ctest.
function(zq_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}_tests ${_tests})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} zq_testing)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZQ_BUILD_DIR=${PROJECT_BINARY_DIR}"
               TIMEOUT 300)
endfunction()
