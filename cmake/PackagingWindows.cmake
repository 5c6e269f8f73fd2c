# The Windows zip: cpack -G ZIP in the build folder makes
# plixcfg-VERSION-windows-x64.zip with both programs, a README as text
# (with the line ends Notepad wants) and the licence, all in one folder.
# README.txt is the short one for Windows sysops (doc/windows/README.txt),
# which points to the whole README.
foreach(pair "doc/windows/README.txt;README.txt" "LICENSE;LICENSE.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${PROJECT_SOURCE_DIR}/${from} px_text)
  string(REPLACE "\r\n" "\n" px_text "${px_text}")
  string(REPLACE "\n" "\r\n" px_text "${px_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/${to} "${px_text}")
  install(FILES ${CMAKE_BINARY_DIR}/${to} DESTINATION .)
endforeach()

set(CPACK_PACKAGE_NAME plixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The plixcfg maintainers")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME plixcfg-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
