# Checks that every C++ source of the tree follows .clang-format: runs
# clang-format --dry-run -Werror over the sources git tracks (every .cpp and
# .h under the source folder, build folders left out, where the tree is not a
# git checkout).
#
# Arguments: SOURCE (the source folder), CLANG_FORMAT (the program).

find_program(git_program git)
set(files "")
if(git_program AND EXISTS "${SOURCE}/.git")
  execute_process(
    COMMAND ${git_program} ls-files -- "*.cpp" "*.h"
    WORKING_DIRECTORY "${SOURCE}"
    RESULT_VARIABLE code OUTPUT_VARIABLE listed)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "git ls-files failed with status ${code}")
  endif()
  string(REPLACE "\n" ";" files "${listed}")
  list(FILTER files EXCLUDE REGEX "^$")
else()
  file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*.cpp" "${SOURCE}/*.h")
  list(FILTER files EXCLUDE REGEX "^build[^/]*/")
endif()
if(files STREQUAL "")
  message(FATAL_ERROR "no sources found under ${SOURCE}")
endif()

execute_process(
  COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "These sources differ from .clang-format "
                      "(clang-format -i FILE mends them):\n${out}${err}")
endif()
