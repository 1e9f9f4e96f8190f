# Gives a Windows program its version resource and application manifest,
# built with MinGW's resource compiler from packaging/windows/.
function(qeld_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(tool ${target})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(manifest ${folder}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tool.manifest.in ${manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${folder}/${target}.rc
    @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
