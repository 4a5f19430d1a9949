# The layer table: which of the house's targets may use which. It is the one
# place that says so. Configuring checks every target against it
# (korva_check_layers, called at the end of the top-level CMakeLists.txt),
# tests/layering makes its build tests from it, and a test holds CODE-MAP.md's
# table of the folders to it.
#
# One row a target: the target, then what its own files may use. A library
# of the house is named as its target; a library from outside by its file's
# name (libtinfo). "May use" counts what a target links and the headers those
# libraries show it through their PUBLIC links, so a row names both: the
# program korva links the wrapper alone, and the wrapper's headers show it
# the PC, the hand-off and the host. Every library and program defined under
# src/ or tests/support/ needs a row.
set(KORVA_LAYER_TABLE
  "korva_pc"
  "korva_hand_off         korva_pc"
  "korva_host             korva_pc korva_hand_off"
  "korva_terminal         korva_pc korva_host libtinfo"
  "korva_services         korva_pc korva_hand_off"
  "korva_menu             korva_pc korva_services korva_hand_off"
  "korva-menu             korva_menu korva_pc korva_hand_off korva_host korva_terminal"
  "korva_operator_tools   korva_pc korva_hand_off korva_host korva_terminal"
  "korva_wrapper          korva_operator_tools korva_pc korva_hand_off korva_host korva_terminal"
  "korva                  korva_wrapper korva_operator_tools korva_pc korva_hand_off korva_host korva_terminal"
  # The test doubles use what they stand in for; only tests, benchmarks and
  # fuzz targets link them.
  "korva_doubles          korva_pc korva_terminal"
  "korva_wrapper_doubles  korva_doubles korva_wrapper korva_operator_tools korva_pc korva_hand_off korva_host"
)

# The folders that hold the house's own targets: a target defined in one of
# them that has no row is an error.
set(KORVA_LAYER_FOLDERS src tests/support)

# korva_layer_rows(TARGETS): the targets of the table, in its order.
function(korva_layer_rows out)
  set(targets "")
  foreach(row IN LISTS KORVA_LAYER_TABLE)
    separate_arguments(words UNIX_COMMAND "${row}")
    list(GET words 0 target)
    list(APPEND targets ${target})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# korva_layer_may_use(TARGET OUT): what TARGET's row lets it use; OUT is
# NOTFOUND where the table has no row for TARGET.
function(korva_layer_may_use target out)
  foreach(row IN LISTS KORVA_LAYER_TABLE)
    separate_arguments(words UNIX_COMMAND "${row}")
    list(POP_FRONT words first)
    if(first STREQUAL target)
      set(${out} "${words}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} NOTFOUND PARENT_SCOPE)
endfunction()

# The name the table gives a link item: a target's own name; for a library
# file, its name without directory and suffixes (/usr/lib/libtinfo.so is
# libtinfo); for -lNAME or a bare NAME, libNAME.
function(korva_layer_item_name item out)
  if(TARGET ${item})
    set(${out} ${item} PARENT_SCOPE)
  elseif(item MATCHES "^-l(.+)$")
    set(${out} lib${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(IS_ABSOLUTE "${item}")
    get_filename_component(name "${item}" NAME)
    string(REGEX REPLACE "\\..*$" "" name "${name}")
    set(${out} ${name} PARENT_SCOPE)
  else()
    set(${out} lib${item} PARENT_SCOPE)
  endif()
endfunction()

# korva_layer_links(TARGET DIRECT PUBLIC): the items TARGET links (PRIVATE
# and PUBLIC) and the targets it shows to what links it (PUBLIC, INTERFACE).
# A static library's PRIVATE links come back as $<LINK_ONLY:...>: linked, not
# shown. Any other generator expression is one the table cannot judge.
function(korva_layer_links target out_direct out_public)
  get_target_property(own ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(direct "")
  set(public "")
  foreach(item IN LISTS own interface)
    if(item MATCHES "^::@" OR item MATCHES "-NOTFOUND$")
      continue()
    endif()
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      list(APPEND direct ${CMAKE_MATCH_1})
    elseif(item MATCHES "\\$<")
      message(SEND_ERROR "korva: ${target} links '${item}': the layer table "
        "(src/layers.cmake) cannot judge a generator expression there")
    else()
      list(APPEND direct ${item})
    endif()
  endforeach()
  # Only a target shows headers; a library file is only linked.
  foreach(item IN LISTS interface)
    if(NOT item MATCHES "\\$<" AND TARGET ${item})
      list(APPEND public ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES direct)
  list(REMOVE_DUPLICATES public)
  set(${out_direct} "${direct}" PARENT_SCOPE)
  set(${out_public} "${public}" PARENT_SCOPE)
endfunction()

# korva_layer_reach(TARGET OUT): what TARGET's own files reach, each as
# "NAME:VIA": a library it links (VIA is the target itself), or one that a
# library it reaches shows through a PUBLIC link (VIA is that library).
function(korva_layer_reach target out)
  korva_layer_links(${target} direct public)
  set(reach "")
  set(seen "")
  set(queue "")
  foreach(item IN LISTS direct)
    korva_layer_item_name("${item}" name)
    list(APPEND reach "${name}:${target}")
    list(APPEND seen "${name}")
    if(TARGET ${item})
      list(APPEND queue ${item})
    endif()
  endforeach()
  while(queue)
    list(POP_FRONT queue library)
    korva_layer_links(${library} ignored shown)
    foreach(item IN LISTS shown)
      korva_layer_item_name("${item}" name)
      if(NOT name IN_LIST seen)
        list(APPEND seen "${name}")
        list(APPEND reach "${name}:${library}")
        if(TARGET ${item})
          list(APPEND queue ${item})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# The targets defined in DIRECTORY and the directories below it.
function(korva_layer_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS below)
    korva_layer_targets_below(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Fails configuring, naming each pair, where a target uses what its row does
# not let it, or where a target of the house has no row. Called once every
# target is defined.
function(korva_check_layers)
  set(faults 0)
  korva_layer_targets_below(${CMAKE_SOURCE_DIR} all_targets)
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
    set(is_ours FALSE)
    foreach(place IN LISTS KORVA_LAYER_FOLDERS)
      if(folder STREQUAL place OR folder MATCHES "^${place}/")
        set(is_ours TRUE)
      endif()
    endforeach()
    korva_layer_may_use(${target} allowed)
    if(is_ours AND NOT type STREQUAL "UTILITY" AND allowed STREQUAL "NOTFOUND")
      message(SEND_ERROR "korva: ${target} (${folder}/CMakeLists.txt) has "
        "no row in the layer table (src/layers.cmake): add one that says "
        "what it may use, and a row for it in CODE-MAP.md's table")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()

  korva_layer_rows(rows)
  foreach(target IN LISTS rows)
    if(NOT TARGET ${target})
      continue()
    endif()
    korva_layer_may_use(${target} allowed)
    korva_layer_reach(${target} reach)
    foreach(entry IN LISTS reach)
      string(REPLACE ":" ";" entry "${entry}")
      list(GET entry 0 name)
      list(GET entry 1 via)
      if(name STREQUAL target OR name IN_LIST allowed)
        continue()
      endif()
      list(JOIN allowed ", " allowed_text)
      if(NOT allowed_text)
        set(allowed_text "nothing")
      endif()
      if(via STREQUAL target)
        set(how "links ${name}")
      else()
        set(how "reaches ${name} through ${via}'s PUBLIC link")
      endif()
      message(SEND_ERROR "korva: ${target} ${how}, which the layer table "
        "(src/layers.cmake) forbids: ${target} may use ${allowed_text}")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
  if(faults GREATER 0)
    message(FATAL_ERROR "korva: ${faults} breach(es) of the layer table")
  endif()
endfunction()
