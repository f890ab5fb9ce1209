# kestrex_loadable(TARGET OUTPUT_DIR [OUTPUT_NAME])
#
# Makes the shared library TARGET a vessel module or plugin that the host loads at run time:
# named OUTPUT_NAME (default: the target's name) plus the system's suffix (.so, .dll), without a
# prefix, in OUTPUT_DIR. On POSIX systems its host references resolve against the host library
# already in the process; a Windows DLL cannot leave them open, so it links the host's import
# library.
function(kestrex_loadable target dir)
  set(name ${target})
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                                             LIBRARY_OUTPUT_DIRECTORY ${dir}
                                             RUNTIME_OUTPUT_DIRECTORY ${dir}
                                             ARCHIVE_OUTPUT_DIRECTORY ${dir})
  target_link_libraries(${target} PRIVATE kestrex_host_api)
  if(WIN32)
    target_link_libraries(${target} PRIVATE kestrexhost)
  endif()
endfunction()
