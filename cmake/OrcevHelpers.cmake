# Build helpers shared by every folder. Warnings are errors on the project's
# own targets only; third-party headers come in as system includes.

set(ORCEV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
# Once GCC 12 inlines at -O2 and above it reports -Wrestrict on ordinary
# `"literal" + std::string` and -Wmaybe-uninitialized inside std::variant's
# copy of an alternative: both are known false positives of that release.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORCEV_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()

function(orcev_warnings target)
  target_compile_options(${target} PRIVATE ${ORCEV_WARNINGS})
endfunction()

# orcev_add_library(name [SHARED|STATIC] SOURCES ... LIBS ... [PRIVATE_LIBS ...])
# One library per folder of src/; the folder's parent (src/) is the include
# root, so code includes "rtl/variant.h", "data/field.h" and so on.
function(orcev_add_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  orcev_warnings(${name})
endfunction()

# orcev_add_test(name SOURCES ... LIBS ... [LABELS ...] [SERIAL pattern ...])
# One GoogleTest program, registered with CTest test by test, running in the
# environment's locale (tests/support/locale). The tests that
# match a SERIAL pattern (GoogleTest's, such as "Suite.*") run with nothing
# else beside them (RUN_SERIAL): those that start processes and a load of
# their own which the machine's other tests would disturb, or be disturbed by.
function(orcev_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;SERIAL" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
    orcev_test_locale)
  orcev_warnings(${name})
  include(GoogleTest)
  set(props ENVIRONMENT "ORCEV_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(NOT ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
    return()
  endif()
  # Two discoveries of the one program: the tests that run beside others,
  # then the serial ones.
  list(JOIN ARG_SERIAL ":" serial)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${serial}" PROPERTIES ${props})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial}"
    PROPERTIES ${props} RUN_SERIAL TRUE)
endfunction()

# orcev_add_bench(name SOURCES ... LIBS ...)
# Benchmarks are programs named bench_*; `./orcev bench` runs every one of
# them and gathers the lines that start with "goal ".
function(orcev_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  orcev_warnings(${name})
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# in the order given first, then the rest alphabetically.
function(orcev_add_subdirs)
  set(ordered ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(NOT child IN_LIST ordered)
      list(APPEND ordered ${child})
    endif()
  endforeach()
  foreach(child IN LISTS ordered)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
