// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated PC the game runs on: screen, keyboard, speaker, clock, the
// one-second event and the file services, behind one face. The game calls these
// operations and nothing else; the Machine talks to the world only through Host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/file_system.h"
#include "pc/files.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

// Thrown from any wait when the player closes the window: the program ends at once.
struct QuitRequested {};

class Machine {
public:
    explicit Machine(Host& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // screen
    bool setGraphicsMode();  // false when the display cannot show the mode
    void leaveGraphicsMode();
    bool inGraphicsMode() const { return graphics_; }
    void clearScreen() { screen_.clearScreen(); }
    void setCursor(int row, int col) { screen_.setCursor(row, col); }
    void setTextWindow(int top, int bottom) { screen_.setTextWindow(top, bottom); }
    void printText(std::string_view s);
    void printLine(std::string_view s);
    void printNumber(long long n) { screen_.printNumber(n); }
    void drawLine(int x1, int y1, int x2, int y2, int c) { screen_.drawLine(x1, y1, x2, y2, c); }
    void drawBox(int x1, int y1, int x2, int y2, int c) { screen_.drawBox(x1, y1, x2, y2, c); }
    void fillBox(int x1, int y1, int x2, int y2, int c) { screen_.fillBox(x1, y1, x2, y2, c); }
    void setPixel(int x, int y, int c) { screen_.setPixel(x, y, c); }
    void paintArea(int x, int y, int c, int border) { screen_.paintArea(x, y, c, border); }
    void putImage(int x, int y, std::span<const std::int16_t> image) {
        screen_.putImage(x, y, image);
    }
    int readScreenChar(int row, int col) const { return screen_.readScreenChar(row, col); }
    const Screen& screen() const { return screen_; }

    // keyboard
    std::string pollKey();  // "" when nothing waits; an extended key as "\0" + code
    int waitKey();          // one code; an extended key gives 0, then its code
    void setKeyboardLocks(std::uint8_t flags) { keyboard_.setLocks(flags); }
    std::uint8_t keyboardLocks() const { return keyboard_.locks(); }
    void setKeyRepeat(KeyRepeat mode) { keyboard_.setRepeat(mode); }

    // speaker
    void tone(int frequency, float ticks);
    void stopSound();

    // clock, random generator, one-second event
    float clockSeconds();
    float random();
    void seedRandom(float seed) { random_.seed(seed); }
    void armSecondTick(std::function<void()> handler) { secondTick_.arm(std::move(handler)); }
    void enableSecondTick();
    void disableSecondTick();
    bool secondTickEnabled() const { return secondTick_.enabled(); }

    // files: names of the arena directory, matched without regard to case;
    // the data files wherever findDataFile found them
    Result<void> openForReading(std::string_view name) { return files_.openForReading(name); }
    Result<void> openForReading(const FileLocation& file) { return files_.openForReading(file); }
    Result<void> openForWriting(std::string_view name) { return files_.openForWriting(name); }
    Result<std::int16_t> readNumber() { return files_.readNumber(); }
    Result<void> writeNumber(std::int16_t n) { return files_.writeNumber(n); }
    Result<void> closeFile() { return files_.closeFile(); }
    Result<void> listFiles(std::string_view pattern);
    Result<void> loadPicture(const FileLocation& file, std::span<std::int16_t> words) {
        return files_.loadPicture(file, words);
    }
    // Looks in the current directory, then in the game's data directory.
    DataFileSearch findDataFile(std::string_view name) { return files_.findDataFile(name); }
    Files& files() { return files_; }

    // A line for whoever runs the game (not the player's screen): see Host.
    void writeDiagnostic(std::string_view line) { host_.writeDiagnostic(line); }

    // Test seam: the next random() calls return these values first, in order.
    void scriptRandom(std::vector<float> draws);

    // The machine's seconds at its last reading of the clock: host seconds,
    // less the time it stood paused.
    double now() const { return now_; }
    // Whether the machine stands paused (as seen from a host call made while
    // it waits for the key that resumes it).
    bool paused() const { return paused_; }

    // Called with every key event as the machine takes it, with the clock reading
    // it is taken at (now()): what a recording of the session needs.
    using KeyEventObserver = std::function<void(const HostEvent& event, double now)>;
    void observeKeyEvents(KeyEventObserver observer) { keyEventObserver_ = std::move(observer); }
    // Called with the clock reading whenever it has moved on by a timer tick or
    // more: how far a session got, for a recording of it.
    using TickObserver = std::function<void(double now)>;
    void observeTicks(TickObserver observer) { tickObserver_ = std::move(observer); }

private:
    // Reads the host clock and lets the timer ticks and repeats since the last
    // reading happen.
    void advanceClock();
    // advanceClock, takes the host's pending events, then runs a pending
    // one-second handler.
    void catchUp();
    // Every event the host already holds goes into the keyboard now, as the PC's
    // keyboard interrupt would have taken it, so that the 15-key buffer and a
    // loop draining it see every key typed so far.
    void takePendingEvents();
    // One wait: hands control to the host until a key event, the next timer tick
    // (unless `ticksUnseen`), the next typematic repeat or `until`, whichever is
    // first. Presents the frame first if it changed.
    void idle(double until, bool forInput, bool ticksUnseen = false);
    void handle(const HostEvent& event);
    // A key let go, unless it is the one that ended a pause.
    void release(PcKey key);
    // The window was closed: ends the program at this wait or key read.
    void quitIfClosed() const;
    // Whether the passes of a polling loop may still change something: a tick or
    // a key came, or the screen changed, since the last poll that found nothing.
    bool stillSettling();
    // The host's clock in the machine's seconds; it stands still while paused.
    double hostNow() const { return (paused_ ? pausedAt_ : host_.now()) - pausedSeconds_; }
    // The Pause key: everything stands still until the next key is pressed,
    // which only resumes. The host shows the frame dimmed, with PAUSA over it.
    void startPause();
    // Waits out a pause begun by the event just handled, if any.
    void holdWhilePaused();
    void endPause(PcKey key);

    Host& host_;
    Screen screen_;
    Keyboard keyboard_;
    Random random_;
    std::vector<float> scriptedDraws_;
    std::size_t nextScriptedDraw_ = 0;
    SecondTick secondTick_;
    Files files_;

    double now_ = 0;
    std::int64_t tick_ = 0;  // the timer tick of now_
    double speakerFreeAt_ = 0;
    std::optional<std::uint8_t> pendingScan_;  // second half of an extended key for waitKey
    bool graphics_ = false;
    bool closed_ = false;               // the host reported the window closed between two waits
    bool stirred_ = false;              // a tick or a key event since the last empty poll
    std::uint64_t settledVersion_ = 0;  // the screen's version at the last empty poll
    std::string terminalLine_;          // text printed in text mode, not yet ended

    bool paused_ = false;
    double pausedAt_ = 0;                // host seconds when the pause began
    double pausedSeconds_ = 0;           // host seconds the machine stood paused, all told
    std::array<bool, 256> swallowUp_{};  // keys whose release is kept from the game
    // The last tone handed to the host, in host seconds: the only one that can
    // still be sounding, as a tone is queued only once the one before has ended.
    std::optional<Tone> lastTone_;
    KeyEventObserver keyEventObserver_;
    TickObserver tickObserver_;
};
