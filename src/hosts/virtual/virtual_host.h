// SPDX-License-Identifier: GPL-3.0-or-later
// A host without a window or a clock: virtual time that jumps straight to the
// next thing that can happen, key events from a queue, tones written down
// instead of sounded. A controller (a script, a test) steers it through a driver
// that runs whenever the game sits idle waiting for input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/virtual/faulty_file_system.h"
#include "hosts/virtual/memory_file_system.h"
#include "pc/host.h"
#include "services/host_input.h"
#include "services/input_map.h"

// The game stopped making progress: it kept waiting without time passing, or
// virtual time ran past the limit its controller allowed.
struct GameHung : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Virtual seconds a game may run after its controller's last command (or the
// moment it asked to be woken) before it must be idle again; controllers set
// their time limit this far ahead.
inline constexpr double hangMargin = 3600;

class VirtualHost : public Host {
public:
    struct Options {
        double startTime = 12 * 3600;  // time of day, seconds since midnight
        bool failDisplay = false;      // openDisplay() fails, as with no graphics adapter
        // Tones kept at most (0 keeps none); long soaks need not hold them all.
        std::size_t toneCap = std::numeric_limits<std::size_t>::max();
        bool keepFrames = true;  // present() copies the frame; otherwise it only counts
        std::uint64_t maxStalledWaits = 10'000'000;
        // Free running: instead of jumping to the next thing that can happen,
        // every wait returns after `passSeconds` of virtual time, as a DOS loop
        // spinning on the keyboard and the clock would. It never steps over the
        // wait's deadline or a queued event, which arrive at their own times.
        bool freeRunning = false;
        double passSeconds = 0.0003;
        // The game's files: the host's own disk in memory unless another file
        // system is named (the real disk, for velkards-script). Faults can be
        // put in either way.
        FileSystem* files = nullptr;
    };

    VirtualHost() : VirtualHost(Options{}) {}
    explicit VirtualHost(Options options);
    VirtualHost(const VirtualHost&) = delete;
    VirtualHost& operator=(const VirtualHost&) = delete;

    // Host
    double now() override { return now_; }
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override;
    void closeDisplay() override { displayOpen_ = false; }
    void present(const Frame& frame) override;
    void startTone(const Tone& tone) override;
    void stopSound() override;
    void writeTerminal(std::string_view line) override;
    void writeDiagnostic(std::string_view line) override;
    FileSystem& fileSystem() override { return faultyFiles_; }

    // Controller side.
    // Runs at an input wait when no queued event is due and the resume time has
    // come. It may queue events, set a later resume time, or close the window.
    void setDriver(std::function<void()> driver) { driver_ = std::move(driver); }
    // A host input pressed or released, played through the input map as the
    // real hosts do; a pad's direction repeats on its own.
    void input(const HostInput& input, bool down, double at);
    // Keys by where they sit (letters by their label).
    void keyDown(PcKey key, double at) { input(HostInput::keyboard(key), true, at); }
    void keyUp(PcKey key, double at) { input(HostInput::keyboard(key), false, at); }
    void keyDown(PcKey key) { keyDown(key, now_); }
    void keyUp(PcKey key) { keyUp(key, now_); }
    void setInputMap(const InputMap& map) { inputMap_ = map; }
    // An event of the emulated PC's own keyboard, past the input map: a key as
    // a recording holds it.
    void pcKeyEvent(const HostEvent& event, double at) { enqueue(event, at); }
    // The driver is not asked again before virtual time reaches t.
    void resumeAt(double t) { resumeAt_ = t; }
    double resumeTime() const { return resumeAt_; }
    // Closes the window: this and every later wait reports quit.
    void closeWindow() { quitRequested_ = true; }
    bool windowClosed() const { return quitRequested_; }
    // Virtual time may not pass t; a game that runs past it is reported hung.
    void setTimeLimit(double t) { timeLimit_ = t; }
    // Called with every terminal line as it is written.
    void setTerminalEcho(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }
    // Called with every diagnostic line as it is written.
    void setDiagnosticEcho(std::function<void(std::string_view)> echo) {
        diagnosticEcho_ = std::move(echo);
    }

    // The disk in memory (the game's own unless Options::files named another),
    // and the faults put into whichever the game uses.
    MemoryFileSystem& memoryFiles() { return memoryFiles_; }
    FileFaults& fileFaults() { return faultyFiles_.faults(); }

    // What happened.
    double startTime() const { return startTime_; }
    const std::vector<Tone>& tones() const { return tones_; }
    std::size_t toneCount() const { return toneCount_; }
    // Host times at which the speaker was silenced, a tone still sounding cut short.
    const std::vector<double>& soundStops() const { return soundStops_; }
    const std::vector<std::string>& terminal() const { return terminal_; }
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }
    bool displayOpen() const { return displayOpen_; }
    const Frame& lastFrame() const { return lastFrame_; }
    std::size_t presentCount() const { return presentCount_; }
    std::size_t pendingEvents() const { return queue_.size(); }
    std::uint64_t waitCount() const { return waitCount_; }

private:
    struct Timed {
        double at;
        HostEvent event;
    };

    void enqueue(HostEvent event, double at);
    bool eventDue(double t) const { return !queue_.empty() && queue_.front().at <= t; }
    void advanceTo(double t);
    HostEvent quitReport();

    Options options_;
    InputMap inputMap_;
    double startTime_;
    double now_;
    std::deque<Timed> queue_;  // in time order; equal times keep their order
    std::function<void()> driver_;
    double resumeAt_ = -std::numeric_limits<double>::infinity();
    double timeLimit_ = std::numeric_limits<double>::infinity();
    bool quitRequested_ = false;
    std::uint64_t stalledWaits_ = 0;
    std::uint64_t waitsSinceQuit_ = 0;
    std::uint64_t waitCount_ = 0;

    std::vector<Tone> tones_;
    std::size_t toneCount_ = 0;
    std::vector<double> soundStops_;
    std::vector<std::string> terminal_;
    std::function<void(std::string_view)> echo_;
    std::vector<std::string> diagnostics_;
    std::function<void(std::string_view)> diagnosticEcho_;
    bool displayOpen_ = false;
    Frame lastFrame_{};
    std::size_t presentCount_ = 0;

    MemoryFileSystem memoryFiles_;
    FaultyFileSystem faultyFiles_;
};
