# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files before the Debian package is made: Debian's
# policy puts games in /usr/games, so the program moves there and the desktop
# entry names it there. /usr/games/../share/velkards is still its data.
set(usr "${CPACK_TEMPORARY_DIRECTORY}/usr")
if(NOT EXISTS "${usr}/bin/velkards")
  message(FATAL_ERROR "the staged package has no usr/bin/velkards")
endif()
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/velkards" "${usr}/games/velkards")
file(GLOB left "${usr}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${usr}/bin")
endif()

file(GLOB entries "${usr}/share/applications/*.desktop")
foreach(entry ${entries})
  file(READ "${entry}" text)
  string(REPLACE "\nExec=/usr/bin/velkards" "\nExec=/usr/games/velkards" text "${text}")
  file(WRITE "${entry}" "${text}")
endforeach()
