# Each Windows program's version resource (VERSIONINFO) and manifest, both
# made from the project's version, so that Explorer's Properties and the
# loader see the release they belong to.
function(px_windows_resources target description)
  set(PX_RC_NAME ${target})
  set(PX_RC_DESCRIPTION "${description}")
  set(PX_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(PX_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(out ${CMAKE_BINARY_DIR}/resources)
  set(PX_RC_MANIFEST ${out}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/os/win/program.manifest.in ${PX_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/os/win/program.rc.in ${out}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}/${target}.rc)
  set_property(SOURCE ${out}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${PX_RC_MANIFEST})
endfunction()
