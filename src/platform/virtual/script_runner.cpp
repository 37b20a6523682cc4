/*
 * Plays a script against the real game on a virtual host and turns the outcome into an exit
 * status. scriptMain reads the arguments and the script, and runScriptOn builds the host, the game
 * and a ScriptRunner and calls the game's entry. From then on the game is in control: the host
 * calls onIdle as its driver, and each call runs commands from next_ onwards until one gives the
 * game something to react to. When the game has ended, by returning or by an exception, failures
 * are reported and the sound files written.
 */
#include "platform/virtual/script_runner.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "game.h"
#include "platform/clock.h"
#include "platform/config_file.h"
#include "platform/virtual/screen_report.h"
#include "platform/virtual/sound_report.h"

ScriptRunner::ScriptRunner(const Script& script, Game& game, VirtualHost& host, std::ostream& out)
    : script_(script), game_(game), host_(host), out_(out) {}

// Since onIdle moves next_ on before it runs a command, this is the line of the first command not
// yet started, or 0 when none is left.
int ScriptRunner::nextLine() const {
    return allRun() ? 0 : script_.commands[next_].line;
}

// Reports (`text`, `arena`, a successful `shot`) return false from run, so several in a row see
// the same screen. Input, waits and closing return true and hand control back to the game, which
// must act on them before the next command runs.
void ScriptRunner::onIdle() {
    while (!allRun()) {
        const ScriptCommand& command = script_.commands[next_++];
        if (run(command)) {
            // The margin counts from the later of the present and the resume time, so a long
            // scripted wait is not taken for a hang.
            host_.setTimeLimit(std::max(host_.now(), host_.resumeTime()) + hangMargin);
            return;
        }
    }
    // Closed at an input wait, not at once, so an exit sound already started
    // plays out.
    host_.closeWindow();
}

// Shift goes down before the key and comes up after it, so that the key is struck wholly while
// shift is held.
void ScriptRunner::press(const KeyChord& chord, bool down) {
    if (down) {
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
            press(command.key, true);
            press(command.key, false);
            return true;
        case Kind::down:
            press(command.key, true);
            return true;
        case Kind::up:
            press(command.key, false);
            return true;
        case Kind::wait:
            host_.resumeAt(host_.now() + command.seconds);
            return true;
        case Kind::ticks:
            // Counts tick boundaries, not elapsed time: anywhere within tick 50, `ticks 3` resumes
            // at the start of tick 53.
            host_.resumeAt(tickStart(tickAt(host_.now()) + command.ticks));
            return true;
        case Kind::text:
            for (const std::string& row : screenTextRows(game_.pc.screen()))
                out_ << row << '\n';
            out_ << "--\n" << std::flush;
            return false;
        case Kind::arena:
            for (const std::string& row : arenaRows(game_))
                out_ << row << '\n';
            out_ << "--\n" << std::flush;
            return false;
        case Kind::shot: {
            std::string error;
            if (!writePng(game_.pc.screen().frame(), command.file, error)) {
                failure_ = "line " + std::to_string(command.line) + ": " + error;
                // Skips the remaining commands, so nothing more of the script runs while the game
                // shuts down. The failure text is what later turns the run into a failed one.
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
    VirtualHost host(
        VirtualHost::Options{.startTime = script.startTime, .freeRunning = freeRunning});
    host.setTerminalEcho([&out](std::string_view line) { out << line << '\n' << std::flush; });
    host.setInputMap(options.settings.keys);
    Game game(host);
    game.dataDirectory = options.dataDirectory;
    game.pc.setKeyRepeat(options.settings.repeat);

    ScriptRunner runner(script, game, host, out);
    // Must be set before the entry runs, since the script reaches the game only through this
    // callback. The runner is held by reference and has to outlive the game's run.
    host.setDriver([&runner] { runner.onIdle(); });
    // Covers the start of the game up to its first idle moment; after that onIdle renews the
    // limit.
    host.setTimeLimit(host.now() + hangMargin);

    int status = 0;
    try {
        status = options.entry(game);
    } catch (const QuitRequested&) {
        status = 0;  // the window closed: the program ends as it always does
    } catch (const GameHung& hung) {
        err << "velkards-script: game hung: " << hung.what() << " (line " << runner.nextLine()
            << " not reached)\n";
        status = runFailedStatus;
    }
    const double end = host.now();

    // A failed command outranks the status from the game, because closing the window after it ends
    // the run with status 0.
    if (runner.failure()) {
        err << "velkards-script: " << *runner.failure() << '\n';
        status = runFailedStatus;
    } else if (!runner.allRun() && status != runFailedStatus) {
        // Ending early earns a message but keeps the game's own status. After a hang this is
        // skipped, as that message has already named the line.
        err << "velkards-script: the game ended before line " << runner.nextLine() << '\n';
    }

    // The sound files are written after a failed or hung run too, with what was played until then.
    if (!options.tonesFile.empty()) {
        std::ofstream tones(options.tonesFile, std::ios::binary);
        tones << toneList(host.tones(), host.startTime());
        // Closing flushes the buffer, so the test below also catches a write that fails only at
        // the end, as well as a file that could not be opened.
        tones.close();
        if (!tones) {
            err << "velkards-script: cannot write " << options.tonesFile.string() << '\n';
            status = runFailedStatus;
        }
    }
    if (!options.wavFile.empty()) {
        std::string error;
        if (!writeWav(host.tones(), host.soundStops(), host.startTime(), end, options.wavFile,
                      error)) {
            err << "velkards-script: " << error << '\n';
            status = runFailedStatus;
        }
    }
    return status;
}

}  // namespace

int runScript(const Script& script, const ScriptRunOptions& options, std::ostream& out,
              std::ostream& err) {
    return runScriptOn(script, false, options, out, err);
}

namespace {

// VELKARDS_NO_IDLE=1, as for the game's own window: poll instead of sleeping.
// Here it makes the virtual host run free, which must change nothing but the
// work done.
bool freeRunningWanted(std::ostream& err) {
    const char* text = std::getenv("VELKARDS_NO_IDLE");
    if (text == nullptr || *text == '\0') return false;
    const std::string_view value = text;
    if (value == "0" || value == "1") return value == "1";
    err << "velkards-script: VELKARDS_NO_IDLE=\"" << value
        << "\" must be 0 or 1; the default is used\n";
    return false;
}

constexpr std::string_view usage =
    "usage: velkards-script SCRIPT [--tones FILE] [--wav FILE] [--config FILE]\n";

std::filesystem::path programDirectory(const char* argv0) {
    std::error_code ec;
    // The link names the running program even when the shell found it through PATH and argv0 is a
    // bare name. Otherwise argv0 is resolved against the current directory.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
    return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

// Bad arguments, an unreadable script and a script with a fault all return badScriptStatus before
// any game is built.
int scriptMain(int argc, char** argv, const std::function<int(Game&)>& entry) {
    std::filesystem::path scriptPath;
    ScriptRunOptions options;
    options.entry = entry;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that comes last, without its value, fails the i + 1 test, and its leading "--"
        // keeps it from being taken as the script, so it ends at the usage text.
        if ((arg == "--tones" || arg == "--wav") && i + 1 < argc) {
            (arg == "--tones" ? options.tonesFile : options.wavFile) = argv[++i];
        } else if (arg == "--config" && i + 1 < argc) {
            // The game's own config file: its key map and key repeat apply.
            applyConfigFile(options.settings, argv[++i], true,
                            SettingsReport{std::cerr, "velkards-script"});
        } else if (scriptPath.empty() && !arg.starts_with("--")) {
            scriptPath = arg;
        } else {
            std::cerr << usage;
            return badScriptStatus;
        }
    }
    if (scriptPath.empty()) {
        std::cerr << usage;
        return badScriptStatus;
    }

    std::ifstream in(scriptPath, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // `in` is tested and not `text`: copying an empty file sets the fail bit on the output stream
    // only, so an empty script is accepted and has no commands.
    if (!in || in.bad()) {
        std::cerr << "velkards-script: cannot read " << scriptPath.string() << '\n';
        return badScriptStatus;
    }
    const ParsedScript parsed = parseScript(text.str());
    if (parsed.error) {
        std::cerr << scriptPath.string() << ':' << parsed.error->line << ": "
                  << parsed.error->message << '\n';
        return badScriptStatus;
    }

    if (const char* data = std::getenv("VELKARDS_DATA"); data && *data) {
        options.dataDirectory = data;
    } else {
        options.dataDirectory = programDirectory(argv[0]);
    }
    return runScriptOn(parsed.script, freeRunningWanted(std::cerr), options, std::cout, std::cerr);
}
