# The changelog's newest entry and the manual page's title line name the
# version that project() sets, or configuring stops: a release cannot leave
# either of them behind.
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_headings
     REGEX "^## ")
list(GET changelog_headings 0 newest_heading)
if(NOT newest_heading MATCHES "^## ${version_pattern} ")
  message(FATAL_ERROR
          "korva: the newest entry of CHANGELOG.md is \"${newest_heading}\"; "
          "it must be for version ${PROJECT_VERSION}, which CMakeLists.txt "
          "sets")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/doc/korva.1 manual_title REGEX "^\\.TH "
     LIMIT_COUNT 1)
if(NOT manual_title MATCHES "\"korva ${version_pattern}\"")
  message(FATAL_ERROR
          "korva: the title line of doc/korva.1 is \"${manual_title}\"; it "
          "must name korva ${PROJECT_VERSION}, which CMakeLists.txt sets")
endif()
