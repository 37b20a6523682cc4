// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>

namespace {

const Glyph blank{};

// Separate runs of ink in an 8-bit line: 1 for a single stroke, 2 for a double one.
int strokes(std::uint8_t line) {
    int runs = 0;
    bool inInk = false;
    for (int bit = 7; bit >= 0; --bit) {
        const bool ink = line >> bit & 1;
        if (ink && !inInk) ++runs;
        inInk = ink;
    }
    return runs;
}

std::uint8_t column(const Glyph& g, int x) {
    std::uint8_t line = 0;
    for (int y = 0; y < 8; ++y)
        line = line << 1 | (g[y] >> (7 - x) & 1);
    return line;
}

TEST(Font, OnlyTheBlanksAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool isBlank = code == 0 || code == 32 || code == 255;
        EXPECT_EQ(cp437Font[code] == blank, isBlank) << code;
    }
}

TEST(Font, EveryVisibleCodeHasAShapeOfItsOwn) {
    std::map<Glyph, int> owner;
    for (int code = 1; code < 255; ++code) {
        if (code == 32) continue;
        const auto [it, fresh] = owner.emplace(cp437Font[code], code);
        EXPECT_TRUE(fresh) << code << " looks like " << it->second;
    }
}

TEST(Font, ItalianAccentedVowelsDifferFromThePlainOnes) {
    const std::pair<int, char> accented[] = {{133, 'a'}, {138, 'e'}, {141, 'i'},
                                             {149, 'o'}, {151, 'u'}, {130, 'e'}};
    for (auto [code, plain] : accented) {
        const Glyph& g = cp437Font[code];
        const Glyph& p = cp437Font[static_cast<unsigned char>(plain)];
        EXPECT_NE(g, p) << code;
        // The accent sits above the letter's body: the lower rows are the same letter.
        EXPECT_EQ(g[5], p[5]) << code;
        EXPECT_NE(g[0] | g[1], 0) << code;
    }
    EXPECT_NE(cp437Font[130], cp437Font[138]);  // é and è lean opposite ways
}

struct BoxPiece {
    int code;
    int up, down, left, right;  // 0 none, 1 single line, 2 double line
};

const BoxPiece boxPieces[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

TEST(Font, BoxPiecesHaveSingleAndDoubleStrokesWhereTheyShould) {
    for (const BoxPiece& piece : boxPieces) {
        const Glyph& g = cp437Font[piece.code];
        EXPECT_EQ(strokes(g[0]), piece.up) << piece.code << " up";
        EXPECT_EQ(strokes(g[7]), piece.down) << piece.code << " down";
        EXPECT_EQ(strokes(column(g, 0)), piece.left) << piece.code << " left";
        EXPECT_EQ(strokes(column(g, 7)), piece.right) << piece.code << " right";
    }
}

TEST(Font, TrianglesAreSolidNotArrows) {
    // ▲ widens downwards to a full base, ▼ narrows; the arrows 24/25 keep a thin shaft.
    auto widths = [](int code) {
        std::vector<int> w;
        for (std::uint8_t line : cp437Font[code]) {
            if (line) w.push_back(std::popcount(line));
        }
        return w;
    };
    const auto up = widths(30);
    const auto down = widths(31);
    ASSERT_GE(up.size(), 3u);
    ASSERT_GE(down.size(), 3u);
    for (std::size_t i = 1; i < up.size(); ++i)
        EXPECT_GE(up[i], up[i - 1]);
    for (std::size_t i = 1; i < down.size(); ++i)
        EXPECT_LE(down[i], down[i - 1]);
    EXPECT_GE(up.back(), 6);
    EXPECT_GE(down.front(), 6);
    EXPECT_NE(cp437Font[30], cp437Font[24]);
    EXPECT_NE(cp437Font[31], cp437Font[25]);
}

TEST(Font, HandDrawnShapesAreThereAndTheirOwn) {
    for (int code : {16, 17, 158, 169, 236, 239, 240}) {
        EXPECT_NE(cp437Font[code], blank) << code;
        for (int other = 1; other < 256; ++other) {
            if (other == code) continue;
            EXPECT_NE(cp437Font[code], cp437Font[other]) << code << " " << other;
        }
    }
    // The pointers face opposite ways: each is the other mirrored within the seven
    // columns the font draws in.
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t right = cp437Font[16][y];
        std::uint8_t mirrored = 0;
        for (int x = 0; x < 7; ++x) {
            if (right & (0x80 >> x)) mirrored |= 0x80 >> (6 - x);
        }
        EXPECT_EQ(right & 1, 0) << y;
        EXPECT_EQ(mirrored, cp437Font[17][y]) << y;
    }
}

TEST(Font, LettersHaveTheirEightByEightVgaShapes) {
    // Spot checks that the table is in code-page order, not the source font's order.
    EXPECT_EQ(cp437Font['A'], (Glyph{0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}));
    EXPECT_EQ(cp437Font['0'][7], 0x00);
    EXPECT_EQ(cp437Font[219], (Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cp437Font[223], (Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(cp437Font[220], (Glyph{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cp437Font[196], (Glyph{0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}));
}

}  // namespace
