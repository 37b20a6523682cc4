// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/virtual/script_runner.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/screen_report.h"
#include "hosts/virtual/sound_report.h"
#include "opponent/computer_players.h"
#include "pc/clock.h"
#include "services/command_line.h"
#include "services/config_file.h"
#include "services/data_directory.h"
#include "services/game_start.h"
#include "services/posix_file_system.h"

// Plays a script of keys, waits and reports against the game on a virtual host, and holds the
// command line around it. The `at` events are queued in the host when the runner is made; the
// other commands run in order from onIdle, where one that presses a key or lets time pass ends the
// turn and a report goes straight on to the next. runScriptOn joins host, runner and game, then
// writes the sound files and settles the exit status. scriptMain turns arguments, config file and
// environment into the options for that run.
ScriptRunner::ScriptRunner(const Script& script, Game& game, VirtualHost& host, std::ostream& out)
    : script_(script), game_(game), host_(host), out_(out) {
    // Each `at` event goes into the host's queue for its own moment now.
    // They are the PC's own keys, as a recording holds them: the input map,
    // which made them from the keys of a host, is not applied again.
    for (const TimedHostEvent& timed : keyEventTimeline(script_))
        host_.pcKeyEvent(timed.event, timed.at);
}

int ScriptRunner::nextLine() const {
    // 0 stands for no line left. The test comes first because next_ equals the number of commands
    // once all have run, and is then no valid index.
    return allRun() ? 0 : script_.commands[next_].line;
}

// Holds the runner back until `seconds` after the start have passed (and every
// key event due by then has reached the game). True when the moment has come.
bool ScriptRunner::reached(double seconds) {
    const double at = host_.startTime() + seconds;
    if (host_.now() >= at) return true;
    host_.resumeAt(at);
    // The limit moves along with the wait, so that a long gap in the script is not taken for a
    // hung game.
    host_.setTimeLimit(at + hangMargin);
    return false;
}

void ScriptRunner::onIdle() {
    while (!allRun()) {
        const ScriptCommand& command = script_.commands[next_];
        // next_ has not moved yet, so the next call tries the same command again.
        if (!reached(command.notBefore)) return;
        // Moved on before the command runs: a failed shot sets next_ to the end, and counting up
        // afterwards would push it past that.
        ++next_;
        if (run(command)) {
            // Counted from the later of now and the moment the host resumes: after `wait 5` at
            // second 10 the limit is 15 plus the margin, after a key it is 10 plus the margin.
            host_.setTimeLimit(std::max(host_.now(), host_.resumeTime()) + hangMargin);
            return;
        }
    }
    // The commands are done, but `at` events may still be due; the window stays open until the
    // last of those moments.
    if (!reached(script_.lastMoment)) return;
    // Closed at an input wait, not at once, so an exit sound already started
    // plays out.
    host_.closeWindow();
}

void ScriptRunner::press(const KeyChord& chord, bool down) {
    if (down) {
        // Shift goes down before the key and comes up after it, so that the key is shifted at both
        // ends of the press.
        if (chord.shift) host_.keyDown(PcKey::leftShift);
        host_.keyDown(chord.key);
    } else {
        host_.keyUp(chord.key);
        if (chord.shift) host_.keyUp(PcKey::leftShift);
    }
}

bool ScriptRunner::run(const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
        case Kind::key:
            // Pressed and released at the same virtual moment. Returning true then gives the game
            // its turn before the next command.
            press(command.key, true);
            press(command.key, false);
            return true;
        case Kind::down:
            if (command.alone) {
                if (command.key.shift) host_.keyDown(PcKey::leftShift);
                // Sent as a key of the PC itself, like the `at` events, so the input map is not
                // applied to it; the Shift above is still an ordinary host key.
                host_.pcKeyEvent({HostEvent::Type::keyDown, command.key.key, true}, host_.now());
            } else {
                press(command.key, true);
            }
            return true;
        case Kind::up:
            press(command.key, false);
            return true;
        case Kind::wait:
            host_.resumeAt(host_.now() + command.seconds);
            return true;
        case Kind::ticks:
            // Counted from the start of the current tick, not from now: in the middle of tick 100,
            // `ticks 2` resumes as tick 102 starts, which is one and a half ticks later.
            host_.resumeAt(tickStart(tickAt(host_.now()) + command.ticks));
            return true;
        case Kind::text:
            for (const std::string& row : screenTextRows(game_.pc.screen()))
                out_ << row << '\n';
            out_ << "--\n" << std::flush;
            // A report lets no time pass, so the command after it runs at once and several reports
            // in a row show the same screen.
            return false;
        case Kind::arena:
            for (const std::string& row : arenaRows(game_))
                out_ << row << '\n';
            out_ << "--\n" << std::flush;
            return false;
        case Kind::shot: {
            if (const Result<void> written =
                    writePng(game_.pc.screen().frame(), command.file, command.scale);
                !written) {
                failure_ = "line " + std::to_string(command.line) + ": " + written.error();
                // Drops the rest of the script, so that no later command runs should the game wait
                // for input again before it ends. The message is kept for runScriptOn to print.
                next_ = script_.commands.size();
                host_.closeWindow();
                return true;
            }
            return false;
        }
        case Kind::quit:
            host_.closeWindow();
            return true;
    }
    return false;
}

namespace {

// The run, on a host that jumps from one thing that can happen to the next, or
// on one that runs free (steps through time in small passes, as a spinning loop).
int runScriptOn(const Script& script, bool freeRunning, const ScriptRunOptions& options,
                std::ostream& out, std::ostream& err) {
    // The arena files in the current directory, the data files there or in
    // the data directory, as for the game in a terminal.
    PosixFileSystem disk;
    // The host is given a pointer to the disk, which therefore is declared before it and outlives
    // it.
    VirtualHost host(VirtualHost::Options{
        .startTime = script.startTime, .freeRunning = freeRunning, .files = &disk});
    host.setTerminalEcho([&out](std::string_view line) { out << line << '\n' << std::flush; });
    host.setDiagnosticEcho([&err](std::string_view line) { err << "velkards: " << line << '\n'; });
    host.setInputMap(options.input.keys);

    // The runner outlives the game it drives: after the run only what it did
    // itself is asked of it.
    std::optional<ScriptRunner> runner;
    // Carries the message out of the entry below, where the exception ends.
    std::optional<std::string> hung;
    GameSetup setup{
        .disk = &disk, .dataDirectory = options.dataDirectory, .repeat = options.input.repeat};
    // The same script gives the same computer player, as it gives the same game.
    setup.besides =
        computer::computerPlayers(options.players.opponent, options.players.opponentSide,
                                  static_cast<std::uint32_t>(script.startTime * 1000));
    // The runner needs the Game, which startGame hands over here, so it is made in the optional
    // declared outside and not on the spot. The first time limit is set here as well, for a game
    // that never comes to wait for a key and so never calls onIdle.
    setup.ready = [&](Game& game) {
        runner.emplace(script, game, host, out);
        host.setDriver([&runner] { runner->onIdle(); });
        host.setTimeLimit(host.now() + hangMargin);
    };
    setup.entry = [&](Game& game) {
        try {
            // With no entry in the options the real game runs.
            return options.entry ? options.entry(game) : runGame(game);
        } catch (const GameHung& e) {
            // The hang becomes an ordinary status here, so startGame returns as it does after any
            // game, and the sound up to that moment can still be written.
            hung = e.what();
            return runFailedStatus;
        }
    };
    const Result<int> played = startGame(host, setup);
    // The game's own status, or runFailedStatus when startGame failed or the game hung.
    int status = played ? *played : runFailedStatus;
    if (hung) {
        err << "velkards-script: game hung: " << *hung << " (line " << runner->nextLine()
            << " not reached)\n";
    } else if (!played) {
        err << "velkards-script: " << played.error() << '\n';
    }
    const double end = host.now();

    if (runner->failure()) {
        err << "velkards-script: " << *runner->failure() << '\n';
        // Ending with commands left is only reported: the game's status stands. After a hang the
        // line has been named already, which is why a failed run is left out here.
        status = runFailedStatus;
    } else if (!runner->allRun() && status != runFailedStatus) {
        err << "velkards-script: the game ended before line " << runner->nextLine() << '\n';
    }

    // The sound files do not depend on the status: a hung game's tones are written too, up to
    // where it got.
    if (!options.tonesFile.empty()) {
        std::ofstream tones(options.tonesFile, std::ios::binary);
        tones << toneList(host.tones(), host.startTime());
        // Closed before the check, because buffered bytes may fail only as they are written out. A
        // file that could not be opened is caught by the same test.
        tones.close();
        if (!tones) {
            err << "velkards-script: cannot write " << options.tonesFile.string() << '\n';
            status = runFailedStatus;
        }
    }
    if (!options.wavFile.empty()) {
        // The moment the run ended is passed along as well as the start, as the list of tones
        // alone does not tell how long the game went on after the last one.
        if (const Result<void> written =
                writeWav(host.tones(), host.soundStops(), host.startTime(), end, options.wavFile);
            !written) {
            err << "velkards-script: " << written.error() << '\n';
            status = runFailedStatus;
        }
    }
    return status;
}

}  // namespace

int runScript(const Script& script, const ScriptRunOptions& options, std::ostream& out,
              std::ostream& err) {
    // Uses the host that jumps through time, whatever VELKARDS_NO_IDLE says: that variable is read
    // for scriptMain alone.
    return runScriptOn(script, false, options, out, err);
}

namespace {

// VELKARDS_NO_IDLE=1, as for the game's own window: poll instead of sleeping.
// Here it makes the virtual host run free, which must change nothing but the
// work done.
bool freeRunningWanted(std::ostream& err) {
    const char* text = std::getenv("VELKARDS_NO_IDLE");
    // Unset and empty mean the same, and neither brings a complaint.
    if (text == nullptr || *text == '\0') return false;
    const std::string_view value = text;
    // Exactly these two values are taken. Another, such as `yes`, is named on err and the run goes
    // on with the jumping host.
    if (value == "0" || value == "1") return value == "1";
    err << "velkards-script: VELKARDS_NO_IDLE=\"" << value
        << "\" must be 0 or 1; the default is used\n";
    return false;
}

// Goes to standard error when the command line is wrong. The help below repeats these lines, so an
// option has to be changed in both.
constexpr std::string_view usage =
    "usage: velkards-script SCRIPT [--tones FILE] [--wav FILE] [--config FILE]\n"
    "                       [--opponent LEVEL] [--opponent-side 1|2|both]\n"
    "       velkards-script --help\n";

// Goes to standard output for --help. It restates what the code fixes elsewhere, such as the arena
// letters, the `--` after a report and the exit statuses, and has to change along with them.
constexpr std::string_view help =
    R"(Runs the game on a virtual PC, driven by a script of keys and waits, in the
current directory. Virtual time jumps ahead instead of passing, so a whole
match takes milliseconds; the same script always gives the same game.

usage: velkards-script SCRIPT [--tones FILE] [--wav FILE] [--config FILE]
                       [--opponent LEVEL] [--opponent-side 1|2|both]

Options:
  --tones FILE  write every tone as START_TICKS FREQUENCY DURATION_TICKS, one a
                line (START in ticks since the program started, 3 decimals)
  --wav FILE    write the speaker's sound as a 48 kHz mono 16-bit WAV
  --config FILE the game's config file: its key map ([keys]) and key repeat
                ([input] repeat) apply to the script's keys, its [players]
                to the computer player
  --opponent LEVEL  the computer plays a side: easy, normal or hard (none: no
                one); it sees the screen and presses its side's keys as a
                person would, the script's keys playing the other side
  --opponent-side 1|2|both  the side it plays (default 2; both: it plays
                both sides, for a match to watch)
  --help        print this and exit

The script: one command a line; blank lines and lines starting with # are
ignored. Every command but `at` runs in order when the game waits for a key.
  time HH:MM:SS       time of day at the start (default 12:00:00); a fraction of
  time HH:MM:SS.ffffff  the second may follow (up to six digits); first line only
  key K               press and release key K
  down K              hold key K down (the PC's key repeat applies: after 0.5 s,
                      about 10.9 a second, the key pressed last)
  down K alone        hold the PC's key K down, repeating on its own whatever
                      else is pressed (as a game pad's direction, or every key
                      with repeat = each); also `at T down K alone`
  up K                release key K
  type TEXT           press and release each character of TEXT in turn (the rest
                      of the line after one blank, blanks included)
  wait S              let S seconds pass while the game runs (S may be 0.25)
  ticks N             let N timer ticks pass (18.2 a second)
  text                print the 25 text rows as the screen shows them, then --
  arena               print the 23 arena rows, one letter a cell, then --:
                      . empty  # wall  T teleporter  1 2 fighters  a b their
                      blades  ? anything else
  shot FILE.png       write the screen as a 320 x 200 PNG
  shot FILE.png N     the same, each pixel as N x N (1 to 8): 3 makes 960 x 600
  quit                close the window (the game ends as when a player does)
  at T key K          key K pressed and released, held down or released at T
  at T down K         seconds after the program started, whatever the game is
  at T up K           doing then (playing a tone, in the middle of a round's
                      pass), as a player's key would. Every `at` line is
                      scheduled when the script is read; events at the same
                      moment come in the order written. A command written after
                      an `at` line runs once that moment has passed. `at` lines
                      are the PC's own keys, as a recording of velkards
                      --record holds them: the key map of --config is not
                      applied to them.
  at T mark           nothing happens at T, but the game runs at least until
                      then. A recording writes one each second of the session
                      while no key comes, and one at its end, so that a session
                      killed or crashed, a key still held, replays to where it
                      got (to the second).
After the last line (and the last `at` moment) the runner closes the window.

Key names (any letter case): a single printable character, typed as on a US
keyboard (A-Z, 0-9, punctuation; a capital needs no Shift, the game's CapsLock
makes it; ! @ # and the like are pressed with Shift), or one of
  TAB ENTER ESC SPACE BACKSPACE UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL
  F1 ... F12  KP0 ... KP9 (the numeric keypad)  KPENTER
  PAUSE (stops the game until the next key)
  SEMICOLON EQUALS LBRACKET RBRACKET (the same as ; = [ ])
and the keys that type nothing themselves (a recording holds them):
  LSHIFT RSHIFT LCTRL RCTRL LALT RALT CAPSLOCK NUMLOCK SCROLLLOCK
  KPSTAR KPMINUS KPPLUS KPDOT KPSLASH

Environment:
  VELKARDS_DATA=DIR   where VLKDATI.DAT and vlkmenu.dat are (default: beside
                      the program); the current directory is looked in first
  VELKARDS_NO_IDLE=1  run the game's waits the free-running way (small steps of
                      time, as a spinning DOS loop); changes nothing but the work

Exit status: the game's own (0; 1 when it could not start: a data file missing
or damaged, no graphics display); 2 when the script or the command line is
wrong, before the game starts (a script error names its file and line); 3 when
the run failed (the game hung, a file could not be written).
)";

std::filesystem::path programDataDirectory(const char* argv0) {
    std::filesystem::path self = runningProgram();
    std::error_code ec;
    // Without a path from the system, the name the program was called by is taken, relative to the
    // current directory. The error code keeps a failure from throwing.
    if (self.empty()) self = std::filesystem::absolute(argv0, ec);
    return dataDirectoryOf(self);
}

}  // namespace

int scriptMain(int argc, char** argv, const std::function<int(Game&)>& entry) {
    std::filesystem::path scriptPath;
    ScriptRunOptions options;
    options.entry = entry;
    // The computer's options, applied over the config file's wherever they stand.
    std::vector<std::pair<const SettingOption*, std::string_view>> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help;
            return 0;
        }
        // An option needs a value after it: `--tones` as the last argument fails this test and
        // ends at the usage text. The value is taken as it stands, even when it begins with
        // dashes.
        if ((arg == "--tones" || arg == "--wav") && i + 1 < argc) {
            (arg == "--tones" ? options.tonesFile : options.wavFile) = argv[++i];
        } else if (arg == "--config" && i + 1 < argc) {
            // The game's own config file: its key map and key repeat apply.
            Settings settings;
            SettingsReport report;
            // Starts from fresh settings, so a second --config replaces the first instead of
            // adding to it. Complaints are printed and the run goes on.
            useConfigFile(settings, argv[++i], true, report);
            printComplaints(std::cerr, "velkards-script", report.complaints);
            // Of the whole config file just these two groups are carried over to the run.
            options.input = settings.player.input;
            options.players = settings.player.players;
        } else if ((arg == "--opponent" || arg == "--opponent-side") && i + 1 < argc) {
            // The setting has the option's name without the dashes, so `--opponent-side` looks up
            // opponent-side under players. Both names must stay in step with the settings table,
            // as the pointer is used below without a test.
            given.emplace_back(findSetting("players", arg.substr(2)), argv[++i]);
        } else if (scriptPath.empty() && !arg.starts_with("--")) {
            scriptPath = arg;
        } else {
            // Reached by an unknown option, by one that lacks its value, and by a second script
            // name.
            std::cerr << usage;
            return badScriptStatus;
        }
    }
    if (scriptPath.empty()) {
        std::cerr << usage;
        return badScriptStatus;
    }
    Settings players;
    // An option's set works on whole Settings, so the players from the config file are put into
    // one, changed there and taken out again. With easy in the file, `--opponent hard` gives hard
    // even when it stands before --config.
    players.player.players = options.players;
    for (const auto& [option, value] : given) {
        // A value that the setting refuses ends the run here, before the script is read.
        if (const Result<void> set = option->set(players, value); !set) {
            std::cerr << "velkards-script: " << optionName(*option) << ": \"" << value << "\" "
                      << set.error() << '\n';
            return badScriptStatus;
        }
    }
    options.players = players.player.players;

    const Result<Script> script = readScriptFile(scriptPath, "script");
    if (!script) {
        std::cerr << "velkards-script: " << script.error() << '\n';
        return badScriptStatus;
    }

    // An empty VELKARDS_DATA counts as unset, and the directory is then worked out from where the
    // program is.
    if (const char* data = std::getenv("VELKARDS_DATA"); data && *data) {
        options.dataDirectory = data;
    } else {
        options.dataDirectory = programDataDirectory(argv[0]);
    }
    return runScriptOn(*script, freeRunningWanted(std::cerr), options, std::cout, std::cerr);
}
