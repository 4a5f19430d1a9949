# Writes the Debian changelog of the package from CHANGELOG.md, run as
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=korva
#         -DMAINTAINER="Name <address>" -P debian_changelog.cmake
# Each "## VERSION (YYYY-MM-DD)" heading becomes an entry, each "- " item a
# "  * " line (its indented continuation lines follow it), and the entry
# ends with the maintainer and the date. Back-quotes are dropped: the text is
# plain. Anything before the first heading is the file's own introduction.
file(STRINGS ${INPUT} lines ENCODING UTF-8)

# The English day of the week of a date, for the entry's RFC 2822 date line.
function(day_of_week year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  math(EXPR number
       "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${number} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    day_of_week(${year} ${month} ${day} weekday)
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer
        "\n -- ${MAINTAINER}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000\n\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${INPUT}: a heading is \"## VERSION (YYYY-MM-DD)\", not \"${line}\"")
  elseif(trailer STREQUAL "")
    # The introduction.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${INPUT} names no version")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${OUTPUT} "${text}${trailer}")
