# Removes what `cmake --install` wrote, as its manifest lists it, and then
# the directories that the install made (install_directories.txt beside the
# manifest, packaging/install_directories.cmake), deepest first, each only
# once it is empty: a directory that was there before the install stays,
# and so does one that now holds another's file. Usage:
#   cmake -DMANIFEST=BUILD/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR
    "korva: nothing to uninstall: ${MANIFEST} is missing (cmake --install writes it)")
endif()

file(STRINGS "${MANIFEST}" installed_files)
foreach(file IN LISTS installed_files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "korva: could not remove ${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()

get_filename_component(build_dir "${MANIFEST}" DIRECTORY)
set(directory_list "${build_dir}/install_directories.txt")
set(made "")
if(EXISTS "${directory_list}")
  file(STRINGS "${directory_list}" made)
else()
  # An install older than the directory list: korva's own directories.
  foreach(file IN LISTS installed_files)
    get_filename_component(directory "${file}" DIRECTORY)
    get_filename_component(directory_name "${directory}" NAME)
    if(directory_name STREQUAL "korva")
      list(APPEND made "${directory}")
    endif()
  endforeach()
endif()

# Deepest first: a directory's own directories go before it.
set(by_depth "")
foreach(directory IN LISTS made)
  string(REGEX REPLACE "[^/]" "" slashes "${directory}")
  string(LENGTH "${slashes}" depth)
  math(EXPR key "1000 - ${depth}")
  list(APPEND by_depth "${key}|${directory}")
endforeach()
list(SORT by_depth)
list(REMOVE_DUPLICATES by_depth)
foreach(entry IN LISTS by_depth)
  string(REGEX REPLACE "^[0-9]+\\|" "" directory "${entry}")
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(GLOB left "${directory}/*" "${directory}/.*")
    if(NOT left)
      message(STATUS "Removing ${directory}")
      file(REMOVE_RECURSE "${directory}")
    endif()
  endif()
endforeach()
file(REMOVE "${MANIFEST}" "${directory_list}")
