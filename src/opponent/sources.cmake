# SPDX-License-Identifier: GPL-3.0-or-later
# The computer player: it reads the presented frames and presses PC keys, so it
# needs nothing but the emulated PC's types and what the hosts share.
set(velkards_opponent_sources
  arena_paths.cpp
  computer_players.cpp
  flight.cpp
  hands.cpp
  level_tuning.cpp
  match_phase.cpp
  opponent.cpp
  opponent_host.cpp
  scene.cpp
  screen_reading.cpp
  sides.cpp
  skilled_play.cpp
  tile_set.cpp
  tracker.cpp)
list(TRANSFORM velkards_opponent_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
