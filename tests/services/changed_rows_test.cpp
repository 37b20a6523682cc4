// SPDX-License-Identifier: GPL-3.0-or-later
// Which rows two frames differ in: one pixel changed anywhere in a row (each
// place in the eight-pixel groups the rows are compared in, the row's first
// and last pixel), the band from the first changed row to the last, and an
// unchanged frame.
#include "services/changed_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace {

Frame patterned() {
    Frame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>((i * 7 + i / screenWidth) & 3);
    return frame;
}

Frame withPixel(Frame frame, int x, int y) {
    auto& pixel = frame[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)];
    pixel = static_cast<std::uint8_t>((pixel + 1) & 3);
    return frame;
}

TEST(ChangedRows, OnePixelAnywhereInARowMakesOnlyThatRowDiffer) {
    const Frame before = patterned();
    std::vector<int> columns = {0, screenWidth - 1, screenWidth / 2};
    for (int x = 0; x < 16; ++x)
        columns.push_back(x);  // every place in an eight-pixel group, and the next group
    for (const int y : {0, 1, 99, screenHeight - 1}) {
        for (const int x : columns) {
            const Frame after = withPixel(before, x, y);
            for (const int row : {y - 1, y, y + 1}) {
                if (row < 0 || row >= screenHeight) continue;
                EXPECT_EQ(rowDiffers(before, after, row), row == y)
                    << "pixel " << x << ", " << y << "; row " << row;
            }
        }
    }
}

TEST(ChangedRows, TheBandRunsFromTheFirstChangedRowToTheLast) {
    const Frame before = patterned();
    const std::vector<std::pair<std::vector<std::pair<int, int>>, RowBand>> cases = {
        {{{5, 0}}, {0, 1}},
        {{{319, 199}}, {199, 200}},
        {{{0, 0}, {319, 199}}, {0, 200}},
        {{{8, 40}, {200, 41}}, {40, 42}},
        {{{7, 120}, {300, 60}, {100, 90}}, {60, 121}},
    };
    for (const auto& [pixels, expected] : cases) {
        Frame after = before;
        for (const auto& [x, y] : pixels)
            after = withPixel(after, x, y);
        const std::optional<RowBand> band = changedBand(before, after);
        ASSERT_TRUE(band.has_value());
        EXPECT_EQ(band->top, expected.top);
        EXPECT_EQ(band->bottom, expected.bottom);
    }
}

TEST(ChangedRows, AnUnchangedFrameHasNoBand) {
    const Frame frame = patterned();
    EXPECT_FALSE(changedBand(frame, frame).has_value());
    EXPECT_FALSE(changedBand(Frame{}, Frame{}).has_value());
}

}  // namespace
