# The directories that an install makes, so that `make uninstall` takes
# away those and no others. Run inside the install script (install(CODE)):
#   korva_note_directories_made(DIR...)   first, before any file is written:
#       of each DIR (below the prefix) and the directories above it, notes
#       those that are not there yet, in BUILD/install_directories.txt
#       (beside install_manifest.txt; not for CPack's install of one
#       component)
#   korva_check_directories_noted()       last: every installed file lies
#       in one of the directories noted first, so a new destination cannot
#       be left out of the list unseen
# CMAKE_INSTALL_MANIFEST_FILES, the list of written files, is the install
# script's own.

# The install script runs under no policy settings of its own.
cmake_policy(VERSION 3.25)

function(korva_note_directories_made)
  set(list_file "${KORVA_BINARY_DIR}/install_directories.txt")
  set(made "")
  # A list left by an earlier install that was not uninstalled still counts:
  # those directories were korva's too.
  if(EXISTS "${list_file}")
    file(STRINGS "${list_file}" made)
  endif()
  set(noted "")
  foreach(relative IN LISTS ARGN)
    if(IS_ABSOLUTE "${relative}")
      set(directory "${relative}")
    else()
      set(directory "${CMAKE_INSTALL_PREFIX}/${relative}")
    endif()
    cmake_path(NORMAL_PATH directory)
    string(REGEX REPLACE "/+$" "" directory "${directory}")
    # The manifest names files without DESTDIR (as CPack's staging install
    # sets it); the directories are made below it.
    list(APPEND noted "${directory}")
    set(directory "$ENV{DESTDIR}${directory}")
    while(NOT EXISTS "${directory}" AND NOT directory STREQUAL "")
      list(APPEND made "${directory}")
      cmake_path(GET directory PARENT_PATH directory)
    endwhile()
  endforeach()
  set(KORVA_NOTED_DIRECTORIES "${noted}" PARENT_SCOPE)
  # One component alone is CPack's install into its staging directory,
  # which nobody uninstalls: the list is the user's install's alone.
  if(CMAKE_INSTALL_COMPONENT)
    return()
  endif()
  list(REMOVE_DUPLICATES made)
  list(JOIN made "\n" lines)
  file(WRITE "${list_file}" "${lines}\n")
endfunction()

function(korva_check_directories_noted)
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(GET file PARENT_PATH directory)
    cmake_path(NORMAL_PATH directory)
    string(REGEX REPLACE "/+$" "" directory "${directory}")
    if(NOT directory IN_LIST KORVA_NOTED_DIRECTORIES)
      message(FATAL_ERROR
        "korva: ${file} was installed into ${directory}, which the "
        "list KORVA_INSTALL_DIRECTORIES in CMakeLists.txt lacks; add it "
        "there, or make uninstall would leave the directory behind")
    endif()
  endforeach()
endfunction()
