// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host's translation of the page's keys and pads, and its check of
// uploaded arena files, without a browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/web/arena_upload.h"
#include "hosts/web/dom_keys.h"
#include "hosts/web/page_messages.h"
#include "hosts/web/web_file_system.h"
#include "hosts/web/web_pads.h"
#include "pc/files.h"
#include "services/input_map.h"

namespace {

namespace fs = std::filesystem;

struct DomKeyCase {
    const char* code;
    const char* key;
    PcKey expected;
};

TEST(DomKeys, KeysByPlaceLettersByLayout) {
    const DomKeyCase cases[] = {
        {"KeyE", "e", PcKey::e},
        {"Tab", "Tab", PcKey::tab},
        {"NumpadEnter", "Enter", PcKey::keypadEnter},
        {"Enter", "Enter", PcKey::enter},
        {"Numpad8", "8", PcKey::keypad8},
        {"Numpad8", "ArrowUp", PcKey::keypad8},  // NumLock off on the host: still the keypad key
        {"ArrowUp", "ArrowUp", PcKey::up},
        {"Space", " ", PcKey::space},
        {"Backspace", "Backspace", PcKey::backspace},
        {"F12", "F12", PcKey::f12},
        {"Pause", "Pause", PcKey::pause},
        // AZERTY: the key at the PC's Q types A, the one at its semicolon types M.
        {"KeyQ", "a", PcKey::a},
        {"KeyA", "q", PcKey::q},
        {"Semicolon", "m", PcKey::m},
        // QWERTZ swaps Y and Z; Shift changes nothing.
        {"KeyY", "Z", PcKey::z},
        // A layout without Latin letters keeps the place.
        {"KeyD", "в", PcKey::d},
        // A digit-row key typing a symbol stays where it is.
        {"Digit2", "é", PcKey::digit2},
        {"Digit2", "a", PcKey::digit2},
        {"Unidentified", "a", PcKey::none},
        {"MediaPlayPause", "MediaPlayPause", PcKey::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domKeyInput(c.code, c.key), HostInput::keyboard(c.expected))
            << c.code << " / " << c.key;
    }
}

TEST(Pads, StandardLayoutWithStickAsCross) {
    std::vector<bool> buttons(17, false);
    buttons[0] = true;   // A
    buttons[9] = true;   // Start
    buttons[16] = true;  // Guide
    const PadButtons held = standardPadButtons(buttons, 0.9, -0.2);
    EXPECT_EQ(held, padBit(PadControl::a) | padBit(PadControl::start) | padBit(PadControl::guide) |
                        padBit(PadControl::right));
    EXPECT_EQ(standardPadButtons({}, -0.6, 0.7),
              padBit(PadControl::left) | padBit(PadControl::down));
    EXPECT_EQ(standardPadButtons({}, 0.49, -0.49), PadButtons{0});
}

TEST(Pads, TriggersStickClicksAndTheRightStickAreControlsOfTheirOwn) {
    std::vector<bool> buttons(17, false);
    buttons[6] = true;   // left trigger
    buttons[11] = true;  // right stick pressed in
    EXPECT_EQ(standardPadButtons(buttons, 0, 0, 0.8, -0.9),
              padBit(PadControl::leftTrigger) | padBit(PadControl::rightStickPress) |
                  padBit(PadControl::rightStickRight) | padBit(PadControl::rightStickUp));
    EXPECT_EQ(standardPadButtons({}, 0, 0, -0.6, 0.6),
              padBit(PadControl::rightStickLeft) | padBit(PadControl::rightStickDown))
        << "the right stick never walks";
    const InputMap map;
    EXPECT_EQ(map.map(HostInput::padInput(1, PadControl::rightStickUp)), PcKey::v);
}

TEST(Pads, ChangesReleaseBeforePressAndMapToPlayersKeys) {
    PadTracker tracker;
    const InputMap map;
    auto first = tracker.update(0, padBit(PadControl::left));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].down);
    EXPECT_EQ(map.map(first[0].input), PcKey::s);

    const auto swing = tracker.update(0, padBit(PadControl::right));
    ASSERT_EQ(swing.size(), 2u);
    EXPECT_FALSE(swing[0].down);
    EXPECT_EQ(map.map(swing[0].input), PcKey::s);
    EXPECT_TRUE(swing[1].down);
    EXPECT_EQ(map.map(swing[1].input), PcKey::f);

    EXPECT_TRUE(tracker.update(0, padBit(PadControl::right)).empty());
    const auto second = tracker.update(1, padBit(PadControl::a));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(map.map(second[0].input), PcKey::keypadEnter);
    // A pad that went away lets go of everything it held.
    const auto gone = tracker.update(0, 0);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_FALSE(gone[0].down);
    EXPECT_TRUE(tracker.update(5, padBit(PadControl::a)).empty());
}

class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velkards-upload-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& contents) {
        fs::path p = dir_ / "upload.bin";
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }

    static std::string arena(const std::vector<int>& codes) {
        std::string s;
        for (const int c : codes)
            s += std::to_string(c) + "\r\n";
        return s;
    }

    fs::path dir_;
};

TEST_F(Upload, DesktopArenaAcceptedUnderUpperCaseName) {
    std::vector<int> codes(798, 0);
    codes[10] = 1;
    codes[20] = 2;
    const UploadVerdict v = checkUploadedArena("my arena.vlk", write(arena(codes)));
    EXPECT_TRUE(v.accepted) << v.message;
    EXPECT_EQ(v.storedName, "MY ARENA.VLK");
    // Numbers beyond the 798th are never read, as on the desktop.
    codes.push_back(9);
    EXPECT_TRUE(checkUploadedArena("A.VLK", write(arena(codes) + "junk")).accepted);
}

TEST_F(Upload, NotArenasRefusedWithReason) {
    std::vector<int> foreign(798, 0);
    foreign[100] = 7;
    std::vector<int> crowded(798, 0);
    for (std::size_t i = 0; i < 4; ++i)
        crowded[i * 10] = 2;
    std::string junk(3000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 151 + 7) % 256);
    struct Case {
        const char* name;
        std::string contents;
        const char* reason;
    };
    const Case cases[] = {
        {"EMPTY.VLK", "", "empty"},
        {"JUNK.VLK", junk, "does not start with a number"},
        {"BIG.VLK", std::string(largestArenaFileBytes + 1, '0'), "too large"},
        {"FOREIGN.VLK", arena(foreign), "Cell 101 holds the code 7"},
        {"SHORT.VLK", arena(std::vector<int>(797, 0)), "after 797 of the 798"},
        {"HUGE.VLK", arena(std::vector<int>(5, 0)) + "99999\r\n", "after 5 of the 798"},
        {"CROWDED.VLK", arena(crowded), "4 teleporters"},
        {"NINECHARS.VLK", arena(std::vector<int>(798, 0)), "1 to 8"},
        {"A-B.VLK", arena(std::vector<int>(798, 0)), "1 to 8"},
        {"ARENA.TXT", arena(std::vector<int>(798, 0)), "1 to 8"},
        {".VLK", arena(std::vector<int>(798, 0)), "1 to 8"},
    };
    for (const Case& c : cases) {
        const UploadVerdict v = checkUploadedArena(c.name, write(c.contents));
        EXPECT_FALSE(v.accepted) << c.name;
        EXPECT_NE(v.message.find(c.reason), std::string::npos) << c.name << ": " << v.message;
    }
}

// The page keeps every save in the browser's storage before it counts as done.
TEST_F(Upload, SaveCountsOnlyOnceKeptAndAFailedKeepLeavesTheOldFile) {
    const fs::path target = dir_ / "KEPT.VLK";
    std::ofstream(target, std::ios::binary) << "old";
    const auto readAll = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string seen;
    std::string before = "old";
    bool keep = true;
    // The page's side: the storage takes the file, then the folder gets it.
    WebFileSystem web(dir_, dir_ / "data", [&](const std::string& path, std::string_view bytes) {
        seen = bytes;
        EXPECT_EQ(fs::absolute(path), fs::absolute(target));
        EXPECT_EQ(readAll(target), before);  // not replaced before it is kept
        if (keep) std::ofstream(path, std::ios::binary) << bytes;
        return keep;
    });
    Files files(web);
    ASSERT_TRUE(files.openForWriting("kept.vlk"));
    ASSERT_TRUE(files.writeNumber(12) && files.writeNumber(-3));
    EXPECT_TRUE(files.closeFile());
    EXPECT_EQ(seen, "12\r\n-3\r\n");
    EXPECT_EQ(readAll(target), "12\r\n-3\r\n");

    keep = false;
    before = readAll(target);
    ASSERT_TRUE(files.openForWriting("KEPT.VLK"));
    ASSERT_TRUE(files.writeNumber(5));
    EXPECT_FALSE(files.closeFile());
    EXPECT_EQ(readAll(target), "12\r\n-3\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// The page's folder as the game sees it: the arena files listed and read from
// it, the data files found there first and then among those built in, a save
// over a directory refused before anything reaches the storage.
TEST_F(Upload, TheFolderIsTheGamesCurrentDirectory) {
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "data" / "VLKDATI.DAT") << "1";
    std::ofstream(dir_ / "vlkmenu.dat") << "2";
    std::ofstream(dir_ / "CROCE.VLK") << "7\r\n";
    fs::create_directory(dir_ / "DIR.VLK");
    int stores = 0;
    WebFileSystem web(dir_, dir_ / "data", [&](const std::string&, std::string_view) {
        ++stores;
        return true;
    });
    Files files(web);
    const auto listing = files.listing("*.VLK");
    ASSERT_TRUE(listing);
    const std::string shown = dir_.string();
    EXPECT_EQ((*listing)[0], shown.size() > 40 ? "..." + shown.substr(shown.size() - 37) : shown);
    EXPECT_EQ((*listing)[1], "CROCE   .VLK      DIR     .VLK<DIR> ");
    ASSERT_TRUE(files.openForReading("croce.vlk"));
    const auto number = files.readNumber();
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, 7);

    const DataFileSearch tiles = files.findDataFile("VLKDATI.DAT");
    EXPECT_EQ(tiles.searched, (std::vector<std::string>{dir_.string(), (dir_ / "data").string()}));
    ASSERT_TRUE(tiles.found);
    EXPECT_EQ(fullName(*tiles.found), (dir_ / "data" / "VLKDATI.DAT").string());
    const DataFileSearch menu = files.findDataFile("VLKMENU.DAT");
    EXPECT_EQ(menu.searched, (std::vector<std::string>{dir_.string()}));
    ASSERT_TRUE(menu.found);
    EXPECT_EQ(menu.found->name, "vlkmenu.dat");

    EXPECT_FALSE(files.openForWriting("DIR.VLK"));
    EXPECT_FALSE(files.closeFile());
    EXPECT_EQ(stores, 0);
}

// The listing's free bytes are the room the browser gives the page's storage,
// as much of it as a DOS program's number held; with no estimate yet, the
// folder's own.
TEST_F(Upload, BytesFreeAreTheBrowsersEstimateOfTheStoragesRoom) {
    std::ofstream(dir_ / "CROCE.VLK") << "7\r\n";
    const auto store = [](const std::string&, std::string_view) { return true; };
    const std::uint64_t folders = std::min(
        WebFileSystem(dir_, dir_, store).freeBytes(dir_.string()), WebFileSystem::largestFreeBytes);
    struct Case {
        std::optional<std::uint64_t> estimate;
        std::uint64_t shown;
    };
    const Case cases[] = {
        {123456789, 123456789},
        {0, 0},
        {2147483647, 2147483647},
        {2147483648, 2147483647},
        {600ULL * 1000 * 1000 * 1000, 2147483647},
        {std::nullopt, folders},
    };
    for (const Case& c : cases) {
        WebFileSystem web(dir_, dir_, store, [&] { return c.estimate; });
        Files files(web);
        const auto listing = files.listing("*.VLK");
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->back(), " " + std::to_string(c.shown) + " Bytes free")
            << (c.estimate ? std::to_string(*c.estimate) : "no estimate");
    }
}

// What the page says of its settings: the box's lines in their order (the
// reader names a malformed line last), the address's after them, a value
// quoted once, a long value cut short.
TEST(PageMessages, InLineOrderEachValueOnceCutShort) {
    const std::string longValue(5000, '7');
    const std::string text = pageMessageText({
        {2,
         "settings box:2: [sound] volume: \"500\" is not a whole number from 0 to 100; using 25"},
        {0,
         addressComplaint("volume", longValue,
                          "\"" + longValue + "\" is not a whole number from 0 to 100; using 25")},
        {6, "settings box:6: [display] scale: \"99\" is not a whole number from 0 to 16; using 0"},
        {0, "The page has no setting \"colour\"."},
        {8, "settings box:8: [keys] ZZ: no such key or pad input; the line is ignored"},
        {3, "settings box:3: neither NAME = VALUE nor a [section]; the line is ignored"},
        {9, "settings box:9: [sound] filter: \"" + longValue + "\" must be 0 or 1; using 1"},
    });
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 7u) << text;
    const char* starts[] = {
        "settings box:2:", "settings box:3:",     "settings box:6:",        "settings box:8:",
        "settings box:9:", "The setting volume=", "The page has no setting"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(starts[i])) << i << ": " << lines[i];
        EXPECT_LE(lines[i].size(), 160u) << lines[i];
    }
    EXPECT_EQ(lines[5], "The setting volume=" + std::string(32, '7') +
                            "\xE2\x80\xA6 is not a whole number from 0 to 100; using 25.");
    EXPECT_EQ(lines[4], "settings box:9: [sound] filter: \"" + std::string(32, '7') +
                            "\xE2\x80\xA6\" must be 0 or 1; using 1");
}

// A value past the longest the settings take is named by its first 40
// characters in their complaint; the page still shows it once.
TEST(PageMessages, AValueTooLongForTheSettingsIsShownOnce) {
    const std::string longValue(5000, '7');
    const std::string line = addressComplaint(
        "volume", longValue,
        "\"" + longValue.substr(0, 40) + "...\" is longer than 4096 characters; using 25");
    EXPECT_EQ(line, "The setting volume=" + std::string(32, '7') +
                        "\xE2\x80\xA6 is longer than 4096 characters; using 25.");
}

TEST(PageMessages, ACutNeverSplitsACharacter) {
    EXPECT_EQ(
        shortenedValues("\"" + std::string(31, 'a') + "\xC3\xA0" + std::string(20, 'b') + "\"", 40),
        "\"" + std::string(31, 'a') + "\xE2\x80\xA6\"");
}

}  // namespace
