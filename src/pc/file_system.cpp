// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/file_system.h"

#include <algorithm>

// Joins a directory and a name without doubling the slash, and hands out bytes held in memory
// piece by piece, shortening the view as it goes.
std::string fullName(const FileLocation& file) {
    if (file.directory.empty() || file.directory.ends_with('/')) return file.directory + file.name;
    return file.directory + '/' + file.name;
}

Result<std::size_t> BytesReader::readInto(std::span<char> into) {
    const std::size_t n = std::min(into.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, into.begin());
    bytes_.remove_prefix(n);
    return n;
}
