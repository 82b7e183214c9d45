# Target programs for the simulated target: orvo_target_programs(TARGET DIR
# FILE...) copies each file (modules ".omf" and the files they include,
# ".omfi") into DIR and writes the ZEF image of each module beside it with
# omf2zef; TARGET builds them all. The examples and the tests' own programs
# are built so.
function(orvo_target_programs target dir)
  set(copies)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${dir}/${name}
      DEPENDS ${source}
      COMMENT "Target program file ${name}")
    list(APPEND copies ${dir}/${name})
  endforeach()
  set(outputs ${copies})
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    get_filename_component(stem ${source} NAME_WE)
    if(name MATCHES "\\.omf$")
      # Any module may include any of the copied files.
      add_custom_command(OUTPUT ${dir}/${stem}.zef
        COMMAND omf2zef ${dir}/${name} ${dir}/${stem}.zef
        DEPENDS omf2zef ${copies}
        COMMENT "ZEF image ${stem}.zef")
      list(APPEND outputs ${dir}/${stem}.zef)
    endif()
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
