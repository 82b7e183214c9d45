# Configures a small project whose client library links the tool interface's
# implementation through orvo_link_wtx_library, once for each way of naming
# it, and checks the link line of a program that uses the client; names that
# lead to no library must fail the configure step.
#
# Arguments: RULES (wtx_library.cmake), WORK (a scratch folder), GENERATOR,
# CXX.

file(REMOVE_RECURSE "${WORK}")
set(source "${WORK}/project")
set(libraries "${WORK}/libraries")
file(MAKE_DIRECTORY "${source}" "${libraries}")
# The library files only need to exist: nothing is built.
file(WRITE "${libraries}/libsitewtx.a" "")
file(WRITE "${libraries}/libnamedwtx.a" "")
file(WRITE "${libraries}/libimportedwtx.a" "")
file(WRITE "${source}/client.cpp" "int client() { return 0; }\n")
file(WRITE "${source}/program.cpp" "int main() { return 0; }\n")
file(WRITE "${source}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.20)
project(wtx_library_check LANGUAGES CXX)
set(CMAKE_LINK_LIBRARIES_ONLY_TARGETS ON)
if(DEFINE_IMPORTED)
  add_library(Site::wtx STATIC IMPORTED)
  set_target_properties(Site::wtx PROPERTIES
    IMPORTED_LOCATION ${libraries}/libimportedwtx.a)
endif()
include(${RULES})
add_library(client STATIC client.cpp)
orvo_link_wtx_library(client)
add_executable(program program.cpp)
target_link_libraries(program PRIVATE client)
")

# Configures with the arguments given; gives the result code, the output,
# and the generated build rules.
function(configure name result output rules)
  set(build "${WORK}/${name}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} "${code}" PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
  set(text "")
  foreach(file build.ninja CMakeFiles/program.dir/link.txt)
    if(EXISTS "${build}/${file}")
      file(READ "${build}/${file}" part)
      string(APPEND text "${part}")
    endif()
  endforeach()
  set(${rules} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

# Each way of naming the library, and the file that must be on the link line.
foreach(case
    "file|-DORVO_WTX_LIBRARY=${libraries}/libsitewtx.a|${libraries}/libsitewtx.a"
    "name|-DORVO_WTX_LIBRARY=namedwtx;-DCMAKE_LIBRARY_PATH=${libraries}|${libraries}/libnamedwtx.a"
    "imported|-DORVO_WTX_LIBRARY=Site::wtx;-DDEFINE_IMPORTED=ON|${libraries}/libimportedwtx.a")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts -1 expected)
  list(SUBLIST parts 1 -1 arguments)
  list(REMOVE_AT arguments -1)
  configure(${name} code output rules ${arguments})
  if(NOT code EQUAL 0)
    string(APPEND failures "${name}: the configure step failed:\n${output}\n")
  else()
    string(FIND "${rules}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: ${expected} is not on the link line\n")
    endif()
  endif()
endforeach()

# Names of no library: the configure step fails and says so.
foreach(case
    "no_file|-DORVO_WTX_LIBRARY=${libraries}/libabsent.a|there is no library file"
    "no_name|-DORVO_WTX_LIBRARY=absentwtx|no target and no library is named absentwtx"
    "empty|-DORVO_WTX_LIBRARY=|ORVO_WTX_LIBRARY is empty")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 argument)
  list(GET parts 2 expected)
  configure(${name} code output rules "${argument}")
  string(FIND "${output}" "${expected}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${name}: the configure step did not refuse it with \"${expected}\":\n${output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
