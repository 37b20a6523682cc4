# SPDX-License-Identifier: GPL-3.0-or-later
# The emulated PC: standard C++ only, shared by every build (desktop, browser, fuzzing).
set(velkards_pc_sources
  clock.cpp
  dos_listing.cpp
  dos_names.cpp
  file_system.cpp
  files.cpp
  font_table.cpp
  keyboard.cpp
  machine.cpp
  number_reader.cpp
  pause_picture.cpp
  screen.cpp
  speaker.cpp)
list(TRANSFORM velkards_pc_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
