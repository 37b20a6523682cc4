// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/game_start.h"

#include <exception>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/screens.h"
#include "services/arena_directory.h"
#include "services/data_directory.h"
#include "services/printable.h"
#include "services/replay_host.h"
#include "services/session_recorder.h"
#include "services/tone_log.h"

namespace {

// The layers over the program's host, kept for the run; `top` is what the
// game sees.
class LayeredHost {
public:
    explicit LayeredHost(Host& host) : top_(&host) {}

    void add(std::unique_ptr<Host> layer) {
        layers_.push_back(std::move(layer));
        top_ = layers_.back().get();
    }
    Host& top() const { return *top_; }

private:
    std::vector<std::unique_ptr<Host>> layers_;  // innermost first
    Host* top_;
};

// The data files in the current directory, then the data directory; the arena
// files in the current directory or their own, made ready first.
FilePlaces filePlaces(Host& host, const GameSetup& setup) {
    const std::filesystem::path& data = setup.dataDirectory;
    FilePlaces places{.data = {".", data}};
    if (setup.arenaDirectory) {
        for (const std::string& problem :
             prepareArenaDirectory(*setup.arenaDirectory, data / sampleArenaFolder))
            host.writeDiagnostic(problem);
        places.arenas = *setup.arenaDirectory;
    }
    return places;
}

// The session on the steady clock of the replay host: a replay plays the
// recording on it, a recording is made on it so that it replays exactly.
void addReplay(LayeredHost& layers, Host& host, const GameSetup& setup) {
    if (setup.replay) {
        layers.add(std::make_unique<ReplayHost>(
            host, *setup.replay,
            [&host](std::string_view notice) { host.writeDiagnostic(notice); }));
    } else if (!setup.record.empty()) {
        layers.add(std::make_unique<ReplayHost>(host));
    }
}

void addToneLog(LayeredHost& layers, Host& host, const GameSetup& setup) {
    if (setup.toneLog.empty()) return;
    Result<std::unique_ptr<ToneLogHost>> log = ToneLogHost::create(layers.top(), setup.toneLog);
    if (!log) {
        host.writeDiagnostic("cannot write the tone log " + setup.toneLog.string() + ": " +
                             log.error());
        return;
    }
    layers.add(std::move(*log));
}

std::unique_ptr<SessionRecorder> startRecording(Game& game, Host& host, const GameSetup& setup) {
    if (setup.record.empty()) return nullptr;
    Result<std::unique_ptr<SessionRecorder>> recorder =
        SessionRecorder::create(setup.record, game.pc.now(), setup.repeat == KeyRepeat::each);
    if (!recorder) {
        host.writeDiagnostic("cannot record to " + printable(setup.record.string()) + ": " +
                             recorder.error() + "; the game runs unrecorded");
        return nullptr;
    }
    (*recorder)->observe(game.pc);
    return std::move(*recorder);
}

}  // namespace

Result<int> startGame(Host& host, const GameSetup& setup) {
    LayeredHost layers(host);
    addReplay(layers, host, setup);
    if (!setup.replay) {
        for (const HostLayer& beside : setup.besides)
            layers.add(beside(layers.top()));
    }
    addToneLog(layers, host, setup);
    if (setup.disk != nullptr) setup.disk->setPlaces(filePlaces(host, setup));

    Game game(layers.top());
    game.pc.setKeyRepeat(setup.repeat);
    const std::unique_ptr<SessionRecorder> recorder = startRecording(game, host, setup);
    if (setup.ready) setup.ready(game);

    try {
        return setup.entry ? setup.entry(game) : runGame(game);
    } catch (const QuitRequested&) {
        // The window was closed: end at once.
        host.stopSound();
        host.closeDisplay();
        return 0;
    } catch (const std::exception& e) {
        host.stopSound();
        host.closeDisplay();
        return Failure{e.what()};
    }
}
