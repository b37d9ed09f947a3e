# The kinds of target that this project has.
#
# A target includes by paths below INCLUDE_ROOT, which each of the two source trees sets for itself.
# Neither can therefore name a header of the other.

include(GoogleTest)

# The LAUNCHER of a test program that uses "support/loopback_server.h".
set(WITH_LOOPBACK_SERVERS ${PROJECT_SOURCE_DIR}/tests/support/with_loopback_servers.py)
# Runs every Windows test program: under Wine the exit code alone cannot tell a pass.
set(WHOLE_TEST_RUN ${PROJECT_SOURCE_DIR}/tests/support/whole_test_run.py)

# The time that the linker stamps into the DLLs, looked up afresh by every build (see the script).
if(WIN32)
  set(LINK_TIME_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/link_time.sh)
  set(LINK_TIME_FILE ${PROJECT_BINARY_DIR}/link_time.txt)
  add_custom_target(link_time
    COMMAND ${LINK_TIME_SCRIPT} write ${LINK_TIME_FILE}
    BYPRODUCTS ${LINK_TIME_FILE}
    COMMENT "Taking the link time of the DLLs"
    VERBATIM)
endif()

function(_use_project_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>)
endfunction()

# add_module(<name> SOURCES <file>... [DEPS <target>...])
#
# A library of our own. SOURCES lists the headers too.
function(add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS")
  add_library(${name} STATIC ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
  _use_project_options(${name})
  if(TALLYHOLD_FUZZERS)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# add_schemas(<name> FILES <path below proto/>... [DEPS <target>...])
#
# A library of what protoc makes of FILES. DEPS are the libraries of the schemas that they import.
function(add_schemas name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;DEPS")
  find_program(PROTOC protoc REQUIRED)
  set(input_root ${PROJECT_SOURCE_DIR}/proto)
  set(output_root ${PROJECT_BINARY_DIR}/proto)
  add_library(${name} STATIC)
  foreach(file IN LISTS arg_FILES)
    string(REGEX REPLACE "\\.proto$" ".pb" output ${output_root}/${file})
    cmake_path(GET output PARENT_PATH output_folder)
    file(MAKE_DIRECTORY ${output_folder})
    add_custom_command(
      OUTPUT ${output}.cc ${output}.h
      COMMAND ${PROTOC} --fatal_warnings --cpp_out=${output_root} --dependency_out=${output}.d
              -I${input_root} -I${DEPENDENCY_SOURCES}/protobuf/src ${input_root}/${file}
      DEPENDS ${input_root}/${file}
      DEPFILE ${output}.d
      COMMENT "Compiling ${file}")
    target_sources(${name} PRIVATE ${output}.cc ${output}.h)
  endforeach()
  target_include_directories(${name} SYSTEM PUBLIC ${output_root})
  target_compile_options(${name} PRIVATE -w)
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf ${arg_DEPS})
endfunction()

# link_whole(<target> <library>...)
#
# Links every object of the libraries, also those that only register something at load, which the
# linker would otherwise drop.
function(link_whole target)
  foreach(library IN LISTS ARGN)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${library}>)
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
endfunction()

# add_dll(<name> EXPORTS <.def file> [SOURCES <file>...] [WHOLE <library>...])
function(add_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "SOURCES;WHOLE")
  add_library(${name} SHARED ${arg_EXPORTS} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include PRIVATE ${INCLUDE_ROOT})
  target_link_options(${name} PRIVATE LINKER:--exclude-all-symbols)
  link_whole(${name} ${arg_WHOLE})
  # Stamped with the link time, and linked again when that changes.
  add_dependencies(${name} link_time)
  set_target_properties(${name} PROPERTIES
    LINK_DEPENDS ${LINK_TIME_FILE}
    CXX_LINKER_LAUNCHER "${LINK_TIME_SCRIPT};run;${LINK_TIME_FILE}")
  _use_project_options(${name})
endfunction()

# add_program(<name> SOURCES <file>... [DEPS <target>...] [NEEDS <target>...])
#
# An executable in bin/. NEEDS are the DLLs and programs that it loads or starts, without linking.
function(add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS;NEEDS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPS})
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  _use_project_options(${name})
endfunction()

# add_test_program(<name> SOURCES <file>... [DEPS <target>...] [NEEDS <target>...]
#                  [PROCESS_PER_TEST] [LAUNCHER <command>...] [LOCK <resource>])
#
# A GoogleTest program, and its registration with CTest.
#   PROCESS_PER_TEST  Each test gets a process of its own, for state that lasts as long as one.
#   LAUNCHER          A Linux command that runs the test, given the test's command line as its last
#                     arguments.
#   LOCK              Tests that name the same resource never run at the same time.
function(add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROCESS_PER_TEST" "LOCK" "SOURCES;DEPS;NEEDS;LAUNCHER")
  add_program(${name} SOURCES ${arg_SOURCES} DEPS ${arg_DEPS} GTest::gmock_main NEEDS ${arg_NEEDS})
  target_compile_options(${name} PRIVATE -O1) # Tests take longer to optimize than to run.

  set(launcher ${arg_LAUNCHER} ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(PREPEND launcher ${WHOLE_TEST_RUN})
  endif()
  if(launcher)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  if(arg_LOCK)
    set(properties PROPERTIES RESOURCE_LOCK ${arg_LOCK})
  endif()

  if(arg_PROCESS_PER_TEST)
    gtest_discover_tests(${name} TEST_PREFIX ${name}: DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         ${properties})
  else()
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
    if(properties)
      set_tests_properties(${name} ${properties})
    endif()
  endif()
endfunction()

# add_fuzzer(<name> RUNS <count> SOURCES <file>... [DEPS <target>...] [OPTIONS <flag>...])
#
# A libFuzzer program, and a test that gives it a fixed number of inputs. OPTIONS go to libFuzzer.
function(add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "RUNS" "SOURCES;DEPS;OPTIONS")
  add_program(${name} SOURCES ${arg_SOURCES} DEPS ${arg_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name} COMMAND ${name} -seed=1 -runs=${arg_RUNS} ${arg_OPTIONS})
endfunction()
