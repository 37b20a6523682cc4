// SPDX-License-Identifier: GPL-3.0-or-later
// How an operation below the hosts says it failed: it returns a Result, the
// value it made or the reason in a few words ("no such file", "40000 is outside
// -32768..32767"), for a message that names the place. The host at the top
// decides what the player or the terminal sees.
//
//     Result<Script> script = readScript(path);
//     if (!script) return fail(path.string() + ": " + script.error());
//     Result<std::int16_t> number = pc.readNumber();
//
// Exceptions are kept for the one thing that unwinds the whole game: the
// player closing the window (QuitRequested).
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string why;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
    Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return std::holds_alternative<T>(state_); }
    bool ok() const { return static_cast<bool>(*this); }

    // Only on a Result that holds a value.
    T& operator*() { return std::get<T>(state_); }
    const T& operator*() const { return std::get<T>(state_); }
    T* operator->() { return &std::get<T>(state_); }
    const T* operator->() const { return &std::get<T>(state_); }

    // The reason; empty on a Result that holds a value.
    const std::string& error() const {
        static const std::string none;
        const Failure* failure = std::get_if<Failure>(&state_);
        return failure != nullptr ? failure->why : none;
    }

private:
    std::variant<T, Failure> state_;
};

// An operation that makes nothing: done, or the reason it was not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : why_(std::move(failure.why)), failed_(true) {}  // NOLINT

    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    const std::string& error() const { return why_; }

private:
    std::string why_;
    bool failed_ = false;
};
