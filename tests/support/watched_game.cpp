// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/watched_game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/screens.h"
#include "pc/host_wrapper.h"
#include "support/shipped_data.h"

using namespace computer;

// Plays a planned game on the virtual host and records what each frame showed and when. The hosts
// are stacked: Eyes reads the frames on their way to the virtual host, and a computer player, if
// there is one, sits above it. Keys and actions are planned first, then run() starts the game, and
// onIdle() carries out the plan at the game's input waits, with times counted from the first of
// them. The tiles are read once and shared.
const TileSet& gameTiles() {
    static const TileSet tiles = [] {
        MemoryFileSystem disk;
        putShippedDataFiles(disk);
        Result<TileSet> read = readTileSet(disk);
        if (!read) ADD_FAILURE() << read.error();
        return read ? *read : TileSet{};
    }();
    return tiles;
}

// Reads every frame on its way to the host.
class WatchedGame::Eyes final : public HostWrapper {
public:
    Eyes(Host& inner, WatchedGame& owner)
        : HostWrapper(inner), owner_(owner), reader_(gameTiles()) {}
    void present(const Frame& frame) override {
        inner_.present(frame);
        // Frames shown before the menu's first wait have no place on the plan's clock and are
        // marked -1.
        const double at = owner_.menuAt_ < 0 ? -1 : inner_.now() - owner_.menuAt_;
        owner_.frames_.push_back({at, reader_.read(frame)});
    }

private:
    WatchedGame& owner_;
    ScreenReader reader_;
};

WatchedGame::WatchedGame(Options options)
    : options_(std::move(options)),
      host_(VirtualHost::Options{.startTime = options_.startTime}),
      eyes_(std::make_unique<Eyes>(host_, *this)) {
    putShippedDataFiles(host_.memoryFiles());
    Host* top = eyes_.get();
    if (options_.level != OpponentLevel::none) {
        // The computer player wraps the host below it, and the game must be built on the topmost
        // one.
        computer_ = std::make_unique<ComputerPlayers>(*top, options_.level, options_.side,
                                                      options_.seed, gameTiles());
        top = &computer_->host();
    }
    game_ = std::make_unique<Game>(*top);
    host_.setDriver([this] { onIdle(); });
}

WatchedGame::~WatchedGame() = default;

void WatchedGame::tap(double at_s, PcKey key) {
    down(at_s, key);
    up(at_s + 0.08, key);
}
void WatchedGame::down(double at_s, PcKey key) {
    keys_.push_back({at_s, key, true});
}
void WatchedGame::up(double at_s, PcKey key) {
    keys_.push_back({at_s, key, false});
}
void WatchedGame::at(double at_s, std::function<void(Game&)> action) {
    actions_.push_back({at_s, std::move(action)});
}

void WatchedGame::onIdle() {
    if (menuAt_ < 0) {
        // The menu waits for its first key: the plan starts now.
        menuAt_ = host_.now();
        if (options_.prepare) options_.prepare(*game_);
        // Keys are handed over and actions sorted at the first wait only, so the plan has to be
        // complete by then. The stable sort keeps actions of the same time in the order they were
        // planned.
        for (const Key& k : keys_) {
            if (k.down)
                host_.keyDown(k.key, hostTime(k.at_s));
            else
                host_.keyUp(k.key, hostTime(k.at_s));
        }
        std::ranges::stable_sort(actions_, {}, &Planned::at_s);
    }
    const double now = now_s();
    if (stopPhase_ && !frames_.empty() && readPhase(frames_.back().sight).phase == *stopPhase_) {
        host_.closeWindow();
        return;
    }
    if (now >= until_s_) {
        host_.closeWindow();
        return;
    }
    while (!actions_.empty() && actions_.front().at_s <= now) {
        // Copied and removed before it runs, so an action that changes the list does not pull
        // itself away.
        const auto action = actions_.front().action;
        actions_.erase(actions_.begin());
        action(*game_);
    }
    // Wake at whichever comes first. At 10 s, with the end at 60 and an action due at 12.3, that
    // is 12.3, or 10.5 when a stop phase is watched for.
    double next = until_s_;
    if (!actions_.empty()) next = std::min(next, actions_.front().at_s);
    // Looking at the screen now and then for the stop phase.
    if (stopPhase_) next = std::min(next, now + 0.5);
    host_.resumeAt(hostTime(next));
    host_.setTimeLimit(hostTime(next) + hangMargin);
}

void WatchedGame::run(double until_s) {
    until_s_ = until_s;
    // The plan's clock has not started yet, so this limit covers the start too; onIdle() then
    // moves it along. Closing the window ends the game through QuitRequested, the expected way
    // out.
    host_.setTimeLimit(host_.now() + hangMargin + until_s);
    try {
        runGame(*game_);
    } catch (const QuitRequested&) {
    }
}

const Sight& WatchedGame::sightAt(double at_s) const {
    // Gives the last frame shown at or before the time: with frames at -1, 0.2 and 0.4, asking for
    // 0.3 gives the one at 0.2. A time before them all gives the first frame, so at least one must
    // have been recorded.
    const SeenFrame* found = &frames_.front();
    for (const SeenFrame& f : frames_) {
        if (f.at_s > at_s) break;
        found = &f;
    }
    return found->sight;
}
