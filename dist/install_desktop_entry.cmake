# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` (and so by CPack and debhelper): installs the
# desktop entry with the program's full installed path in every Exec line, the
# prefix being the one given at install time (--prefix), not at configure
# time. The entry and the place of the program come from dist/CMakeLists.txt:
#   velkards_entry    the configured entry in the build tree
#   velkards_bindir   CMAKE_INSTALL_BINDIR (relative to the prefix, or absolute)
#   velkards_datadir  CMAKE_INSTALL_DATADIR
# The install script runs under CMake's oldest rules; this one is written for today's.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

foreach(dir velkards_bindir velkards_datadir)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_full "${${dir}}")
  else()
    set(${dir}_full "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(program "${velkards_bindir_full}/velkards")

# An Exec value is split at blanks and reads some characters specially: a
# path with any of them goes in double quotes, with " ` $ \ escaped inside, and
# then every \ doubled, as the entry's string values are read once before.
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "the program's path has a line break; a desktop entry cannot name it")
endif()
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")

file(READ "${velkards_entry}" text)
# Twice: a match takes the line break after a bare "Exec=velkards" with it.
foreach(pass 1 2)
  string(REGEX REPLACE "\nExec=velkards( |\n)" "\nExec=@program@\\1" text "${text}")
endforeach()
string(REPLACE "@program@" "${program}" text "${text}")
# Written out in a folder of its own, not in the build tree: an install run
# as root must leave nothing there that a later install as the player could
# not replace.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temporary "$ENV{TMPDIR}")
else()
  set(temporary /tmp)
endif()
string(RANDOM LENGTH 16 tag)
set(staging "${temporary}/velkards-entry-${tag}")
get_filename_component(name "${velkards_entry}" NAME)
file(WRITE "${staging}/${name}" "${text}")
# file(INSTALL) honours DESTDIR and lists the file in install_manifest.txt.
file(INSTALL DESTINATION "${velkards_datadir_full}/applications" TYPE FILE
  FILES "${staging}/${name}")
file(REMOVE_RECURSE "${staging}")
cmake_policy(POP)
