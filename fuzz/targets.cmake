# The fuzz targets, each declared here once: its name (fuzz/NAME.cpp), the
# libraries it links (the layer it feeds, and korva_doubles where it needs
# the scripted console or the memory disk), and the tests whose string
# literals seed it, with the bytes put before each seed where the target
# reads a header first. fuzz/CMakeLists.txt builds them; fuzz/run_all.sh and
# fuzz/seed_corpus.sh read them from `cmake -P fuzz/targets.cmake`, which
# prints one line a target (NAME|SEED_PREFIX|SEEDS); a test holds
# fuzz/README.md's table to them.
set(KORVA_FUZZ_TARGETS "")
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
function(korva_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SEED_PREFIX" "LIBRARIES;SEEDS")
  set(KORVA_FUZZ_TARGETS ${KORVA_FUZZ_TARGETS} ${name} PARENT_SCOPE)
  set(KORVA_FUZZ_${name}_LIBRARIES ${arg_LIBRARIES} PARENT_SCOPE)
  set(KORVA_FUZZ_${name}_SEEDS ${arg_SEEDS} PARENT_SCOPE)
  set(KORVA_FUZZ_${name}_SEED_PREFIX "${arg_SEED_PREFIX}" PARENT_SCOPE)
endfunction()

korva_fuzz_target(key_decoder_fuzz
  LIBRARIES korva_terminal
  # A terminal family first (00h: tmux's), then a control byte before each
  # chunk: 1Fh is 31 bytes read at once, no pause.
  SEED_PREFIX [[\x00\x1f]]
  SEEDS tests/terminal/key_decoder_test.cpp)
korva_fuzz_target(record_layout_fuzz
  LIBRARIES korva_services
  SEEDS tests/services/record_layout_test.cpp tests/services/records_test.cpp)
korva_fuzz_target(batch_line_fuzz
  LIBRARIES korva_wrapper
  SEEDS tests/wrapper/batch_test.cpp)
korva_fuzz_target(entry_text_fuzz
  LIBRARIES korva_operator_tools korva_pc
  SEEDS tests/operator_tools/set_entry_test.cpp
        tests/operator_tools/user_check_test.cpp)

korva_fuzz_target(entries_load_fuzz
  LIBRARIES korva_menu korva_hand_off korva_pc korva_doubles
  SEEDS tests/menu/entries_test.cpp tests/hand_off/entry_reading_test.cpp)
korva_fuzz_target(line_editor_fuzz
  LIBRARIES korva_services korva_doubles
  SEEDS tests/services/units_test.cpp tests/services/records_test.cpp
        tests/services/screen_keyboard_test.cpp)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(name IN LISTS KORVA_FUZZ_TARGETS)
    list(JOIN KORVA_FUZZ_${name}_SEEDS " " seeds)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo
                    "${name}|${KORVA_FUZZ_${name}_SEED_PREFIX}|${seeds}")
  endforeach()
endif()
