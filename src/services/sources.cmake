# SPDX-License-Identifier: GPL-3.0-or-later
# What every host shares. The first list needs nothing but the standard library
# and goes into every build; game_start.cpp, the one start-up path, builds the
# game on a host. The config file's text (config_text.cpp) is read a line at a
# time by ini_lines.cpp, on the desktop and in the browser. The desktop alone
# reads the config file from disk (config_file.cpp) and a command line (CLI11).
set(velkards_services_sources
  arena_directory.cpp
  changed_rows.cpp
  cp437.cpp
  data_directory.cpp
  game_start.cpp
  ini_lines.cpp
  input_map.cpp
  key_names.cpp
  key_reference.cpp
  posix_file_system.cpp
  printable.cpp
  replay_host.cpp
  script.cpp
  session_recorder.cpp
  settings.cpp
  speaker_synth.cpp
  text_file.cpp
  tone_log.cpp)
set(velkards_config_text_sources
  config_text.cpp)
set(velkards_desktop_settings_sources
  command_line.cpp
  config_file.cpp)
list(TRANSFORM velkards_services_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM velkards_config_text_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM velkards_desktop_settings_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
