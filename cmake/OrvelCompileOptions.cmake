# Warnings, sanitizers and the helper that turns one source folder into one library.
add_library(orvel_compile_options INTERFACE)
target_compile_options(orvel_compile_options INTERFACE -Wall -Wextra -Wpedantic)
# A process loads only the shared libraries its code calls into: each one costs start-up time
# and resident memory.
target_link_options(orvel_compile_options INTERFACE -Wl,--as-needed)
if(ORVEL_WARNINGS_AS_ERRORS)
  target_compile_options(orvel_compile_options INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12's optimiser reports these through inlined standard-library code that is sound
    # (std::string and std::optional copies); they stay visible as warnings.
    target_compile_options(orvel_compile_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=maybe-uninitialized>)
  endif()
endif()
if(ORVEL_SANITIZE)
  target_compile_options(orvel_compile_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvel_compile_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORVEL_THREAD_SANITIZE)
  target_compile_options(orvel_compile_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orvel_compile_options INTERFACE -fsanitize=thread)
endif()
if(ORVEL_FUZZ)
  # Instrument the libraries too, so that the fuzzers see coverage inside them.
  target_compile_options(orvel_compile_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(orvel_compile_options INTERFACE -fsanitize=address,undefined)
endif()

# orvel_folder_library(NAME DIRECTORY [LIBRARIES ...] [EXCLUDE file.cpp ...])
# Every .cpp directly in DIRECTORY, but those EXCLUDE names (built into a library of their own),
# becomes part of the static library NAME.
function(orvel_folder_library name directory)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${directory}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${excluded}$")
  endforeach()
  if(NOT sources)
    # Headers only, for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE orvel_compile_options ${ARG_LIBRARIES})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC orvel_compile_options ${ARG_LIBRARIES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# orvel_folder_tests(NAME DIRECTORY [LIBRARIES ...])
# Every .cpp directly in DIRECTORY becomes part of one GoogleTest executable NAME.
function(orvel_folder_tests name directory)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${directory}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE orvel_test_support ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ORVEL_SANITIZE)
    # Children the tests start inherit it too.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/leak_suppressions.txt:print_suppressions=0")
  elseif(ORVEL_THREAD_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/thread_suppressions.txt:print_suppressions=0")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
