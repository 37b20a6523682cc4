// SPDX-License-Identifier: GPL-3.0-or-later
// The few C++20 library pieces the game uses that emscripten's older standard
// library lacks, filled in for the browser build only (included before every
// source file there). A library that has them is left alone.
#pragma once

#include <algorithm>
#include <iterator>
#include <version>

#if !defined(__cpp_lib_ranges)
namespace std::ranges {

struct AllOf {
    template <class Range, class Predicate>
    constexpr bool operator()(Range&& range, Predicate predicate) const {
        return std::all_of(std::begin(range), std::end(range), predicate);
    }
};
inline constexpr AllOf all_of{};

struct AnyOf {
    template <class Range, class Predicate>
    constexpr bool operator()(Range&& range, Predicate predicate) const {
        return std::any_of(std::begin(range), std::end(range), predicate);
    }
};
inline constexpr AnyOf any_of{};

struct Find {
    template <class Range, class Value>
    constexpr auto operator()(Range&& range, const Value& value) const {
        return std::find(std::begin(range), std::end(range), value);
    }
};
inline constexpr Find find{};

struct Transform {
    template <class Range, class Out, class Operation>
    constexpr auto operator()(Range&& range, Out out, Operation operation) const {
        return std::transform(std::begin(range), std::end(range), out, operation);
    }
};
inline constexpr Transform transform{};

struct Copy {
    template <class Range, class Out>
    constexpr auto operator()(Range&& range, Out out) const {
        return std::copy(std::begin(range), std::end(range), out);
    }
};
inline constexpr Copy copy{};

struct Equal {
    template <class Range1, class Range2>
    constexpr bool operator()(Range1&& a, Range2&& b) const {
        return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
    }
};
inline constexpr Equal equal{};

}  // namespace std::ranges
#endif
