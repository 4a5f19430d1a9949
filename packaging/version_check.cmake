# The version is set in one place, project() in CMakeLists.txt. Three other
# places must name it, and cannot be made from it: the newest entry of
# CHANGELOG.md (the record of the release), the title line of the manual
# page (read as it is, with man -l, before any build) and the package's file
# name in the README's install line. Configuring checks all three and stops
# with one message that names each one left behind.
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(version_faults "")

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_headings
     REGEX "^## ")
list(GET changelog_headings 0 newest_heading)
if(NOT newest_heading MATCHES "^## ${version_pattern} ")
  string(APPEND version_faults
         "\n  CHANGELOG.md: its newest entry is \"${newest_heading}\"")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/doc/korva.1 manual_title REGEX "^\\.TH "
     LIMIT_COUNT 1)
if(NOT manual_title MATCHES "\"korva ${version_pattern}\"")
  string(APPEND version_faults
         "\n  doc/korva.1: its title line is \"${manual_title}\"")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/README.md readme_packages
     REGEX "korva_[0-9][^_]*_[a-z0-9]+\\.deb")
foreach(line IN LISTS readme_packages)
  if(NOT line MATCHES "korva_${version_pattern}_")
    string(APPEND version_faults "\n  README.md: \"${line}\"")
  endif()
endforeach()

if(version_faults)
  message(FATAL_ERROR
          "korva: CMakeLists.txt sets version ${PROJECT_VERSION} (in "
          "project()), but these name another; make each name "
          "${PROJECT_VERSION}:${version_faults}")
endif()
