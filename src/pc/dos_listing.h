// SPDX-License-Identifier: GPL-3.0-or-later
// The directory listing as DOS printed it: the directory, the matching names in
// fields of 18 columns two to a row, one more line end, the free bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_system.h"

// The listing's lines for the entries of `directory` that match `pattern` and
// that DOS could name, sorted by name: the directory (its last 37 characters
// after "..." when it is longer than a row), the rows (the last one empty or
// half filled), then the free bytes. Empty when nothing matches.
std::vector<std::string> listingLines(std::string_view directory,
                                      const std::vector<DirectoryEntry>& entries,
                                      std::string_view pattern, std::uint64_t freeBytes);

// The free bytes as the listing shows them: in the format of printNumber, so
// no more than the largest number it prints.
std::string freeBytesLine(std::uint64_t freeBytes);
