// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/join_terminal.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <type_traits>
#include <vector>

#include "net/frame_rows.h"

namespace net {

namespace {

// A wait with nothing coming ends now and then anyway: time for nothing but a
// look at the link.
constexpr double longestWait_s = 1.0;

}  // namespace

// Keeps the smallest difference between arrival and sending, since delay on the way can only make
// it larger. With a delay of 0.06, a message sent at 10.00 and received at 12.05 sets the offset
// to 2.05, and its tone for 10.01 starts at 12.12.
Tone ToneClock::place(const ToneMessage& message, double now_s) {
    const double offset = now_s - message.sent_s;
    if (!offset_s_ || offset < *offset_s_) offset_s_ = offset;
    Tone tone = message.tone;
    // A smaller offset shifts later tones earlier, so without the maximum one could begin before
    // the previous tone has ended.
    tone.start = std::max(tone.start + *offset_s_ + delay_s_, lastEnd_s_);
    lastEnd_s_ = tone.start + tone.duration;
    return tone;
}

// Each pass drains the link, presents at most one frame however many row updates came, then waits
// for one local event. A window that cannot open gives status 1 before the link is read.
int runJoinTerminal(Host& terminal, JoinLink& link, const JoinOptions& options, std::ostream& out) {
    if (!terminal.openDisplay()) {
        out << "velkards: cannot open a window to show the host's game\n";
        return 1;
    }
    Frame frame{};
    bool changed = true;  // black until the host's screen comes
    ToneClock clock(options.toneDelay_s);
    struct Pressed {
        std::uint32_t number;
        double at_s;
    };
    std::deque<Pressed> unanswered;  // our key presses, oldest first
    std::vector<double> answered_s;  // when the keys the coming frame answers were pressed
    for (;;) {
        while (auto news = link.next()) {
            if (auto* rows = std::get_if<Rows>(&*news)) {
                applyRows(*rows, frame);
                changed = true;
                // Numbers wrap after four thousand million keys.
                while (!unanswered.empty() &&
                       rows->keysTaken - unanswered.front().number - 1 < 0x80000000u) {
                    // With keysTaken at 5, key 4 gives 0 in the test above and is answered; key 5
                    // wraps to 4294967295 and stays queued.
                    answered_s.push_back(unanswered.front().at_s);
                    unanswered.pop_front();
                }
            } else if (auto* tone = std::get_if<ToneMessage>(&*news)) {
                const Tone placed = clock.place(*tone, terminal.now());
                terminal.startTone(placed);
            } else if (std::holds_alternative<Silence>(*news)) {
                terminal.stopSound();
            } else {
                const auto& gone = std::get<ShareEnded>(*news);
                // Rows drained in this same pass are not presented yet, and the return below skips
                // the usual place for it.
                if (changed)
                    terminal.present(frame);  // the host's last screen, come with its goodbye
                terminal.stopSound();
                terminal.closeDisplay();
                out << "velkards: " << gone.message << "\n";
                return gone.quit ? 0 : 1;
            }
        }
        if (changed) {
            terminal.present(frame);
            changed = false;
            // Read after present, so the time includes showing the frame; all keys it answers
            // share this moment.
            const double shown_s = terminal.now();
            if (options.keyAnswered) {
                for (const double pressed_s : answered_s)
                    options.keyAnswered((shown_s - pressed_s) * 1000);
            }
            answered_s.clear();
        }
        const HostEvent event = terminal.waitForEvent(terminal.now() + longestWait_s, true);
        switch (event.type) {
            case HostEvent::Type::keyDown:
            case HostEvent::Type::keyUp: {
                // Taken before sendKey, so time spent sending counts too.
                const double pressed_s = terminal.now();
                const auto number = link.sendKey(event);
                if (number && event.type == HostEvent::Type::keyDown && options.keyAnswered)
                    unanswered.push_back({*number, pressed_s});
                break;
            }
            case HostEvent::Type::quit:
                terminal.stopSound();
                terminal.closeDisplay();
                return 0;
            case HostEvent::Type::none:
                break;
        }
    }
}

}  // namespace net
