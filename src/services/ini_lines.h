// SPDX-License-Identifier: GPL-3.0-or-later
// INI text read line by line exactly as the inih library (Debian's build, with
// its default options) reads it, for the builds that have no inih: the browser's.
// The same reader and handler as inih's ini_parse_stream, so the config file's
// reading is one code for both.
#pragma once

using IniLineReader = char* (*)(char* buffer, int size, void* stream);
using IniEntryHandler = int (*)(void* user, const char* section, const char* name,
                                const char* value);

// Lines come from `reader` (like fgets: at most size - 1 characters and the
// '\n'); `handler` gets every NAME = VALUE (or NAME : VALUE) with its section.
// Returns 0, or the number of the first line that is neither an entry, a
// [section], a comment nor blank, or whose handler returned 0.
int readIniLines(IniLineReader reader, void* stream, IniEntryHandler handler, void* user);
