# What korva installs beyond its programs, `make uninstall`, and the Debian
# package that `make package` builds with CPack.

install(FILES ${CMAKE_CURRENT_LIST_DIR}/korva.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME korva)

# `cmake --install` lists what it wrote in install_manifest.txt, and the
# directories it made in install_directories.txt; uninstall removes exactly
# those files, and those directories once empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  VERBATIM)

set(KORVA_PACKAGE_MAINTAINER "Korva maintainers <maintainers@korva.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# The licence and the changelog, where Debian keeps them: copyright in its
# machine-readable form, its licence text taken from LICENSE, and
# changelog.gz in Debian's form, made from CHANGELOG.md.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE
             ${CMAKE_CURRENT_LIST_DIR}/copyright.in)
file(READ ${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright_text)
# The licence paragraph is the text below the copyright line, each line
# indented by one blank and an empty one written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n\n" "" licence_body
       "${licence_text}")
string(REGEX REPLACE "\n+$" "" licence_body "${licence_body}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
string(REGEX REPLACE "\n" "\n " licence_body "${licence_body}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
     "${copyright_text}\nLicense: Expat\n ${licence_body}\n")

set(debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${debian_changelog}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=${CMAKE_BINARY_DIR}/debian/changelog -DPACKAGE=korva
          "-DMAINTAINER=${KORVA_PACKAGE_MAINTAINER}"
          -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
  COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
  VERBATIM)
add_custom_target(korva_changelog ALL DEPENDS ${debian_changelog})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian's verdict on what it cannot know: each override says why.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korva)
# The last install rule: every file went into a directory that
# KORVA_INSTALL_DIRECTORIES (CMakeLists.txt) names.
install(CODE "korva_check_directories_noted()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen menu shell for the terminal")
# CPack puts the summary on the first line and indents this below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korva shows a titled table of ten lettered entries on an 80 x 25 text
screen. Each entry runs a shell command; when it ends, the menu comes back.
Entries can be changed from the menu itself.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The dependencies are those of the shared libraries the programs link, as
# dpkg-shlibdeps (from dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# On removal, prerm warns of the accounts whose login shell korva is (it
# does not refuse). The package never lists korva in /etc/shells: a login
# shell left out of it is a restricted one (man korva: LOGIN SHELL).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package takes the unnamed install component alone, so that CPack's
# install writes install_manifest_Unspecified.txt and leaves the manifest of
# the user's own `cmake --install` (which uninstall reads) as it was.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};korva;Unspecified;/")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
