// SPDX-License-Identifier: GPL-3.0-or-later
// A computer player sitting beside the host: it sees every frame the game
// presents, a reaction time late, and presses the PC keys of its side, which
// reach the Machine with the host's own. The game cannot tell its keys from a
// person's. Any key of its side that a person presses during a match takes the
// side back for the rest of the match.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "opponent/hands.h"
#include "opponent/opponent.h"
#include "opponent/screen_reading.h"
#include "pc/host.h"

namespace computer {

class OpponentHost final : public Host {
public:
    // `tiles` are the pictures of the pieces; without them they are read
    // from the game's tile file, through the inner host's file system, when
    // the first frame is shown (the game has read it by then). `say` gets a
    // line for the person when the side is handed back; by default it goes to
    // the inner host's diagnostics (the standard error).
    OpponentHost(Host& inner, std::unique_ptr<Opponent> player, std::optional<TileSet> tiles = {},
                 std::function<void(std::string_view)> say = {});

    double now() override { return inner_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override { return inner_.openDisplay(); }
    void closeDisplay() override { inner_.closeDisplay(); }
    void present(const Frame& frame) override;
    void startTone(const Tone& tone) override { inner_.startTone(tone); }
    void stopSound() override { inner_.stopSound(); }
    void writeTerminal(std::string_view line) override { inner_.writeTerminal(line); }
    void writeDiagnostic(std::string_view line) override { inner_.writeDiagnostic(line); }
    FileSystem& fileSystem() override { return inner_.fileSystem(); }

    const Opponent& player() const { return *player_; }
    // Every press it made.
    const std::vector<KeyPress>& presses() const { return hands_.log(); }
    // A person plays its side for the rest of this match.
    bool handedBack() const { return handedBack_; }

private:
    struct Shown {
        double at_s;
        Sight sight;
        std::size_t pressesShown;
    };

    // Looks at what has been on the screen for a reaction time, and presses
    // a key if it decides to and its hands are free.
    void catchUp(double now_s);
    std::optional<HostEvent> ownEvent(double now_s);
    // The first moment after `now_s` when it has something to do.
    double nextWake(double now_s) const;
    void noticePerson(const HostEvent& event);

    Host& inner_;
    std::unique_ptr<Opponent> player_;
    std::optional<ScreenReader> reader_;
    bool blind_ = false;  // the tile file could not be read: it plays nothing
    std::function<void(std::string_view)> say_;
    std::deque<Shown> shown_;  // presented, not yet taken in
    Hands hands_;
    std::size_t pressesDelivered_ = 0;
    bool somethingNew_ = false;  // taken in since it last decided
    bool paused_ = false;
    bool handedBack_ = false;
    MatchPhase showing_ = MatchPhase::elsewhere;  // what the last frame presented shows
};

}  // namespace computer
