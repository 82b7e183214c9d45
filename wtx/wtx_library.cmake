# orvo_link_wtx_library(consumer): links the library that implements
# wtx/wtx.h, as the cache entry ORVO_WTX_LIBRARY names it, to the consumer:
#   - a CMake target, built here (simtarget) or imported;
#   - a library file, by its path (relative paths from the build folder);
#   - a library name, found on the linker's search path (CMAKE_LIBRARY_PATH
#     adds folders), such as "foo" for libfoo.so.
# Anything that names no library is a configure error.
function(orvo_link_wtx_library consumer)
  set(library "${ORVO_WTX_LIBRARY}")
  if(library STREQUAL "")
    message(FATAL_ERROR "ORVO_WTX_LIBRARY is empty: name the library that implements wtx/wtx.h")
  elseif(TARGET "${library}")
    set(item "${library}")
  elseif(library MATCHES "/")
    get_filename_component(item "${library}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
    if(NOT EXISTS "${item}" OR IS_DIRECTORY "${item}")
      message(FATAL_ERROR "ORVO_WTX_LIBRARY: there is no library file ${item}")
    endif()
  else()
    unset(orvo_wtx_library_file CACHE)
    find_library(orvo_wtx_library_file NAMES "${library}")
    set(item "${orvo_wtx_library_file}")
    unset(orvo_wtx_library_file CACHE)
    if(NOT item)
      message(FATAL_ERROR "ORVO_WTX_LIBRARY: no target and no library is named ${library}; "
                          "give the library file's path, or add its folder to CMAKE_LIBRARY_PATH")
    endif()
  endif()
  target_link_libraries(${consumer} PUBLIC "${item}")
endfunction()
