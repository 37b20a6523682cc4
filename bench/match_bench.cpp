// SPDX-License-Identifier: GPL-3.0-or-later
// A whole match of five points played on the virtual host, from the menu to the
// result and back: how many seconds of play pass per second of real time.
#include <benchmark/benchmark.h>

#include <optional>
#include <sstream>
#include <string>

#include "game/screens.h"
#include "hosts/virtual/script_runner.h"
#include "hosts/virtual/virtual_host.h"
#include "services/game_start.h"
#include "services/posix_file_system.h"
#include "services/script.h"

namespace {

// Each round: both fire, both take their blades, fighter 1 steps right and
// throws along the row into fighter 2, a flight of some four seconds.
std::string fivePointMatch() {
    std::string script = "key S\n";
    for (int round = 0; round < 5; ++round) {
        script +=
            "key TAB\nkey ENTER\nwait 0.5\nkey 8\nkey 5\nkey D\nkey E\nkey F\nkey TAB\nwait 5\n";
        script += "key SPACE\n";
    }
    script += "text\nkey SPACE\n";
    return script;
}

struct Played {
    bool won = false;
    double virtualSeconds = 0;
};

Played play(const Script& script) {
    PosixFileSystem disk;
    VirtualHost host(VirtualHost::Options{.toneCap = 0, .keepFrames = false, .files = &disk});
    std::ostringstream out;
    std::optional<ScriptRunner> runner;
    GameSetup setup{.disk = &disk, .dataDirectory = VELKARDS_DATA_DIR};
    setup.ready = [&](Game& game) {
        runner.emplace(script, game, host, out);
        host.setDriver([&runner] { runner->onIdle(); });
        host.setTimeLimit(host.now() + hangMargin);
    };
    bool hung = false;
    setup.entry = [&hung](Game& game) {
        try {
            return runGame(game);
        } catch (const GameHung&) {
            hung = true;
            return runFailedStatus;
        }
    };
    if (!startGame(host, setup) || hung) return {};
    return {out.str().find("HA VINTO IL GIOCATORE UNO!") != std::string::npos,
            host.now() - host.startTime()};
}

void fivePointMatchOnTheVirtualHost(benchmark::State& state) {
    const ParsedScript parsed = parseScript(fivePointMatch());
    if (parsed.error) {
        state.SkipWithError("the match script does not parse");
        return;
    }
    double virtualSeconds = 0;
    for (auto _ : state) {
        const Played played = play(parsed.script);
        if (!played.won) {
            state.SkipWithError("the match did not end with player 1's win");
            return;
        }
        virtualSeconds += played.virtualSeconds;
    }
    state.counters["virtual_s"] = virtualSeconds / static_cast<double>(state.iterations());
    // Seconds of play per second of real time.
    state.counters["speedup"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(fivePointMatchOnTheVirtualHost)->Unit(benchmark::kMillisecond);

}  // namespace
