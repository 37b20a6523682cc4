// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both outcomes convert to the Result: a Failure carries the reason, a plain int the value. The
// remainder is compared with 0 because -3 % 2 is -1 in C++.
Result<int> half(int n) {
    if (n % 2 != 0) return Failure{std::to_string(n) + " is odd"};
    return n / 2;
}

Result<void> mustBePositive(int n) {
    if (n <= 0) return Failure{"not positive"};
    return {};
}

TEST(Result, HoldsTheValueOrTheReason) {
    const Result<int> even = half(8);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 4);
    EXPECT_EQ(even.error(), "");

    const Result<int> odd = half(7);
    EXPECT_FALSE(odd);
    EXPECT_EQ(odd.error(), "7 is odd");
}

TEST(Result, VoidIsDoneOrTheReason) {
    EXPECT_TRUE(mustBePositive(1));
    const Result<void> refused = mustBePositive(0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not positive");
}

TEST(Result, AValueCanBeMovedOut) {
    Result<std::string> name = std::string("WALLS");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 5u);
    // name is not const, unlike the results above: moving from a const value would quietly copy
    // the string.
    const std::string taken = std::move(*name);
    EXPECT_EQ(taken, "WALLS");
}

}  // namespace
