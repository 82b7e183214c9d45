# Runs scripts/deps.sh as a user who is not root, has no sudo and lacks
# every package (a command folder of stand-ins is the whole PATH): it must
# end with a non-zero status and one line that says what to install.
#
# Arguments: SCRIPT (deps.sh), WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
set(bin "${WORK}/bin")
file(MAKE_DIRECTORY "${bin}")
file(WRITE "${bin}/dpkg-query" "#!/bin/sh\nexit 1\n")
file(WRITE "${bin}/id" "#!/bin/sh\necho 1000\n")
find_program(grep_program grep REQUIRED)
file(CREATE_LINK "${grep_program}" "${bin}/grep" SYMBOLIC)
file(CHMOD "${bin}/dpkg-query" "${bin}/id"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
find_program(bash_program bash REQUIRED)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PATH=${bin} ${bash_program} ${SCRIPT}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "deps.sh: missing packages cmake ninja-build g++ make libgtest-dev libgmock-dev googletest clang-format; install them as root: apt-get install cmake ninja-build g++ make libgtest-dev libgmock-dev googletest clang-format\n")
if(code EQUAL 0 OR NOT "${out}${err}" STREQUAL "${expected}")
  message(FATAL_ERROR "status ${code}, output:\n${out}${err}")
endif()
