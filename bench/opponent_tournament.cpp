// SPDX-License-Identifier: GPL-3.0-or-later
// How strong the computer player is: whole matches on the virtual host, the
// levels against each other and against two simple players written here (one
// that presses random keys, one that walks to its blade, lines up and throws),
// over random arenas with 0-3 teleporters at every speed, each player on either
// side in turn. Prints every pairing's win rate with its 95 % interval, and how
// much the side played from changes it.
//
//   build/release/bench/opponent_tournament [--matches N] [--jobs N] [--seed N]
//                                           [--pairing A-B]...
//   build/release/bench/opponent_tournament --pairing A-B --watch SECONDS [--seed N]
//       shows one match, the arena every SECONDS of its time
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/screen_report.h"
#include "hosts/virtual/virtual_host.h"
#include "opponent/arena_paths.h"
#include "opponent/computer_players.h"
#include "opponent/skilled_play.h"
#include "services/game_start.h"
#include "services/posix_file_system.h"

namespace {

using namespace computer;

// ---------------------------------------------------------------- the baselines

// Presses one of its five keys at random, as often as the hands allow.
class RandomPlay final : public RoundPlay {
public:
    Intent decide(const RoundView& view) override {
        // Picks 0 to 3 index `steps` and pick 4 fires, so each of the five choices has the same
        // one in five chance. The draw comes from the view's own generator, which leaves this
        // class without state.
        const int pick = std::uniform_int_distribution<int>(0, 4)(view.random);
        if (pick == 4) return Intent::fire();
        return Intent::walk(steps[pick]);
    }
};

// Walks to its blade, walks to a cell in line with the other fighter, faces
// him and throws; then stands still until the blade is down. It never dodges
// and never steers.
class ScriptedPlay final : public RoundPlay {
public:
    // Decides afresh from the current view at each call and keeps no plan: a route is worked out
    // in full, but only its first step is returned. Every case that finds nothing to do ends in a
    // wait of 0.1 s, after which the scene is looked at again.
    Intent decide(const RoundView& view) override {
        const Scene& scene = view.seen.scene();
        const auto& enemy = scene.fighters[view.other() - 1];
        // Both fighters' cells are optional and are dereferenced below, so nothing else may come
        // before this test.
        if (!view.self.cell || !enemy) return Intent::waitUntil(view.now_s + 0.1);
        const Cell me = *view.self.cell;
        const auto& theirBlade = view.seen.blade(view.other());
        // The cost of entering a cell, 1 or `unreachable`. The goal is tested first because the
        // scene need not count the blade's own cell as empty, and the walk has to be able to end
        // there. The other fighter's blade is refused before the scene is asked.
        auto open = [&](Cell c, std::optional<Cell> goal) {
            if (goal && c == *goal) return 1;
            if (theirBlade.cell && *theirBlade.cell == c) return unreachable;
            return scene.empty(c) ? 1 : unreachable;
        };
        switch (view.self.blade) {
            case BladeMotion::lying: {
                const auto& blade = view.self.bladeCell;
                if (!blade) break;
                const Walks walks = walksFrom(me, [&](Cell c) { return open(c, blade); });
                // With no way to the blade the case breaks out to the short wait, since
                // `firstStep` is of use only for a cell that can be reached.
                if (walks.to(*blade) < unreachable)
                    return Intent::walk(walks.firstStep[indexOf(*blade)]);
                break;
            }
            case BladeMotion::inHand: {
                // A throw needs a line to the enemy, nothing between and a distance of at least 2.
                // If he already faces along the line he fires; otherwise a step along it turns
                // him, but only from 3 cells or more. At exactly 2 and facing elsewhere he goes on
                // to the search below and looks for a cell farther off.
                if (const auto line = lineFrom(me, *enemy);
                    line && clearBetween(scene, me, *enemy) && distance(me, *enemy) >= 2) {
                    if (view.self.facingKnown && view.self.facing == *line) return Intent::fire();
                    if (distance(me, *enemy) >= 3) return Intent::walk(*line);
                }
                // The nearest cell in line with him.
                const Walks walks = walksFrom(me, [&](Cell c) { return open(c, std::nullopt); });
                // Starting at `unreachable` makes the `>= best` test below drop cells with no
                // route as well as cells no nearer than the best so far. Of equally near cells the
                // first in row order wins, because a later one has to be strictly nearer.
                int best = unreachable;
                Step first{};
                for (int y = 1; y < arenaLines - 1; ++y) {
                    for (int x = 1; x < arenaColumns - 1; ++x) {
                        const Cell c{x, y};
                        // Cells nearer than 3 to the enemy are passed over, so that on arrival
                        // there is still room for the step that turns him towards the enemy. The
                        // line and clearance tests come last and run only for cells that would
                        // improve the result.
                        if (c == me || walks.to(c) >= best || distance(c, *enemy) < 3) continue;
                        if (!lineFrom(c, *enemy) || !clearBetween(scene, c, *enemy)) continue;
                        best = walks.to(c);
                        first = walks.firstStep[indexOf(c)];
                    }
                }
                if (best < unreachable) return Intent::walk(first);
                break;
            }
            // With the blade neither lying nor in hand he has nothing to do but stand until it can
            // be fetched.
            default:
                break;
        }
        return Intent::waitUntil(view.now_s + 0.1);
    }
};

// The pace of the simple players: a person's, neither fast nor slow.
constexpr LevelTuning baselineTuning{.reaction_s = 0.25,
                                     .pressGap_s = 0.12,
                                     .hold_s = 0.08,
                                     .hesitation_s = 0.03,
                                     .answer_s = 0.4,
                                     .noticeChance = 0,
                                     .slipChance = 0,
                                     .plannedTurns = 0,
                                     .keepsSteering = false,
                                     .caution = 0,
                                     .usesTeleporters = false};

// A player that can be entered in a pairing. The name is what `--pairing` matches and what the
// side records are keyed by, so it must be unique. `make` builds a new Opponent for each match, so
// nothing learnt or drawn in one match reaches the next; it is called from several worker threads
// at once.
struct Contestant {
    std::string name;
    std::function<std::unique_ptr<Opponent>(int player, std::uint32_t seed)> make;
};

// The level is captured by value, and its tuning is looked up when a match starts. The same tuning
// goes to the Opponent and to its SkilledPlay.
Contestant level(std::string name, OpponentLevel level) {
    return {std::move(name), [level](int player, std::uint32_t seed) {
                const LevelTuning& tuning = tuningOf(level);
                return std::make_unique<Opponent>(player, tuning,
                                                  std::make_unique<SkilledPlay>(tuning), seed);
            }};
}

// `Play` must be a RoundPlay that needs no constructor arguments. Baselines share
// `baselineTuning`, so they differ from one another only in what they decide, not in pace.
template <typename Play>
Contestant baseline(std::string name) {
    return {std::move(name), [](int player, std::uint32_t seed) {
                return std::make_unique<Opponent>(player, baselineTuning, std::make_unique<Play>(),
                                                  seed);
            }};
}

// Built once on first use and never changed, so pointers and references to its elements stay valid
// for the whole run, worker threads included. The order here is also the order of the last table.
const std::vector<Contestant>& contestants() {
    static const std::vector<Contestant> all{
        level("easy", OpponentLevel::easy), level("normal", OpponentLevel::normal),
        level("hard", OpponentLevel::hard), baseline<RandomPlay>("random"),
        baseline<ScriptedPlay>("scripted"),
    };
    return all;
}

// Exact match on the name, null if there is none. main checks each `--pairing` name with it first,
// which is why it can dereference the result later on.
const Contestant* contestant(std::string_view name) {
    for (const Contestant& c : contestants()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// ---------------------------------------------------------------- one match

struct MatchSetting {
    int speedLevel = 2;
    int teleporters = 0;
    double startTime = 12 * 3600;
};

// `winner` stays 0 for a stopped match too, so `timedOut` has to be looked at before a 0 is taken
// for a draw.
struct MatchResult {
    int winner = 0;  // 1, 2, or 0 for a draw or a match stopped at the time cap
    bool timedOut = false;
    double seconds = 0;  // virtual
};

// A match that lasts this long (virtual seconds) is stopped and counted as no win.
constexpr double matchCap_s = 1800;

// `watch`: the arena and its text lines are printed every `watch` virtual seconds.
MatchResult playMatch(const Contestant& one, const Contestant& two, const MatchSetting& setting,
                      const TileSet& tiles, std::uint32_t seed, double watch = 0) {
    // The file system, host and game belong to this call alone, which lets several matches run in
    // parallel threads. Only the contestants and the tiles are shared, and both are const here.
    PosixFileSystem disk;
    VirtualHost host(VirtualHost::Options{
        .startTime = setting.startTime, .toneCap = 0, .keepFrames = false, .files = &disk});
    // The two players beside the host, player 2's innermost, as the game's own
    // start-up puts the computer there.
    auto beside = [&tiles](const Contestant& who, int player, std::uint32_t seed) -> HostLayer {
        // The layer holds the contestant and the tiles by reference, so both must outlive
        // startGame.
        return [&who, &tiles, player, seed](Host& below) -> std::unique_ptr<Host> {
            return std::make_unique<OpponentHost>(below, who.make(player, seed), tiles,
                                                  [](std::string_view) {});
        };
    };
    // Doubling the seed keeps the two players' random streams apart, and apart from those of
    // neighbouring matches: seed 5 gives 10 and 11, seed 6 gives 12 and 13.
    GameSetup setup{.disk = &disk,
                    .dataDirectory = VELKARDS_DATA_DIR,
                    .besides = {beside(two, 2, seed * 2 + 1), beside(one, 1, seed * 2)}};

    MatchResult result;
    Game* game = nullptr;
    bool started = false;
    // The driver below dereferences `game`, so this has to have run before the host first calls
    // it.
    setup.ready = [&](Game& g) { game = &g; };
    // Steers the match from outside the game. The first call sets the rules and leaves the menu;
    // each later one reads the screen, then either records the end and closes the window or asks
    // to be called again after some virtual time.
    host.setDriver([&] {
        const double elapsed = host.now() - setting.startTime;
        if (!started) {
            // At the menu: the match's rules, as the parameters screen would set them.
            game->settings.arenaKind = 1;
            game->settings.speedLevel = static_cast<std::int16_t>(setting.speedLevel);
            game->settings.teleporterCount = static_cast<std::int16_t>(setting.teleporters);
            // Pressed only after the settings are written, as this key starts the match with them.
            host.keyDown(PcKey::s);
            host.keyUp(PcKey::s);
            started = true;
            return;
        }
        // The result is read from the screen's text rather than from the game's state. The bottom
        // row offering the return to the menu means that the match is over, and row 12 then names
        // the winner. If it names neither player, `winner` keeps its 0, a draw.
        const std::vector<std::string> rows = screenTextRows(game->pc.screen());
        if (rows[24].find("TORNARE AL MENU") != std::string::npos) {
            if (rows[12].find("GIOCATORE UNO") != std::string::npos) result.winner = 1;
            if (rows[12].find("GIOCATORE DUE") != std::string::npos) result.winner = 2;
            result.seconds = elapsed;
            host.closeWindow();
            return;
        }
        if (watch > 0) {
            std::printf("%.2f s\n%s\n", elapsed, rows[0].c_str());
            for (const std::string& row : arenaRows(*game))
                std::printf("%s\n", row.c_str());
            std::printf("%s\n\n", rows[24].c_str());
        }
        // Tested after the end screen, so a match found finished at this look still counts even if
        // it has just passed the cap. The time includes the moments spent at the menu.
        if (elapsed > matchCap_s) {
            result.timedOut = true;
            result.seconds = elapsed;
            host.closeWindow();
            return;
        }
        // Looks again one virtual second later, or after `watch` seconds when the match is shown.
        // The time limit moves along with every look, so it catches a game that stops coming back
        // here, not one that is merely long.
        host.resumeAt(host.now() + (watch > 0 ? watch : 1));
        host.setTimeLimit(host.now() + hangMargin);
    });
    // Covers the start-up, before the driver has had its first call.
    host.setTimeLimit(host.now() + hangMargin);
    // Wraps runGame so that a hang ends this match only, not the whole tournament. It is counted
    // as timed out, with its length left at 0.
    setup.entry = [&](Game& g) {
        try {
            return runGame(g);
        } catch (const GameHung& hung) {
            std::cerr << "a match hung: " << hung.what() << "\n";
            result.timedOut = true;
            return 1;
        }
    };
    (void)startGame(host, setup);
    return result;
}

// ---------------------------------------------------------------- the tally

struct Interval {
    double low = 0, high = 0;
};

// Wilson's 95 % interval for `wins` out of `n`.
Interval wilson(int wins, int n) {
    // With no matches nothing is known, so the interval is the whole range, and the divisions by
    // `n` are avoided. Otherwise 60 wins of 100 give a centre of 0.596 and a half width of 0.094,
    // so 0.502 to 0.691. The interval keeps a width even at no wins: 0 of 10 gives 0 to 0.278.
    if (n == 0) return {0, 1};
    constexpr double z = 1.96;
    const double p = static_cast<double>(wins) / n;
    const double centre = (p + z * z / (2.0 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n)) / (1 + z * z / n);
    return {centre - half, centre + half};
}

// Takes a fraction, not a percentage: 0.5 becomes "50.0". The sign is left to the caller's format.
std::string percent(double p) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 100 * p);
    return text;
}

// How often a contestant won from each side, over every pairing it played in.
struct SideRecord {
    // Index 0 is for matches played as player 1, index 1 for those as player 2.
    std::array<int, 2> matches{}, wins{};
};

// One pairing's counts, all from the first contestant's point of view. Losses have no field: they
// are what remains of `matches` after wins, draws and timeouts.
struct Tally {
    int matches = 0, wins = 0, draws = 0, timeouts = 0;
    int asOne = 0, winsAsOne = 0, asTwo = 0, winsAsTwo = 0;
    double seconds = 0;
};

void report(const std::string& a, const std::string& b, const Tally& t) {
    const Interval all = wilson(t.wins, t.matches);
    // A side that was never played, as with a single match, gets a rate of 0 instead of a division
    // by zero. Timed-out matches stay in these denominators.
    const double one = t.asOne ? static_cast<double>(t.winsAsOne) / t.asOne : 0;
    const double two = t.asTwo ? static_cast<double>(t.winsAsTwo) / t.asTwo : 0;
    // The side gap's interval: the difference of two independent rates.
    const double spread = 1.96 * std::sqrt((t.asOne ? one * (1 - one) / t.asOne : 0) +
                                           (t.asTwo ? two * (1 - two) / t.asTwo : 0));
    // As an example of the side gap, 55 % of 200 games won as player 1 and 45 % of 200 as player 2
    // print +10.0 ± 9.8. The "no win" column adds draws and timeouts together.
    std::printf(
        "| %-8s | %-8s | %5d | %5s %% [%s, %s] | %5s %% | %5s %% | %+5.1f ± %4.1f | %3d | %5.0f s "
        "|\n",
        a.c_str(), b.c_str(), t.matches,
        percent(static_cast<double>(t.wins) / std::max(1, t.matches)).c_str(),
        percent(all.low).c_str(), percent(all.high).c_str(), percent(one).c_str(),
        percent(two).c_str(), 100 * (one - two), 100 * spread, t.draws + t.timeouts,
        t.seconds / std::max(1, t.matches));
    // Shows each row as soon as its pairing is done, even when the output goes to a file or a
    // pipe.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 400;
    int jobs = 8;
    std::uint32_t seed = 1;
    std::vector<std::pair<std::string, std::string>> pairings;
    double watch = 0;
    // An option that lacks its value fails the `i + 1 < argc` test and ends in the usage message,
    // like an unknown one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--matches" && i + 1 < argc) {
            matches = std::atoi(argv[++i]);
        } else if (arg == "--jobs" && i + 1 < argc) {
            // At least one worker, or no match would be played.
            jobs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--watch" && i + 1 < argc) {
            watch = std::atof(argv[++i]);
        } else if (arg == "--pairing" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const auto dash = pair.find('-');
            // The text is split at the first dash, so a contestant's name must not contain one.
            if (dash == std::string::npos || !contestant(pair.substr(0, dash)) ||
                !contestant(pair.substr(dash + 1))) {
                std::cerr << "opponent_tournament: --pairing A-B, each one of easy normal hard "
                             "random scripted\n";
                return 2;
            }
            pairings.emplace_back(pair.substr(0, dash), pair.substr(dash + 1));
        } else {
            std::cerr << "usage: opponent_tournament [--matches N] [--jobs N] [--seed N] "
                         "[--pairing A-B]...\n";
            return 2;
        }
    }
    if (pairings.empty()) {
        // Each level against both baselines, the levels against one another, and each level
        // against itself. In the last kind the players are equal, so what the table shows there is
        // the effect of the side.
        pairings = {{"easy", "random"},   {"normal", "random"},   {"hard", "random"},
                    {"easy", "scripted"}, {"normal", "scripted"}, {"hard", "scripted"},
                    {"normal", "easy"},   {"hard", "normal"},     {"hard", "easy"},
                    {"easy", "easy"},     {"normal", "normal"},   {"hard", "hard"}};
    }
    PosixFileSystem data(FilePlaces{.data = {VELKARDS_DATA_DIR}});
    // Read once and then shared by every match, so a missing or bad tile set ends the run before
    // any match begins.
    Result<TileSet> tiles = readTileSet(data);
    if (!tiles) {
        std::cerr << "opponent_tournament: " << tiles.error() << "\n";
        return 1;
    }

    if (watch > 0 && !pairings.empty()) {
        // One match of the first pairing, shown as it goes.
        const MatchSetting setting{
            .speedLevel = 2, .teleporters = 1, .startTime = 12 * 3600 + static_cast<double>(seed)};
        // The seed is used twice: it shifts the start time, seed 1 giving 43201 s, and it seeds
        // the two players. Without `--pairing` the match shown is easy against random.
        const MatchResult r =
            playMatch(*contestant(pairings[0].first), *contestant(pairings[0].second), setting,
                      *tiles, seed, watch);
        std::printf("winner %d after %.0f s\n", r.winner, r.seconds);
        return 0;
    }
    std::printf(
        "%d matches a pairing, random arenas, 0-3 teleporters, speeds 1-3, sides "
        "alternating, seed %u\n\n",
        matches, seed);
    std::printf(
        "| first    | second   | games | first wins [95 %% interval] | as 1    | as 2    | side "
        "gap      | no win | length |\n");
    std::printf(
        "|----------|----------|-------|----------------------------|---------|---------|----------"
        "-----|--------|--------|\n");
    // Lives across all the pairings, unlike the tally. The mutex below is a new one for each
    // pairing, which is enough because all workers are joined before the next pairing starts.
    std::map<std::string, SideRecord> sides;
    for (const auto& [a, b] : pairings) {
        const Contestant& first = *contestant(a);
        const Contestant& second = *contestant(b);
        // Seeded from the run's seed and both names, so a pairing gets the same plan whichever
        // others are run beside it, provided std::hash gives the same values.
        std::mt19937 settings(seed * 7919u +
                              static_cast<std::uint32_t>(std::hash<std::string>{}(a + b)));
        // Drawn in full before any worker starts, so the order in which threads finish cannot
        // change which settings a match gets.
        std::vector<MatchSetting> plan(static_cast<std::size_t>(matches));
        for (MatchSetting& m : plan) {
            m.speedLevel = std::uniform_int_distribution<int>(1, 3)(settings);
            m.teleporters = std::uniform_int_distribution<int>(0, 3)(settings);
            m.startTime = std::uniform_real_distribution<double>(8 * 3600, 20 * 3600)(settings);
        }
        Tally tally;
        std::mutex lock;
        // Hands out the match numbers: each increment gives one worker a number that no other will
        // get, and a worker stops at the first number past the end.
        std::atomic<int> next{0};
        auto work = [&] {
            for (int i = next++; i < matches; i = next++) {
                // Each arena is played twice, the sides swapped, so that the side
                // is all that differs between the two.
                const bool firstIsOne = i % 2 == 0;
                // Matches 6 and 7 both give pair 3, and with it the same setting and seed, the
                // first contestant being player 1 in match 6 and player 2 in match 7. With an odd
                // number of matches the last pair is played only once.
                const auto pair = static_cast<std::uint32_t>(i / 2);
                const Contestant& one = firstIsOne ? first : second;
                const Contestant& two = firstIsOne ? second : first;
                const MatchResult r =
                    playMatch(one, two, plan[pair], *tiles, seed * 100003u + pair);
                const int firstSide = firstIsOne ? 1 : 2;
                // Taken only once the match is over, so the matches run in parallel and just the
                // counting is done in turn. It guards both `tally` and `sides`.
                const std::lock_guard<std::mutex> guard(lock);
                // Stopped matches are left out of the side records, although the pairing's tally
                // counts them. A draw counts as a match for both players and a win for neither.
                if (!r.timedOut) {
                    for (const int side : {1, 2}) {
                        SideRecord& record = sides[(side == 1 ? one : two).name];
                        ++record.matches[side - 1];
                        if (r.winner == side) ++record.wins[side - 1];
                    }
                }
                ++tally.matches;
                tally.seconds += r.seconds;
                (firstIsOne ? tally.asOne : tally.asTwo) += 1;
                // The timeout has to be tested first, since such a match also has winner 0 and
                // would pass for a draw. A win by the second contestant matches no branch and
                // shows only in `matches`.
                if (r.timedOut) {
                    ++tally.timeouts;
                } else if (r.winner == 0) {
                    ++tally.draws;
                } else if (r.winner == firstSide) {
                    ++tally.wins;
                    (firstIsOne ? tally.winsAsOne : tally.winsAsTwo) += 1;
                }
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(jobs));
        for (int j = 0; j < jobs; ++j)
            workers.emplace_back(work);
        // The workers use this iteration's locals by reference, and the report reads the tally
        // without the lock, so all of them must have finished here.
        for (std::thread& w : workers)
            w.join();
        report(a, b, tally);
    }

    // Each level from each side, over all its pairings: the gap and its interval.
    std::printf(
        "\n| player   | games as 1 | wins as 1 | games as 2 | wins as 2 | side gap      |\n");
    std::printf("|----------|------------|-----------|------------|-----------|---------------|\n");
    for (const Contestant& c : contestants()) {
        // `find` rather than `[]`, which would add an empty record for a contestant that took no
        // part; those are skipped.
        const auto found = sides.find(c.name);
        if (found == sides.end()) continue;
        const SideRecord& r = found->second;
        // Dividing by at least 1 turns a side with no matches into a rate of 0.
        const double one = static_cast<double>(r.wins[0]) / std::max(1, r.matches[0]);
        const double two = static_cast<double>(r.wins[1]) / std::max(1, r.matches[1]);
        const double spread = 1.96 * std::sqrt(one * (1 - one) / std::max(1, r.matches[0]) +
                                               two * (1 - two) / std::max(1, r.matches[1]));
        std::printf("| %-8s | %10d | %7s %% | %10d | %7s %% | %+5.1f ± %4.1f |\n", c.name.c_str(),
                    r.matches[0], percent(one).c_str(), r.matches[1], percent(two).c_str(),
                    100 * (one - two), 100 * spread);
    }
    return 0;
}
