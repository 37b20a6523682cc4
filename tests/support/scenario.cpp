// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scenario.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "game/screens.h"
#include "hosts/virtual/screen_report.h"
#include "pc/clock.h"
#include "services/key_names.h"
#include "support/file_contents.h"
#include "support/shipped_data.h"

// Runs the game on a thread of its own and lets the test drive it by turns. A command queues keys,
// sets a resume time or closes the window on the virtual host, then calls resume(), which gives
// the game the turn and blocks until onIdle() or the end of the thread gives it back. While the
// test holds the turn the game stands still, so the screen, tones and files can be read without a
// lock. A failure on the game's thread is stored, and the test's thread reports it.
void PrintTo(const ToneTicks& tone, std::ostream* os) {
    *os << "{" << tone.frequency << " Hz, " << tone.ticks << " ticks}";
}

void useDistinctTiles(Game& game) {
    // Tile c is colour (c % 3) + 1 all over, with c's bits flipped in its top row.
    for (int c = 1; c <= tileCount; ++c) {
        const int colour = c % 3 + 1;
        // Two bits a pixel, with the first four pixels in the low byte and the last four in the
        // high byte, leftmost pixel highest in each. Tile 1 has colour 2, so row is 0xAAAA.
        int row = 0;
        for (int p = 0; p < 8; ++p)
            row |= colour << (2 * (p < 4 ? 3 - p : 11 - p));
        TileImage& tile = game.tileTable[c];
        tile = {};
        tile[0] = 16;  // width in bits
        tile[1] = 8;
        for (int r = 0; r < 8; ++r)
            tile[2 + r] = static_cast<std::int16_t>(row);
        // Tiles three apart share a colour, and the flipped bits tell them apart: tiles 3 and 6
        // are both 0x5555 below, but their top rows are 0x5556 and 0x5553.
        tile[2] = static_cast<std::int16_t>(row ^ c);
    }
}

namespace {

std::filesystem::path makeTemporaryDirectory() {
    // mkdtemp writes the chosen name over the X's, so it needs a string of our own that it can
    // change.
    std::string path = (std::filesystem::temp_directory_path() / "velkards-XXXXXX").string();
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot create a temporary directory");
    return std::filesystem::canonical(path);
}

}  // namespace

Scenario::Scenario() : Scenario(Options{}) {}

Scenario::Scenario(Options options) {
    start(std::move(options));
}

Scenario::Scenario(std::function<void(Game&)> entry) {
    Options options;
    // A procedure has no exit status of its own; one that returns counts as status 0.
    options.entry = [entry = std::move(entry)](Game& game) {
        entry(game);
        return 0;
    };
    start(std::move(options));
}

void Scenario::start(Options options) {
    onDisk_ = options.onDisk;
    FileSystem* files = nullptr;
    if (onDisk_) {
        ownDir_ = options.directory.empty();
        dir_ = ownDir_ ? makeTemporaryDirectory() : options.directory;
        for (const auto& [name, contents] : options.files)
            std::ofstream(dir_ / name, std::ios::binary) << contents;
        const std::filesystem::path data =
            options.dataFiles ? std::filesystem::path(VELKARDS_DATA_DIR) : options.dataDirectory;
        // The host gets only a plain pointer to this file system, so disk_ is declared before
        // host_ and outlives it. noArenaDirectory wins over arenaDirectory, as dataFiles does over
        // dataDirectory.
        disk_ = std::make_unique<PosixFileSystem>(
            FilePlaces{.current = dir_,
                       .arenas = options.noArenaDirectory         ? std::filesystem::path()
                                 : options.arenaDirectory.empty() ? std::filesystem::path(".")
                                                                  : options.arenaDirectory,
                       .data = {".", data}});
        files = disk_.get();
    }

    host_ = std::make_unique<VirtualHost>(VirtualHost::Options{
        .startTime = options.startTime,
        .failDisplay = options.failDisplay,
        .toneCap = options.toneCap,
        .files = files,
    });
    // The disk in memory is reached through the host, so it can be filled only now, and must be
    // before the game starts.
    if (!onDisk_) {
        MemoryFileSystem& memory = host_->memoryFiles();
        for (const auto& [name, contents] : options.files)
            memory.put(memory.arenaFile(name), contents);
        if (options.dataFiles) putShippedDataFiles(memory);
    }
    host_->setDriver([this] { onIdle(); });
    host_->setTimeLimit(host_->now() + hangMargin);
    game_ = std::make_unique<Game>(*host_);
    if (!options.randomDraws.empty()) game_->pc.scriptRandom(std::move(options.randomDraws));

    std::function<int(Game&)> entry = options.entry ? std::move(options.entry) : runGame;
    // Set before the thread exists, so the wait below cannot take the game for idle before it has
    // run.
    gameTurn_ = true;
    // An exception that left this function would end the whole test process, so failures are kept
    // as text. The last block hands the turn back for good: with finished_ set, resume() no longer
    // waits for a game that cannot answer.
    thread_ = std::thread([this, entry] {
        int status = 0;
        std::optional<std::string> failure;
        try {
            status = entry(*game_);
        } catch (const QuitRequested&) {
            status = 0;  // the window closed
        } catch (const GameHung& hung) {
            failure = std::string("game hung: ") + hung.what();
        } catch (const std::exception& e) {
            failure = std::string("the game threw: ") + e.what();
        }
        std::lock_guard lock(mutex_);
        exitStatus_ = status;
        failure_ = failure;
        finished_ = true;
        gameTurn_ = false;
        turn_.notify_all();
    });
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [this] { return !gameTurn_; });
    if (failure_) ADD_FAILURE() << *failure_;
}

Scenario::~Scenario() {
    // A game still waiting in onIdle() would never let join() return, so it gets a closed window
    // and one more turn first.
    if (!finished_) {
        host_->closeWindow();
        resume();
    }
    thread_.join();
    if (ownDir_) {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do. A directory the test named itself is left alone.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// The thread stays blocked here, inside the host's input wait, for as long as the test holds the
// turn.
void Scenario::onIdle() {
    std::unique_lock lock(mutex_);
    gameTurn_ = false;
    turn_.notify_all();
    turn_.wait(lock, [this] { return gameTurn_; });
}

void Scenario::resume() {
    if (finished_) return;
    // Each command gets a fresh limit, counted from the later of now and the resume time. After
    // wait(60) at 43200 it is 43260 plus hangMargin, so a long wait is not taken for a hang.
    host_->setTimeLimit(std::max(host_->now(), host_->resumeTime()) + hangMargin);
    std::unique_lock lock(mutex_);
    gameTurn_ = true;
    turn_.notify_all();
    turn_.wait(lock, [this] { return !gameTurn_; });
    if (failure_) ADD_FAILURE() << *failure_;
}

void Scenario::press(std::string_view name, bool down) {
    const auto chord = keyByName(name);
    if (!chord) {
        ADD_FAILURE() << "no key is named '" << name << "'";
        return;
    }
    if (down) {
        // Shift goes down before the key and comes up after it, so the key is shifted for the
        // whole stroke.
        if (chord->shift) host_->keyDown(PcKey::leftShift);
        host_->keyDown(chord->key);
    } else {
        host_->keyUp(chord->key);
        if (chord->shift) host_->keyUp(PcKey::leftShift);
    }
}

Scenario& Scenario::key(std::string_view name) {
    if (finished_) return *this;
    // Both the press and the release are queued before the game gets its turn; down() gives it the
    // turn with the key still held.
    press(name, true);
    press(name, false);
    resume();
    return *this;
}

Scenario& Scenario::keys(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        key(name);
    return *this;
}

Scenario& Scenario::type(std::string_view text) {
    for (char c : text) {
        if (!keyForCharacter(c)) {
            ADD_FAILURE() << "cannot type '" << c << "'";
            continue;
        }
        // The view points at the loop's own character, which is enough because key() returns
        // before the next one.
        key(c == ' ' ? std::string_view("SPACE") : std::string_view(&c, 1));
    }
    return *this;
}

Scenario& Scenario::down(std::string_view name) {
    if (finished_) return *this;
    press(name, true);
    resume();
    return *this;
}

Scenario& Scenario::up(std::string_view name) {
    if (finished_) return *this;
    press(name, false);
    resume();
    return *this;
}

Scenario& Scenario::wait(double seconds) {
    host_->resumeAt(host_->now() + seconds);
    resume();
    return *this;
}

Scenario& Scenario::ticks(int n) {
    // Counts from the current tick, not from the exact time: anywhere within tick 100, ticks(3)
    // resumes at the start of tick 103.
    host_->resumeAt(tickStart(tickAt(host_->now()) + n));
    resume();
    return *this;
}

Scenario& Scenario::quit() {
    host_->closeWindow();
    resume();
    return *this;
}

std::vector<std::string> Scenario::textRows() const {
    return screenTextRows(game_->pc.screen());
}

std::string Scenario::text() const {
    std::string all;
    for (const std::string& row : textRows())
        all += row + '\n';
    return all;
}

std::string Scenario::textRow(int row) const {
    // The qualified name is the number of rows; unqualified, it would mean the member function.
    // Row 1 is index 0, and a row out of range gives an empty string.
    if (row < 1 || row > ::textRows) return {};
    return textRows()[row - 1];
}

bool Scenario::shows(std::string_view text) const {
    // Rows are searched one by one, so text that runs over from one row to the next is not found.
    for (const std::string& row : textRows()) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

char Scenario::cell(int x, int y) const {
    return arenaCellLetter(*game_, x, y);
}

std::vector<std::string> Scenario::arena() const {
    return arenaRows(*game_);
}

int Scenario::pixel(int x, int y) const {
    return game_->pc.screen().pixel(x, y);
}

std::vector<ToneTicks> Scenario::toneTicksSince(std::size_t mark) const {
    std::vector<ToneTicks> out;
    const auto& all = host_->tones();
    for (std::size_t i = mark; i < all.size(); ++i) {
        // Lengths are whole 1/22 ticks; rounding there undoes the seconds' error.
        const double ticks = std::round(all[i].duration * ticksPerSecond * 22) / 22;
        out.push_back({all[i].frequency, ticks});
    }
    return out;
}

std::string Scenario::file(const std::string& name) const {
    if (!onDisk_)
        return host_->memoryFiles().contents(host_->memoryFiles().arenaFile(name)).value_or("");
    return readFile(dir_ / name);
}

bool Scenario::hasFile(const std::string& name) const {
    if (!onDisk_) return host_->memoryFiles().exists(host_->memoryFiles().arenaFile(name));
    return std::filesystem::exists(dir_ / name);
}

std::vector<std::string> Scenario::fileNames() const {
    if (!onDisk_) return host_->memoryFiles().names(*host_->memoryFiles().arenaDirectory());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so sort them for tests to compare.
    std::sort(names.begin(), names.end());
    return names;
}

void Scenario::makeDirectory(const std::string& name) {
    if (!onDisk_) {
        host_->memoryFiles().makeDirectory(host_->memoryFiles().arenaFile(name));
    } else {
        std::filesystem::create_directory(dir_ / name);
    }
}

const std::filesystem::path& Scenario::dir() const {
    if (!onDisk_) ADD_FAILURE() << "a scenario in memory has no directory on the disk";
    return dir_;
}
