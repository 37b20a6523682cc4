// SPDX-License-Identifier: GPL-3.0-or-later
// For measurements (--latency-log): how long the game takes to show what a key
// did. Every key pressed waits for the first frame after it that changed the
// window; the file then gets the time to it, one line per key, in milliseconds.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

class KeyLatencyLog {
public:
    // Logs nothing when `path` is empty; a file that cannot be written is said
    // on stderr, and nothing is logged.
    explicit KeyLatencyLog(const std::string& path);
    ~KeyLatencyLog();
    KeyLatencyLog(const KeyLatencyLog&) = delete;
    KeyLatencyLog& operator=(const KeyLatencyLog&) = delete;

    void keyPressed();
    void frameShown();

private:
    std::FILE* file_ = nullptr;
    std::vector<std::chrono::steady_clock::time_point> keysAwaitingFrame_;
};
