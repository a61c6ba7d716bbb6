# Build rules shared by every subsystem, test binary, fuzzer and benchmark.

find_program(PX_CCACHE ccache)
if(PX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${PX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PX_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()

add_library(px_options INTERFACE)
target_compile_options(px_options INTERFACE -Wall -Wextra)
# GCC 12's optimiser reports impossible overlaps inside std::string's own
# concatenation (a known false positive of that release); the warning says
# nothing about our code there, so it is turned off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(px_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(px_options INTERFACE
  PX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  PX_VERSION_STRING="${PROJECT_VERSION}")
# GCC's undefined-behaviour set leaves out float-to-integer overflow, the
# fault that numbers from the network and from files bring most often.
if(PX_SANITIZE)
  target_compile_options(px_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(px_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(PX_TSAN)
  target_compile_options(px_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(px_options INTERFACE -fsanitize=thread)
endif()
if(PX_FUZZ)
  target_compile_options(px_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(px_options INTERFACE -fsanitize=address,undefined)
endif()

# px_subsystem(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem; headers are included as "<subsystem>/File.h".
function(px_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC px_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# px_test_binary(<subsystem> SOURCES ... [DEPS ...])
# One GoogleTest binary per subsystem, "<subsystem>_tests"; every test is
# discovered by CTest when the tests run, not when they build.
function(px_test_binary subsystem)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
  set(target ${subsystem}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE px_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Optimised, GCC 12 follows the tests' fixed byte vectors through its
  # inlining and reports bounds it cannot prove (its known false positives);
  # the sanitizer runs check these paths. Use after free stays reported.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
  # Each test runs through the environment wrapper that tests/CMakeLists.txt
  # writes (the ENVIRONMENT property does not survive test discovery as a list).
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PX_TEST_WRAPPER})
  # The label names the binary, so that a run can pick one binary's tests
  # and still start each in a process of its own (scripts/tsan does).
  # Binaries whose tests start virtual displays name a lock they share: two
  # X servers started at once in separate network namespaces could end up
  # behind one display name, and a program connecting then waits for ever.
  set(lock_property)
  if(ARG_RESOURCE_LOCK)
    set(lock_property RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${target} ${lock_property}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# px_fuzzer(<name> SOURCE <file> DEPS ...): a libFuzzer target "<name>".
function(px_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE px_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# px_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program.
function(px_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE px_options ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds a subsystem folder once it exists, so that a new subsystem starts
# building by creating its folder; the order of the calls is the order of
# building and nothing is globbed.
function(px_subsystem_dir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()
