# SPDX-License-Identifier: GPL-3.0-or-later
# The virtual host and the script runner: the game without a window, for tests,
# benchmarks, fuzzing and scripted runs.
set(velkards_virtual_sources
  faulty_file_system.cpp
  memory_file_system.cpp
  screen_report.cpp
  script_runner.cpp
  sound_report.cpp
  virtual_host.cpp)
list(TRANSFORM velkards_virtual_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
