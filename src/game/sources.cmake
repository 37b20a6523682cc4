# SPDX-License-Identifier: GPL-3.0-or-later
# The game: its screens, the match, the arena editor and the sounds. It uses the
# emulated PC and nothing else.
set(velkards_game_sources
  game.cpp
  arena/arena_file.cpp
  arena/random_arena.cpp
  arena/tiles.cpp
  editor/arena_editor.cpp
  editor/text_entry.cpp
  match/arena_setup.cpp
  match/blades.cpp
  match/cheers.cpp
  match/fighters.cpp
  match/play_match.cpp
  match/round.cpp
  match/round_end.cpp
  match/rules.cpp
  match/sides.cpp
  match/teleporters.cpp
  match/time_limit.cpp
  params/arena_line.cpp
  params/load_arena_page.cpp
  params/parameters_screen.cpp
  shell/help_pages.cpp
  shell/help_text.cpp
  shell/main_menu.cpp
  shell/startup.cpp
  sound/effects.cpp)
list(TRANSFORM velkards_game_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
