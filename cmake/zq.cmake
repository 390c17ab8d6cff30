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

# zq_tests(<name> LIBS ... [AREAS_FROM <file>]): <name>_tests from tests/*.cpp (and tests/*/*.cpp),
# each test registered with ctest (the top CMakeLists labels it with its module folder). With AREAS_FROM,
# the file lists the program's areas (zq_test_area calls), and each test also carries its area's label.
function(zq_tests name)
  cmake_parse_arguments(ARG "" "AREAS_FROM" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/tests/*/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*/*.h")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}_tests ${_tests})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} zq_testing)
  set(_environment "QT_QPA_PLATFORM=offscreen;ZQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZQ_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(NOT ARG_AREAS_FROM)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${_environment}" TIMEOUT 300)
    return()
  endif()
  # One discovery per area, filtered to the suites its test files define; a test file that no area
  # claims, or a suite that two areas define, stops the configure step rather than going unrun or
  # running twice.
  set(_zq_test_target ${name}_tests)
  set(_zq_test_files ${_tests})
  list(FILTER _zq_test_files INCLUDE REGEX "\\.cpp$")
  set(_zq_claimed)
  set(_zq_suites_seen)
  include("${ARG_AREAS_FROM}")
  foreach(_file ${_zq_test_files})
    if(NOT _file IN_LIST _zq_claimed)
      file(STRINGS "${_file}" _lines REGEX "^[ ]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      if(_lines)
        message(FATAL_ERROR "${_file}: no test area claims it (${ARG_AREAS_FROM})")
      endif()
    endif()
  endforeach()
endfunction()

# zq_test_area(<area> <file name regex>): inside zq_tests' AREAS_FROM file, the tests of the files
# whose path below tests/ matches, labelled <area> (`ctest -L <area>`). One label per discovery: the
# discovered tests' properties take no list.
macro(zq_test_area area regex)
  set(_area_suites)
  foreach(_file ${_zq_test_files})
    file(RELATIVE_PATH _relative "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${_file}")
    if(NOT _relative MATCHES "^(${regex})$")
      continue()
    endif()
    if(_file IN_LIST _zq_claimed)
      message(FATAL_ERROR "${_file}: claimed by two test areas")
    endif()
    list(APPEND _zq_claimed "${_file}")
    file(STRINGS "${_file}" _lines REGEX "^[ ]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ ]*[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" _suite "${_line}")
      list(APPEND _area_suites ${_suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _area_suites)
  set(_filter)
  foreach(_suite ${_area_suites})
    if(_suite IN_LIST _zq_suites_seen)
      message(FATAL_ERROR "test suite ${_suite} is defined in two test areas")
    endif()
    list(APPEND _zq_suites_seen ${_suite})
    # Plain and fixture tests, value-parameterised ones (Prefix/Suite.Test/N) and typed ones (Suite/N.Test).
    list(APPEND _filter "${_suite}.*" "*/${_suite}.*" "${_suite}/*")
  endforeach()
  if(_filter)
    list(JOIN _filter ":" _filter)
    gtest_discover_tests(${_zq_test_target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${_filter}"
      PROPERTIES ENVIRONMENT "${_environment}" TIMEOUT 300 LABELS "${area}")
  endif()
endmacro()

# zq_forbid_links(<target> <library>...): stops the configure step when <target> links one of the
# libraries, directly or through anything it links.
function(zq_forbid_links target)
  set(_forbidden ${ARGN})
  set(_queue ${target})
  set(_seen)
  while(_queue)
    list(POP_FRONT _queue _current)
    if(_current IN_LIST _seen OR NOT TARGET ${_current})
      continue()
    endif()
    list(APPEND _seen ${_current})
    get_target_property(_aliased ${_current} ALIASED_TARGET)
    if(_aliased)
      list(APPEND _queue ${_aliased})
      continue()
    endif()
    set(_links)
    get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    get_target_property(_imported ${_current} IMPORTED)
    if(NOT _imported)
      get_target_property(_private ${_current} LINK_LIBRARIES)
      if(_private)
        list(APPEND _links ${_private})
      endif()
    endif()
    foreach(_link ${_links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
      if(_link MATCHES "\\$<")
        continue()
      endif()
      if(_link IN_LIST _forbidden)
        message(FATAL_ERROR "${target} must not link ${_link} (${_current} links it)")
      endif()
      list(APPEND _queue ${_link})
    endforeach()
  endwhile()
endfunction()
