// SPDX-License-Identifier: GPL-3.0-or-later
// Game pads on the real SDL host, played with SDL's virtual joysticks: what
// the host hands the emulated PC when a pad is pressed, moved, plugged in and
// pulled out.
#include "hosts/sdl/sdl_pads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_pad_poller.h"
#include "hosts/virtual/screen_report.h"
#include "pc/machine.h"
#include "services/input_map.h"

namespace {

void useDummyDrivers() {
    // Named outright: the dummy driver is then taken as a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy window never has the keyboard focus, and without it SDL
    // keeps pad presses from the program.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
}

// A pad as SDL's game controller API sees it: every button and axis, the
// d-pad as buttons.
class VirtualPad {
public:
    explicit VirtualPad(const char* name = "Virtual pad", Uint16 product = 0) {
        // A pad of its own can be plugged in before the host looks for pads.
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = name;
        desc.vendor_id = 0x1234;
        desc.product_id = product;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void button(SDL_GameControllerButton b, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0), 0) << SDL_GetError();
    }
    void axis(SDL_GameControllerAxis a, Sint16 value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, a, value), 0) << SDL_GetError();
    }
    std::string guid() const {
        char text[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
        return text;
    }
    void unplug() {
        // After the host has shut SDL down there is nothing left to let go of.
        if (joystick_ == nullptr || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

struct Key {
    HostEvent::Type type;
    PcKey key;
    bool repeatsAlone = false;
    friend bool operator==(const Key&, const Key&) = default;
};

std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << (k.type == HostEvent::Type::keyDown ? "down " : "up ") << int(k.key)
               << (k.repeatsAlone ? " repeating" : "");
}

Key down(PcKey key, bool repeatsAlone = false) {
    return {HostEvent::Type::keyDown, key, repeatsAlone};
}
Key up(PcKey key) {
    return {HostEvent::Type::keyUp, key};
}

class SdlPadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        useDummyDrivers();
        host_ = std::make_unique<SdlHost>(DisplaySettings{.scale = 1});
        ASSERT_TRUE(host_->openDisplay());
    }
    void TearDown() override {
        pads_.clear();
        host_.reset();
    }

    VirtualPad& plugIn(const char* name = "Virtual pad", Uint16 product = 0) {
        pads_.push_back(std::make_unique<VirtualPad>(name, product));
        return *pads_.back();
    }

    // Every key event the host hands over until it has had nothing more for
    // `quiet_s`.
    std::vector<Key> keys(double quiet_s = 0.02) {
        std::vector<Key> out;
        for (;;) {
            const HostEvent e = host_->waitForEvent(host_->now() + quiet_s, true);
            if (e.type == HostEvent::Type::none) return out;
            out.push_back({e.type, e.key, e.repeatsAlone});
        }
    }

    void pushKey(Uint32 type, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    std::unique_ptr<SdlHost> host_;
    std::vector<std::unique_ptr<VirtualPad>> pads_;
};

using Keys = std::vector<Key>;

TEST_F(SdlPadsTest, FirstPadPlaysPlayerOnesKeys) {
    VirtualPad& pad = plugIn();
    EXPECT_EQ(keys(), Keys{}) << "plugging in presses nothing";
    struct ButtonCase {
        SDL_GameControllerButton button;
        Key pressed;
    };
    const ButtonCase cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, down(PcKey::e, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, down(PcKey::d, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, down(PcKey::s, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, down(PcKey::f, true)},
        {SDL_CONTROLLER_BUTTON_A, down(PcKey::tab)},
        {SDL_CONTROLLER_BUTTON_START, down(PcKey::space)},
        {SDL_CONTROLLER_BUTTON_BACK, down(PcKey::escape)},
        {SDL_CONTROLLER_BUTTON_GUIDE, down(PcKey::pause)},
        // The menus' commands.
        {SDL_CONTROLLER_BUTTON_B, down(PcKey::s)},
        {SDL_CONTROLLER_BUTTON_X, down(PcKey::x)},
        {SDL_CONTROLLER_BUTTON_Y, down(PcKey::p)},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, down(PcKey::i)},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, down(PcKey::e)},
    };
    for (const auto& [button, pressed] : cases) {
        pad.button(button, true);
        EXPECT_EQ(keys(), Keys{pressed}) << "button " << button;
        pad.button(button, false);
        // SDL holds a Guide button's release back for a quarter of a second.
        EXPECT_EQ(keys(button == SDL_CONTROLLER_BUTTON_GUIDE ? 0.5 : 0.02), Keys{up(pressed.key)})
            << "button " << button;
    }
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(keys(), Keys{}) << "controls mapped to nothing press nothing";
}

TEST_F(SdlPadsTest, SecondPadPlaysPlayerTwosKeys) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    keys();
    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    first.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Keys got = keys();
    std::sort(got.begin(), got.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    EXPECT_EQ(got,
              (Keys{down(PcKey::s, true), down(PcKey::keypad8, true), down(PcKey::keypadEnter)}));
    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(keys(), Keys{up(PcKey::keypad8)});
}

TEST_F(SdlPadsTest, UnpluggedPadLetsGoOfAllItHeldAndItsSlotIsTakenAgain) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    keys();
    first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    first.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keys().size(), 3u);

    first.unplug();
    Keys got = keys();
    std::sort(got.begin(), got.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    EXPECT_EQ(got, (Keys{up(PcKey::tab), up(PcKey::e), up(PcKey::f)}));

    // The next pad plugged in is pad 1 again; pad 2 stays pad 2.
    VirtualPad& third = plugIn();
    keys();
    third.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    second.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    got = keys();
    std::sort(got.begin(), got.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    EXPECT_EQ(got, (Keys{down(PcKey::d, true), down(PcKey::keypad5, true)}));
}

TEST_F(SdlPadsTest, ThirdPadWaitsUnused) {
    plugIn();
    plugIn();
    VirtualPad& third = plugIn();
    keys();
    third.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(keys(), Keys{});
}

TEST_F(SdlPadsTest, StickHasADeadZoneAndDoesNotChatterAtItsEdge) {
    VirtualPad& pad = plugIn();
    keys();
    const StickThresholds at = stickThresholds(PadSettings{}.deadZone);
    EXPECT_EQ(at, (StickThresholds{16383, 12287})) << "half way, and three quarters of that";
    const auto stickPressAt = static_cast<Sint16>(at.pressAt);
    const auto stickReleaseAt = static_cast<Sint16>(at.releaseAt);
    struct StickCase {
        SDL_GameControllerAxis axis;
        Sint16 value;
        Keys expected;
    };
    const StickCase cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 8000, {}},  // resting off centre
        {SDL_CONTROLLER_AXIS_LEFTX, stickPressAt, {}},
        {SDL_CONTROLLER_AXIS_LEFTX, Sint16(stickPressAt + 1), {down(PcKey::f, true)}},
        {SDL_CONTROLLER_AXIS_LEFTX, Sint16(stickPressAt - 1000), {}},  // wobbling at the edge
        {SDL_CONTROLLER_AXIS_LEFTX, Sint16(stickPressAt + 1000), {}},
        {SDL_CONTROLLER_AXIS_LEFTX, stickReleaseAt, {up(PcKey::f)}},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, {down(PcKey::s, true)}},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, {up(PcKey::s), down(PcKey::f, true)}},
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, {down(PcKey::d, true)}},  // diagonal
        {SDL_CONTROLLER_AXIS_LEFTX, 0, {up(PcKey::f)}},
        {SDL_CONTROLLER_AXIS_LEFTY, -20000, {up(PcKey::d), down(PcKey::e, true)}},
        // The right stick is a button of its own, the speed's G.
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, {down(PcKey::g)}},
        {SDL_CONTROLLER_AXIS_LEFTY, 0, {up(PcKey::e)}},
        {SDL_CONTROLLER_AXIS_RIGHTY, 0, {up(PcKey::g)}},
    };
    for (const auto& [axis, value, expected] : cases) {
        pad.axis(axis, value);
        EXPECT_EQ(keys(), expected) << "axis " << axis << " at " << value;
    }
}

TEST_F(SdlPadsTest, StickAndDpadHoldOneDirectionTogether) {
    VirtualPad& pad = plugIn();
    keys();
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::f, true)});
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(keys(), Keys{});
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(keys(), Keys{}) << "the stick still holds it";
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});
}

TEST_F(SdlPadsTest, KeyboardAndPadHoldingOneKeyLetGoOnlyWhenBothHave) {
    VirtualPad& pad = plugIn();
    keys();
    // The key first, the pad let go first.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{down(PcKey::f)});
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{}) << "already down";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(keys(), Keys{}) << "the keyboard still holds it";
    pushKey(SDL_KEYUP, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});

    // The pad first, the key let go first.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::f, true)});
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F);
    pushKey(SDL_KEYUP, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{}) << "the pad still holds it";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});

    // Unplugged while the keyboard holds the same key: the key stays down.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::f)});
    pad.unplug();
    EXPECT_EQ(keys(), Keys{});
    pushKey(SDL_KEYUP, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});
}

TEST_F(SdlPadsTest, MapSetOnTheHostDecidesThePadsKeys) {
    InputMap map;
    map.set(HostInput::padInput(0, PadControl::x), PcKey::p);
    map.set(HostInput::padInput(0, PadControl::up), PcKey::none);
    host_->setInputMap(map);
    VirtualPad& pad = plugIn();
    keys();
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::p)});
}

TEST_F(SdlPadsTest, TriggersTheRightStickAndTheSticksPressedInAreControlsToMap) {
    InputMap map;
    map.set(HostInput::padInput(0, PadControl::leftTrigger), PcKey::l);
    map.set(HostInput::padInput(0, PadControl::rightTrigger), PcKey::n);
    map.set(HostInput::padInput(0, PadControl::leftStickPress), PcKey::q);
    map.set(HostInput::padInput(0, PadControl::rightStickLeft), PcKey::enter);
    host_->setInputMap(map);
    VirtualPad& pad = plugIn();
    keys();
    const StickThresholds at = stickThresholds(PadSettings{}.deadZone);
    // A raw joystick's trigger goes from -32768 to 32767; SDL makes it 0 to
    // 32767, the scale of the thresholds.
    const auto trigger = [](int pulled) { return 2 * pulled - 32768; };
    struct AxisCase {
        SDL_GameControllerAxis axis;
        int value;
        Keys expected;
    };
    const AxisCase cases[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(at.pressAt - 200), {}},  // resting near the edge
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(at.pressAt + 200), {down(PcKey::l)}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(at.releaseAt + 200), {}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(at.releaseAt - 200), {up(PcKey::l)}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {down(PcKey::n)}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, {up(PcKey::n)}},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, {down(PcKey::enter)}},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {up(PcKey::enter), down(PcKey::a)}},
        {SDL_CONTROLLER_AXIS_RIGHTX, 0, {up(PcKey::a)}},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, {down(PcKey::v)}},
        {SDL_CONTROLLER_AXIS_RIGHTY, 0, {up(PcKey::v)}},
    };
    for (const auto& [axis, value, expected] : cases) {
        pad.axis(axis, static_cast<Sint16>(value));
        EXPECT_EQ(keys(), expected) << "axis " << axis << " at " << value;
    }
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::q)}) << "the right stick's keys repeat as keys do";
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
    EXPECT_EQ(keys(), Keys{up(PcKey::q)});
}

TEST_F(SdlPadsTest, TheDeadZoneIsASetting) {
    host_->setPads({.deadZone = 20});
    VirtualPad& pad = plugIn();
    keys();
    const StickThresholds at = stickThresholds(20);
    EXPECT_EQ(at, (StickThresholds{6553, 4914}));
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 7000);
    EXPECT_EQ(keys(), Keys{down(PcKey::f, true)}) << "a fifth of the way counts now";
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 5000);
    EXPECT_EQ(keys(), Keys{});
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 4900);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});
}

// The pads are read every millisecond while in use, less often the longer
// they lie still (a hundredth of the rest, at most every 50 ms), and only now
// and then while none is plugged in.
TEST(SdlPadPoller, ReadsThePadsLessOftenTheLongerTheyLieStill) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        bool plugged;
        std::chrono::nanoseconds still;
        milliseconds every;
    };
    const Case cases[] = {
        {true, milliseconds(0), milliseconds(1)},    {true, milliseconds(150), milliseconds(1)},
        {true, milliseconds(800), milliseconds(8)},  {true, seconds(2), milliseconds(20)},
        {true, seconds(5), milliseconds(50)},        {true, seconds(3600), milliseconds(50)},
        {false, milliseconds(0), milliseconds(500)}, {false, seconds(3600), milliseconds(500)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlPadPoller::interval(c.plugged, c.still), c.every)
            << (c.plugged ? "plugged, " : "none plugged, ") << c.still.count() << " ns still";
    }
}

TEST(PadNames, ANameInAnyCaseAPartOfItOrTheGuidNamesAPad) {
    struct Case {
        std::string_view wanted;
        bool names;
    };
    const Case cases[] = {
        {"Xbox Wireless Controller", true},
        {"xbox", true},
        {"WIRELESS", true},
        {"030000005e040000e002000000000000", true},
        {"030000005E040000E002000000000000", true},
        {"PS4", false},
        {"", false},
        {"030000005e04", false},
    };
    for (const auto& [wanted, names] : cases) {
        EXPECT_EQ(padNamed(wanted, "Xbox Wireless Controller", "030000005e040000e002000000000000"),
                  names)
            << wanted;
    }
}

TEST_F(SdlPadsTest, PadsNamedInTheSettingsPlayTheirPlayersWhateverThePlugOrder) {
    VirtualPad probe("Beta Pad", 2);
    const std::string betaGuid = probe.guid();
    probe.unplug();
    // Player 1's pad by its GUID, player 2's by a part of its name.
    host_->setPads({.names = {betaGuid, "alpha"}});
    VirtualPad& alpha = plugIn("Alpha Pad", 1);
    keys();
    alpha.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::keypadEnter)}) << "plugged in first, still pad 2";
    VirtualPad& stranger = plugIn("Gamma Pad", 3);
    keys();
    stranger.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keys(), Keys{}) << "pad 1 is kept for the pad named for it";
    VirtualPad& beta = plugIn("Beta Pad", 2);
    keys();
    beta.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::tab)}) << "the pad named for player 1";
}

// The key the emulated PC reads next, or "" after 10 s (a backstop only).
std::string nextKey(Machine& pc, SdlHost& host) {
    const double giveUpAt = host.now() + 10;
    while (host.now() < giveUpAt) {
        if (std::string key = pc.pollKey(); !key.empty()) return key;
    }
    return "";
}

// A pad plugged in before the game opens its window, its d-pad held down
// already: the emulated PC's keyboard gets the keys it stands for.
TEST(SdlPads, PadPluggedInBeforeTheWindowWithAButtonHeldReachesTheMachine) {
    useDummyDrivers();
    SdlHost host({.scale = 1});
    VirtualPad pad;
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Machine pc(host);
    ASSERT_TRUE(pc.setGraphicsMode());
    EXPECT_EQ(nextKey(pc, host), "f");
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);  // before it repeats
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(nextKey(pc, host), "\t");
    pc.leaveGraphicsMode();
}

// The real SDL host as the game sees it, watched from the game's own thread:
// at every wait for input the next move of the test is tried, and every frame
// the host presents after a mark is kept.
class WatchedHost final : public Host {
public:
    explicit WatchedHost(SdlHost& host) : host_(host) {}

    // A move: true once done (its moment has come and it acted).
    using Move = std::function<bool()>;
    std::vector<Move> moves;
    std::size_t nextMove = 0;

    struct Handed {
        HostEvent event;
        Frame shown;               // what the window showed when the game got it
        std::size_t presents = 0;  // frames presented before
    };
    std::vector<Handed> handed;  // every key event handed to the game
    // Frames presented since markFrames(), the first one being frame number
    // presentsAtMark.
    std::vector<Frame> framesSinceMark;
    std::size_t presentsAtMark = 0;
    bool timedOut = false;

    void markFrames() {
        presentsAtMark = presents_;
        framesSinceMark.clear();
        marking_ = true;
    }
    // The first change of the picture after `h` was handed, if it was kept.
    // (The game presents again whenever it has drawn, also the same again;
    // the window shows nothing new then.)
    const Frame* changeAfter(const Handed& h) const {
        if (h.presents < presentsAtMark) return nullptr;
        for (std::size_t at = h.presents - presentsAtMark; at < framesSinceMark.size(); ++at) {
            if (framesSinceMark[at] != h.shown) return &framesSinceMark[at];
        }
        return nullptr;
    }

    double now() override { return host_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override {
        if (forInput && nextMove < moves.size() && moves[nextMove]()) ++nextMove;
        if (nextMove == moves.size() || std::chrono::steady_clock::now() > giveUpAt_) {
            timedOut = nextMove < moves.size();
            return {HostEvent::Type::quit, PcKey::none};
        }
        return note(host_.waitForEvent(deadline, forInput));
    }
    HostEvent pendingEvent() override { return note(host_.pendingEvent()); }
    bool openDisplay() override { return host_.openDisplay(); }
    void closeDisplay() override { host_.closeDisplay(); }
    void present(const Frame& frame) override {
        host_.present(frame);
        shown_ = frame;
        ++presents_;
        if (marking_ && framesSinceMark.size() < 50) framesSinceMark.push_back(frame);
    }
    void startTone(const Tone& tone) override { host_.startTone(tone); }
    void stopSound() override { host_.stopSound(); }
    void writeTerminal(std::string_view line) override { host_.writeTerminal(line); }
    FileSystem& fileSystem() override { return host_.fileSystem(); }

private:
    HostEvent note(const HostEvent& e) {
        if (e.type == HostEvent::Type::keyDown || e.type == HostEvent::Type::keyUp) {
            handed.push_back({e, shown_, presents_});
        }
        return e;
    }

    SdlHost& host_;
    Frame shown_{};
    std::size_t presents_ = 0;
    bool marking_ = false;
    // A backstop only: the whole match takes a few seconds.
    std::chrono::steady_clock::time_point giveUpAt_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

// An arena cell as the screen shows it: 8 x 8 pixels under the top text row.
bool cellBlank(const Frame& frame, int x, int y) {
    for (int py = 8 * y + 8; py < 8 * y + 16; ++py) {
        for (int px = 8 * x; px < 8 * x + 8; ++px) {
            if (frame[static_cast<std::size_t>(py) * screenWidth + static_cast<std::size_t>(px)] !=
                0) {
                return false;
            }
        }
    }
    return true;
}

constexpr std::int16_t fighter1 = 100, blade1 = 101, fighter2 = 200;

TEST_F(SdlPadsTest, PadsPlayAMatchOfTheRealGame) {
    VirtualPad& first = plugIn();
    WatchedHost watched(*host_);
    host_->files().setPlaces(FilePlaces{.data = {".", VELKARDS_DATA_DIR}});
    Game game(watched);
    VirtualPad* second = nullptr;

    const auto at = [&](std::int16_t code, int x, int y) { return game.playGrid(x, y) == code; };
    const auto act = [](const std::function<void()>& f) {
        return [f] {
            f();
            return true;
        };
    };
    const auto when = [](std::function<bool()> condition) { return condition; };
    std::size_t handedAtStep = 0;
    double unpluggedAt = 0;
    watched.moves = {
        // The menu: S starts a match. The second pad comes in meanwhile.
        act([&] {
            pushKey(SDL_KEYDOWN, SDL_SCANCODE_S);
            pushKey(SDL_KEYUP, SDL_SCANCODE_S);
        }),
        act([&] { second = &plugIn(); }),
        // Both players fire at the start dialogue, each on their pad.
        act([&] { first.button(SDL_CONTROLLER_BUTTON_A, true); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_A, false); }),
        act([&] { second->button(SDL_CONTROLLER_BUTTON_A, true); }),
        act([&] { second->button(SDL_CONTROLLER_BUTTON_A, false); }),
        when([&] { return at(fighter1, 1, 11) && at(fighter2, 38, 11); }),
        // Fighter 1 steps right on the d-pad.
        act([&] {
            watched.markFrames();
            handedAtStep = watched.handed.size();
            first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        }),
        when([&] { return at(fighter1, 2, 11); }),
        act([&] {
            ASSERT_GT(watched.handed.size(), handedAtStep);
            const WatchedHost::Handed& step = watched.handed[handedAtStep];
            EXPECT_EQ(step.event.type, HostEvent::Type::keyDown);
            EXPECT_EQ(step.event.key, PcKey::f);
            EXPECT_TRUE(step.event.repeatsAlone);
            EXPECT_FALSE(cellBlank(step.shown, 1, 11));
            EXPECT_TRUE(cellBlank(step.shown, 2, 11));
            const Frame* next = watched.changeAfter(step);
            ASSERT_NE(next, nullptr) << "a frame after the press";
            EXPECT_TRUE(cellBlank(*next, 1, 11))
                << "the first change on the screen after the press is the step";
            EXPECT_FALSE(cellBlank(*next, 2, 11));
            first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
        }),
        // Fighter 2 steps left on the second pad's stick.
        act([&] { second->axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); }),
        when([&] { return at(fighter2, 37, 11); }),
        act([&] { second->axis(SDL_CONTROLLER_AXIS_LEFTX, 0); }),
        // Fighter 1 walks back, onto its blade below and up again, and
        // throws it with A: the blade leaves its hand.
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); }),
        when([&] { return at(fighter1, 1, 11); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }),
        when([&] { return at(fighter1, 1, 12); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true); }),
        when([&] { return at(fighter1, 1, 11); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false); }),
        act([&] { first.button(SDL_CONTROLLER_BUTTON_A, true); }),
        when([&] {
            for (int y = 1; y < 11; ++y) {
                if (at(blade1, 1, y)) return true;
            }
            return false;
        }),
        // Fighter 1 holds right and the pad is pulled out mid-step: the
        // fighter stops where it is.
        act([&] { first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); }),
        when([&] { return at(fighter1, 2, 11); }),
        act([&] { first.unplug(); }),
        when([&] {
            const HostEvent& last = watched.handed.back().event;
            unpluggedAt = watched.now();
            return last.type == HostEvent::Type::keyUp && last.key == PcKey::f;
        }),
        // Well past the PC's repeat delay: a key left down would walk on.
        when([&] { return watched.now() > unpluggedAt + 1.0; }),
        act([&] { EXPECT_TRUE(at(fighter1, 2, 11)) << "fighter 1 walked on"; }),
    };
    try {
        runGame(game);
    } catch (const QuitRequested&) {
    }
    EXPECT_FALSE(watched.timedOut) << "stuck before move " << watched.nextMove;
}

// Two people, two pads, no keyboard: from the menu to the parameters, the help
// pages, a match started, played and left, and the game quit, each screen's
// commands on the pads' default buttons.
TEST_F(SdlPadsTest, TwoPadsReachEveryScreenWithoutTheKeyboard) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    WatchedHost watched(*host_);
    host_->files().setPlaces(FilePlaces{.data = {".", VELKARDS_DATA_DIR}});
    Game game(watched);

    const auto shows = [&](std::string_view text) {
        return [&game, text] {
            for (const std::string& row : screenTextRows(game.pc.screen())) {
                if (row.find(text) != std::string::npos) return true;
            }
            return false;
        };
    };
    // A button pressed at one wait and let go at the next: SDL reads a
    // virtual pad's state, so both at once would be no press at all.
    const auto tap = [&](VirtualPad& pad, SDL_GameControllerButton button) {
        watched.moves.push_back([&pad, button] {
            pad.button(button, true);
            return true;
        });
        watched.moves.push_back([&pad, button] {
            pad.button(button, false);
            return true;
        });
    };
    const auto push = [&](VirtualPad& pad, SDL_GameControllerAxis axis, Sint16 value) {
        watched.moves.push_back([&pad, axis, value] {
            pad.axis(axis, value);
            return true;
        });
        watched.moves.push_back([&pad, axis] {
            pad.axis(axis, 0);
            return true;
        });
    };
    const auto until = [&](std::function<bool()> condition) {
        watched.moves.push_back(std::move(condition));
    };

    until(shows("Inizia la partita"));
    tap(second, SDL_CONTROLLER_BUTTON_Y);  // P
    until(shows("PARAMETRI DI GIOCO"));
    push(second, SDL_CONTROLLER_AXIS_RIGHTY, -32768);  // V
    until(shows("Velocit\u00e0   < 3 >"));
    push(first, SDL_CONTROLLER_AXIS_RIGHTX, -32768);  // T
    until(shows("Tempo <10>"));
    tap(first, SDL_CONTROLLER_BUTTON_START);  // Space
    until(shows("Inizia la partita"));
    tap(second, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);  // I
    until(shows("pag.1/9"));
    tap(second, SDL_CONTROLLER_BUTTON_X);  // X
    until(shows("Inizia la partita"));
    tap(first, SDL_CONTROLLER_BUTTON_B);  // S
    until(shows("GIOCATORE UNO PREMI FUOCO!"));
    tap(first, SDL_CONTROLLER_BUTTON_A);  // Tab
    until(shows("GIOCATORE DUE PREMI FUOCO!"));
    tap(second, SDL_CONTROLLER_BUTTON_A);  // keypad Enter
    until([&] { return game.playGrid(38, 11) == fighter2; });
    watched.moves.push_back([&] {
        second.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        return true;
    });
    until([&] { return game.playGrid(37, 11) == fighter2; });
    watched.moves.push_back([&] {
        second.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
        return true;
    });
    tap(second, SDL_CONTROLLER_BUTTON_BACK);  // Esc leaves the match
    until(shows("Inizia la partita"));
    tap(first, SDL_CONTROLLER_BUTTON_X);  // X quits
    until([] { return false; });          // the game ends before another wait

    bool ended = false;
    try {
        runGame(game);
        ended = true;
    } catch (const QuitRequested&) {
    }
    EXPECT_TRUE(ended) << "stuck before move " << watched.nextMove << " of "
                       << watched.moves.size();
    EXPECT_FALSE(watched.timedOut);
}

}  // namespace
