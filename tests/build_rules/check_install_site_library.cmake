# Configures the tree as a site with a real target server does (a shared
# client library named by its file), then checks what an install would put
# where: the two programs in bin, the simulated target's tools left out, and
# the programs' run-time search path keeping the client library's folder.
# Nothing is built: CMake's file API tells the install rules.
#
# Arguments: SOURCE (the source folder), WORK (a scratch folder), GENERATOR,
# CXX.

file(REMOVE_RECURSE "${WORK}")
set(build "${WORK}/build")
# The site's library lies outside the source and build folders (CMake keeps
# on the installed search path only folders outside the project): in a
# temporary folder of this run, removed once the tree is configured. The
# file only needs to exist: nothing is linked.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temporary "$ENV{TMPDIR}")
else()
  set(temporary /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(site "${temporary}/orvo_install_site_${tag}")
set(libraries "${site}/lib")
file(WRITE "${libraries}/libsiteclient.so" "")
file(WRITE "${build}/.cmake/api/v1/query/codemodel-v2" "")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -G "${GENERATOR}"
          -DCMAKE_CXX_COMPILER=${CXX}
          -DORVO_WTX_LIBRARY=${libraries}/libsiteclient.so
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${site}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the configure step failed:\n${out}${err}")
endif()

# Every install rule, as COMPONENT:DESTINATION/FILE.
set(reply "${build}/.cmake/api/v1/reply")
file(GLOB index "${reply}/codemodel-v2-*.json")
file(READ "${index}" codemodel)
string(JSON directories GET "${codemodel}" configurations 0 directories)
string(JSON last_directory LENGTH "${directories}")
math(EXPR last_directory "${last_directory} - 1")
set(installed "")
foreach(d RANGE ${last_directory})
  string(JSON file GET "${directories}" ${d} jsonFile)
  file(READ "${reply}/${file}" directory)
  string(JSON count ERROR_VARIABLE none LENGTH "${directory}" installers)
  if(none OR count EQUAL 0)
    continue()
  endif()
  string(JSON installers GET "${directory}" installers)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON component GET "${installers}" ${i} component)
    string(JSON destination GET "${installers}" ${i} destination)
    string(JSON paths GET "${installers}" ${i} paths)
    string(JSON path_count LENGTH "${paths}")
    math(EXPR last_path "${path_count} - 1")
    foreach(p RANGE ${last_path})
      string(JSON path GET "${paths}" ${p})
      get_filename_component(name "${path}" NAME)
      list(APPEND installed "${component}:${destination}/${name}")
    endforeach()
  endforeach()
endforeach()
list(SORT installed)

set(failures "")
set(expected "programs:bin/target_runner;programs:bin/zentha")
if(NOT installed STREQUAL expected)
  string(APPEND failures "install rules [${installed}], expected [${expected}]\n")
endif()

# The installed programs find the client library where they were linked
# with it.
foreach(program runner/target_runner daemon_main/zentha)
  get_filename_component(folder "${program}" DIRECTORY)
  file(READ "${build}/${folder}/cmake_install.cmake" rules)
  string(FIND "${rules}" "NEW_RPATH \"${libraries}\"" at)
  if(at EQUAL -1)
    string(APPEND failures "${program}: installed without ${libraries} "
                           "on its run-time search path\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
