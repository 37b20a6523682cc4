// SPDX-License-Identifier: GPL-3.0-or-later
// The number format of the game's text files, as BASIC's INPUT # read and
// PRINT # wrote it: decimal integers between separators, each written on a
// line of its own, ended by CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/file_system.h"
#include "pc/result.h"

class NumberReader {
public:
    explicit NumberReader(FileReader& file) : file_(file) {}

    // Next decimal integer: separators (commas, blanks, tabs, line ends) are
    // skipped before it and end it; a sign may lead it. The end of the file, a
    // DOS end-of-file byte (which stays the end for every later call), a
    // character that forms no number, or a value outside -32768..32767 is a
    // failure, with the number's text in the reason.
    Result<std::int16_t> next();

private:
    static constexpr int end = -1;
    int get();
    // Whatever reading the file met, once the bytes before it are used up.
    int refill();

    FileReader& file_;
    std::array<char, 4096> buffer_{};
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    bool endOfFileByte_ = false;         // met: every later byte is the end
    std::optional<std::string> broken_;  // why the file could not be read further
};

// n as a line of the file: "-5\r\n".
std::string numberLine(std::int16_t n);
