# kestrex_e2e_test(NAME SCENARIO SCRIPT
#                  [EXPECT_EXIT n]                the run's exit status (default 0)
#                  [ARGS arg...]                  more arguments for `kestrex-sim run`
#                  [INIT_ARGS arg...]             arguments for `kestrex-sim init`, such as
#                                                 --without ummu
#                  [EXPECT_OUTPUT file]           standard output must be this file, byte for byte
#                  [OUTPUT_MATCHES regex...]      standard output must match each regex
#                  [OUTPUT_LACKS regex...]        standard output must match none of them
#                  [ERROR_MATCHES regex...]       standard error must match each regex
#                  [REPEAT]                       run twice on fresh roots: identical output
#                  [RECORD]                       run again with --record: the same output, and
#                                                 the recording (run.kxr) is made
#                  [RESAVE file]                  the run saves `file`; loading it and saving it
#                                                 again must give the same bytes
#                  [STDOUT_TO file]               standard output goes to `file` (such as
#                                                 /dev/full) instead of being checked
#                  [INTERRUPT_AFTER seconds])     SIGINT after that much wall time (the
#                                                 `timeout` program; without it no test)
#
# Adds the ctest test e2e.NAME. SCENARIO and SCRIPT are relative to the calling folder (or
# absolute); SCRIPT may be NONE. The test lays out a fresh root with `kestrex-sim init` in
# <build>/tests/e2e/run/NAME/root and runs in <build>/tests/e2e/run/NAME/, where the run's files
# (`save`) land and stdout.txt and stderr.txt are kept. A failing test prints both.
#
# Regexes are CMake regexes matched against the whole output; a line of output is e.g.
# "1\\.000 expect ok exists Rover1" (write "\\." for a point).
set(KESTREX_E2E_DRIVER ${CMAKE_CURRENT_LIST_DIR}/e2e_driver.cmake)

function(kestrex_e2e_test name scenario script)
  cmake_parse_arguments(E2E "REPEAT;RECORD" "EXPECT_EXIT;EXPECT_OUTPUT;RESAVE;STDOUT_TO;INTERRUPT_AFTER"
                        "ARGS;INIT_ARGS;OUTPUT_MATCHES;OUTPUT_LACKS;ERROR_MATCHES" ${ARGN})
  if(E2E_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestrex_e2e_test(${name}): unknown arguments ${E2E_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED E2E_EXPECT_EXIT)
    set(E2E_EXPECT_EXIT 0)
  endif()
  set(E2E_TIMEOUT "")
  if(E2E_INTERRUPT_AFTER)
    find_program(KESTREX_TIMEOUT_PROGRAM timeout)
    if(NOT KESTREX_TIMEOUT_PROGRAM)
      message(STATUS "e2e.${name} left out: no timeout program")
      return()
    endif()
    set(E2E_TIMEOUT ${KESTREX_TIMEOUT_PROGRAM} --preserve-status -s INT ${E2E_INTERRUPT_AFTER})
  endif()
  get_filename_component(scenario ${scenario} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT script STREQUAL "NONE")
    get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(E2E_EXPECT_OUTPUT)
    get_filename_component(E2E_EXPECT_OUTPUT ${E2E_EXPECT_OUTPUT} ABSOLUTE
                           BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # The test's settings go to the driver in a file of its own, each value a bracket argument,
  # so regexes and arguments need no escaping.
  set(config "")
  foreach(var SCENARIO SCRIPT EXPECT_EXIT EXPECT_OUTPUT REPEAT RECORD RESAVE ARGS INIT_ARGS
              OUTPUT_MATCHES OUTPUT_LACKS ERROR_MATCHES STDOUT_TO TIMEOUT)
    if(var STREQUAL "SCENARIO")
      set(values "${scenario}")
    elseif(var STREQUAL "SCRIPT")
      set(values "${script}")
    else()
      set(values "${E2E_${var}}")
    endif()
    string(APPEND config "set(${var}")
    foreach(value IN LISTS values)
      string(APPEND config " [==[${value}]==]")
    endforeach()
    string(APPEND config ")\n")
  endforeach()
  # A cross-built program runs under its emulator (Wine).
  string(APPEND config "set(SIM")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND config " [==[${word}]==]")
  endforeach()
  string(APPEND config " [==[$<TARGET_FILE:kestrex-sim>]==])\n")
  string(APPEND config "set(WORK [==[${PROJECT_BINARY_DIR}/tests/e2e/run/${name}]==])\n")
  set(config_file ${PROJECT_BINARY_DIR}/tests/e2e/config/${name}.cmake)
  file(GENERATE OUTPUT ${config_file} CONTENT "${config}")
  add_test(NAME e2e.${name}
           COMMAND ${CMAKE_COMMAND} -DCONFIG=${config_file} -P ${KESTREX_E2E_DRIVER})
endfunction()
