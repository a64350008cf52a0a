include(GoogleTest)

# zelt_library(NAME FOLDER DEPS ...): a static library of every .cpp in FOLDER.
# A folder with no sources yet defines nothing, so the tree can grow a folder at a time.
function(zelt_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(_deps "")
  foreach(_d IN LISTS ARG_DEPS)
    if(TARGET ${_d} OR _d MATCHES "::")
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${_deps})
endfunction()

# zelt_tests(FOLDER DEPS ...): one GoogleTest program of every *_test.cpp under tests/FOLDER,
# each test registered with CTest. The program runs with the tests folder as its working
# directory's neighbour: ZELT_SOURCE_DIR and ZELT_SHARED_DIR tell it where fixtures live.
function(zelt_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  foreach(_d IN LISTS ARG_DEPS)
    if(NOT TARGET ${_d})
      return()
    endif()
  endforeach()
  string(REPLACE "/" "_" _name "${folder}")
  set(_name "test_${_name}")
  add_executable(${_name} ${_src})
  target_include_directories(${_name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${_name} PRIVATE
    ZELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZELT_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# zelt_executable(NAME FOLDER DEPS ...): a program of every .cpp in FOLDER, written to the top of
# the build tree. A folder with no sources yet defines nothing.
function(zelt_executable name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  foreach(_d IN LISTS ARG_DEPS)
    if(NOT TARGET ${_d})
      return()
    endif()
  endforeach()
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
