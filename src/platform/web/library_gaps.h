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

}  // namespace std::ranges
#endif
