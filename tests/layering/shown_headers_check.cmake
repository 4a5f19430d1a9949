cmake_minimum_required(VERSION 3.25)
# The headers a library shows to what links it name no layer but its own and
# those it shows through its PUBLIC links: cmake -DLIST=... -P
# shown_headers_check.cmake, LIST being the file that tests/layering's
# CMakeLists.txt writes when configuring. A header that named a layer the
# library links PRIVATE would build for the library's own files and fail, or
# reach around the table, for whatever includes it.
include(${LIST})

set(faults "")
foreach(entry IN LISTS KORVA_SHOWN_HEADER_ROWS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 source_dir)
  list(GET fields 2 shown)
  list(GET fields 3 allowed)
  string(REPLACE "," ";" shown "${shown}")
  string(REPLACE "," ";" allowed "${allowed}")
  # Every header of the folder, unless the library names the ones it shows.
  if(shown STREQUAL "*")
    file(GLOB shown RELATIVE ${source_dir} ${source_dir}/*.h)
  endif()
  foreach(header IN LISTS shown)
    file(STRINGS ${source_dir}/${header} includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" folder "${line}")
      if(folder IN_LIST KORVA_LAYER_HEADER_FOLDERS AND
         NOT folder IN_LIST allowed)
        list(JOIN allowed ", " allowed_text)
        list(APPEND faults "${source_dir}/${header}: includes \"${folder}/\", "
             "which ${target} does not show through a PUBLIC link (it shows "
             "${allowed_text}): link it PUBLIC where the header shows its "
             "types, or keep the include in a .cpp file\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR ${faults})
endif()
message(STATUS "every shown header names only what its library shows")
