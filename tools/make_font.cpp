// SPDX-License-Identifier: GPL-3.0-or-later
// make_font: builds the code-page-437 8x8 font table from the VGA 8x8 console fonts
// of Debian's console-setup-linux package (public domain).
//
//   make_font [BASE.psf.gz BOX.psf.gz] OUTPUT.cpp
//
// BASE (default /usr/share/consolefonts/Uni2-VGA8.psf.gz) gives most glyphs; its
// glyphs are not in code-page order, so every code is looked up by its Unicode code
// point in the font's Unicode table. BASE draws the double-line box pieces with
// single-line stand-ins and the solid triangles 30/31 as arrows, so those come from
// BOX (default FullGreek-VGA8.psf.gz). The shapes neither file has right are drawn
// here.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/cp437.h"

namespace {

using Glyph = std::array<std::uint8_t, 8>;

// Codes whose picture in the base font is a stand-in: the double-line box pieces
// and the two solid triangles.
bool fromBoxFont(int code) {
    if (code == 30 || code == 31) return true;
    const char32_t u = cp437Unicode(code);
    return u >= 0x2550 && u <= 0x256C;
}

// Shapes drawn here, in the same style: ink in the left seven columns, the bottom
// row left free wherever the shape allows.
struct DrawnGlyph {
    int code;
    Glyph rows;
};

// No VGA 8x8 console font carries these at all.
constexpr std::array<DrawnGlyph, 7> missingGlyphs{{
    {16, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},   // ► pointer right
    {17, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},   // ◄ pointer left
    {158, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // ₧ peseta sign, "Pt"
    {169, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},  // ⌐ reversed not sign
    {236, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // ∞ infinity
    {239, {0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},  // ∩ intersection
    {240, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},  // ≡ identical to
}};

// Every VGA 8x8 console font maps these Greek letters to other characters' shapes
// (Γ shows as ├, Θ as ╚, Ω as ┘, α as ß, ...), so they are drawn here as well.
constexpr std::array<DrawnGlyph, 12> misdrawnGlyphs{{
    {224, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}},  // α
    {226, {0xFE, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00}},  // Γ
    {227, {0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x00}},  // π
    {228, {0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00}},  // Σ
    {229, {0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00}},  // σ
    {231, {0x00, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x00}},  // τ
    {232, {0xFC, 0x30, 0x78, 0xCC, 0xCC, 0x78, 0x30, 0xFC}},  // Φ
    {233, {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00}},  // Θ
    {234, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}},  // Ω
    {235, {0x1C, 0x30, 0x18, 0x7C, 0xCC, 0xCC, 0x78, 0x00}},  // δ
    {237, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}},  // φ
    {238, {0x38, 0x60, 0xC0, 0xF8, 0xC0, 0x60, 0x38, 0x00}},  // ε
}};

struct PsfFont {
    std::vector<Glyph> glyphs;
    std::map<char32_t, int> glyphOf;  // Unicode code point -> glyph index
};

std::optional<std::vector<std::uint8_t>> readGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 16384> chunk;
    int n;
    while ((n = gzread(file, chunk.data(), chunk.size())) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    const bool ok = n == 0;
    gzclose(file);
    if (!ok) return std::nullopt;
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// Decodes one UTF-8 sequence at b[at], advancing `at`; false on a malformed one.
bool decodeUtf8(const std::vector<std::uint8_t>& b, std::size_t end, std::size_t& at,
                char32_t& out) {
    const std::uint8_t lead = b[at];
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    if (at + 1 + extra > end) return false;
    out = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((b[at + i] & 0xC0) != 0x80) return false;
        out = out << 6 | (b[at + i] & 0x3F);
    }
    at += 1 + extra;
    return true;
}

// Reads a PSF1 or PSF2 font of 8x8 glyphs with a Unicode table. Sequences (several
// code points drawn as one glyph) are skipped: only single code points map a glyph.
std::optional<PsfFont> readPsf(const std::string& path, std::string& error) {
    auto data = readGzip(path);
    if (!data) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& b = *data;
    PsfFont font;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        const int mode = b[2];
        const int height = b[3];
        const int count = mode & 0x01 ? 512 : 256;
        if (height != 8 || !(mode & 0x06)) {
            error = path + ": not an 8x8 PSF1 font with a Unicode table";
            return std::nullopt;
        }
        std::size_t at = 4;
        if (b.size() < at + std::size_t(count) * 8) {
            error = path + ": truncated";
            return std::nullopt;
        }
        for (int g = 0; g < count; ++g, at += 8) {
            Glyph glyph;
            std::copy_n(b.begin() + at, 8, glyph.begin());
            font.glyphs.push_back(glyph);
        }
        for (int g = 0; g < count; ++g) {
            bool inSequence = false;
            for (;;) {
                if (at + 2 > b.size()) {
                    error = path + ": truncated Unicode table";
                    return std::nullopt;
                }
                const char32_t u = b[at] | b[at + 1] << 8;
                at += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) inSequence = true;
                if (!inSequence) font.glyphOf.emplace(u, g);
            }
        }
        return font;
    }
    if (b.size() >= 32 && le32(b, 0) == 0x864AB572) {
        const std::uint32_t headerSize = le32(b, 8);
        const std::uint32_t flags = le32(b, 12);
        const std::uint32_t count = le32(b, 16);
        const std::uint32_t bytesPerGlyph = le32(b, 20);
        const std::uint32_t height = le32(b, 24);
        const std::uint32_t width = le32(b, 28);
        if (width != 8 || height != 8 || bytesPerGlyph != 8 || !(flags & 1)) {
            error = path + ": not an 8x8 PSF2 font with a Unicode table";
            return std::nullopt;
        }
        std::size_t at = headerSize;
        if (count > 65536 || b.size() < at + std::size_t(count) * 8) {
            error = path + ": truncated";
            return std::nullopt;
        }
        for (std::uint32_t g = 0; g < count; ++g, at += 8) {
            Glyph glyph;
            std::copy_n(b.begin() + at, 8, glyph.begin());
            font.glyphs.push_back(glyph);
        }
        for (std::uint32_t g = 0; g < count; ++g) {
            bool inSequence = false;
            for (;;) {
                if (at >= b.size()) {
                    error = path + ": truncated Unicode table";
                    return std::nullopt;
                }
                if (b[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (b[at] == 0xFE) {
                    ++at;
                    inSequence = true;
                    continue;
                }
                char32_t u;
                if (!decodeUtf8(b, b.size(), at, u)) {
                    error = path + ": bad UTF-8 in the Unicode table";
                    return std::nullopt;
                }
                if (!inSequence) font.glyphOf.emplace(u, int(g));
            }
        }
        return font;
    }
    error = path + ": not a PSF font";
    return std::nullopt;
}

std::optional<Glyph> lookUp(const PsfFont& font, char32_t u) {
    auto it = font.glyphOf.find(u);
    if (it == font.glyphOf.end()) return std::nullopt;
    return font.glyphs[it->second];
}

std::string describe(int code) {
    if (code >= 33 && code <= 126 && code != '\\') return std::string("'") + char(code) + "'";
    if (code == '\\') return "'\\\\'";
    const char32_t u = cp437Unicode(code);
    std::string s;  // the character as UTF-8, for a reader of the table
    appendUtf8(s, u);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "U+%04X %s", unsigned(u), s.c_str());
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    std::string basePath = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
    std::string boxPath = "/usr/share/consolefonts/FullGreek-VGA8.psf.gz";
    std::string outputPath;
    if (argc == 2) {
        outputPath = argv[1];
    } else if (argc == 4) {
        basePath = argv[1];
        boxPath = argv[2];
        outputPath = argv[3];
    } else {
        std::fprintf(stderr, "usage: make_font [BASE.psf.gz BOX.psf.gz] OUTPUT.cpp\n");
        return 2;
    }

    std::string error;
    const auto base = readPsf(basePath, error);
    if (!base) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }
    const auto box = readPsf(boxPath, error);
    if (!box) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }

    std::array<Glyph, 256> font{};
    std::array<const char*, 256> source{};
    source[0] = "blank";
    for (int code = 1; code < 256; ++code) {
        std::optional<Glyph> glyph;
        if (fromBoxFont(code)) {
            glyph = lookUp(*box, cp437Unicode(code));
            source[code] = "box";
        } else {
            glyph = lookUp(*base, cp437Unicode(code));
            source[code] = "base";
        }
        for (const DrawnGlyph& drawn : missingGlyphs) {
            if (drawn.code != code) continue;
            if (glyph) {
                std::fprintf(stderr, "make_font: code %d is in the font now; drop its drawing\n",
                             code);
                return 1;
            }
            glyph = drawn.rows;
            source[code] = "drawn";
        }
        for (const DrawnGlyph& drawn : misdrawnGlyphs) {
            if (drawn.code != code) continue;
            glyph = drawn.rows;
            source[code] = "drawn";
        }
        if (!glyph) {
            std::fprintf(stderr, "make_font: no glyph for code %d (%s)\n", code,
                         describe(code).c_str());
            return 1;
        }
        font[code] = *glyph;
    }
    // A blank must be a blank whatever the source font does with the spaces.
    for (int code : {32, 255}) {
        if (font[code] != Glyph{}) {
            std::fprintf(stderr, "make_font: code %d is not blank in the font\n", code);
            return 1;
        }
    }

    std::ofstream out(outputPath, std::ios::binary);
    out << "// SPDX-License-Identifier: GPL-3.0-or-later\n"
           "// The code-page-437 8x8 font. Generated by tools/make_font from the VGA 8x8\n"
           "// console fonts of Debian's console-setup-linux package (public domain):\n"
           "// Uni2-VGA8.psf.gz, looked up through its Unicode table, with the double-line\n"
           "// box pieces and the triangles 30/31 from FullGreek-VGA8.psf.gz; the shapes\n"
           "// neither file has right (marked \"drawn\") are drawn by hand in the tool.\n"
           "// Regenerate, do not edit: see FONT-SOURCE.md.\n"
           "#include \"pc/font.h\"\n"
           "\n"
           "// clang-format off\n"
           "const std::array<Glyph, 256> cp437Font{{\n";
    for (int code = 0; code < 256; ++code) {
        char line[128];
        const Glyph& g = font[code];
        std::snprintf(line, sizeof line,
                      "    {{0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}},",
                      g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
        out << line << "  // " << code;
        if (code != 0) out << " " << describe(code);
        if (std::string(source[code]) != "base") out << " (" << source[code] << ")";
        out << "\n";
    }
    out << "}};\n"
           "// clang-format on\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_font: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    return 0;
}
