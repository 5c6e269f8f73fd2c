# The Windows zip: cpack -G ZIP in the build folder makes
# plixcfg-VERSION-windows-x64.zip with both programs, the README as text
# (with the line ends Notepad wants) and the licence, all in one folder.
set(px_readme ${CMAKE_BINARY_DIR}/README.txt)
file(READ ${PROJECT_SOURCE_DIR}/README.md px_text)
string(REPLACE "\r\n" "\n" px_text "${px_text}")
string(REPLACE "\n" "\r\n" px_text "${px_text}")
file(WRITE ${px_readme} "${px_text}")
install(FILES ${px_readme} DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

set(CPACK_PACKAGE_NAME plixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The plixcfg maintainers")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME plixcfg-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
