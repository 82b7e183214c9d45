# Installs the build into scratch prefixes, whole and by component, checks
# exactly which files each install put there, and runs the installed
# target_runner -help.
#
# Arguments: BUILD (the build folder), RUNNER (the target_runner built
# there), WORK (a scratch folder), TOOLS (ON when the build runs on the
# simulated target, whose tools are installed too).

file(REMOVE_RECURSE "${WORK}")

set(programs "bin/target_runner;bin/zentha")
set(tools "")
if(TOOLS)
  set(tools "bin/omf2zef;bin/simrun")
endif()

set(failures "")

# Installs into WORK/NAME with the further arguments given; the paths under
# the prefix, folders included, must be those given in EXPECTED.
function(install_and_list name expected)
  set(prefix "${WORK}/${name}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(APPEND failures "${name}: the install failed:\n${out}${err}\n")
  else()
    file(GLOB_RECURSE installed LIST_DIRECTORIES true RELATIVE "${prefix}"
         "${prefix}/*")
    list(SORT installed)
    set(wanted bin ${expected})
    list(SORT wanted)
    if(NOT installed STREQUAL wanted)
      string(APPEND failures "${name}: installed [${installed}], "
                             "expected [${wanted}]\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

install_and_list(everything "${programs};${tools}")
install_and_list(programs "${programs}" --component programs)
if(TOOLS)
  install_and_list(tools "${tools}" --component simtarget_tools)
endif()

# The installed runner works from where it was put: it prints the usage
# text of the runner it was installed from (CMake reads the output without
# its carriage returns).
function(help_of runner code output)
  execute_process(
    COMMAND "${runner}" -help
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${code} "${status}" PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(installed_runner "${WORK}/everything/bin/target_runner")
if(EXISTS "${installed_runner}")
  help_of("${installed_runner}" code usage)
  help_of("${RUNNER}" built_code built_usage)
  string(FIND "${usage}" "target_runner [options] <executable ...>\n" start)
  if(NOT code EQUAL 0 OR NOT start EQUAL 0 OR NOT usage STREQUAL built_usage)
    string(APPEND failures "the installed target_runner -help ended with "
                           "${code}, printing:\n${usage}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
