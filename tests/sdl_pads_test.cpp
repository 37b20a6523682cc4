// Game pads on the real SDL host, played with SDL's virtual joysticks: what
// the host hands the emulated PC when a pad is pressed, moved, plugged in and
// pulled out.
#include "platform/sdl/sdl_pads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/input_map.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_host.h"

namespace {

// A pad as SDL's game controller API sees it: every button and axis, the
// d-pad as buttons.
class VirtualPad {
public:
    // Each virtual button and axis gets the number of its SDL_GameController enumerator, so
    // button() and axis() can pass the enumerator straight on as an index. The masks need one bit
    // for each control: with SDL's six axes, (1u << 6) - 1 is 63, bits 0 to 5.
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "Virtual pad";
        // SDL returns a device index, which can shift when another pad comes or goes. The instance
        // ID taken below stays the same, so unplug() looks the pad up by that.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // SDL applies the new state only at its next joystick update, so a press becomes an event once
    // the host pumps events, normally inside keys(). A failed ASSERT leaves this method but not
    // the test that called it.
    void button(SDL_GameControllerButton b, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0), 0) << SDL_GetError();
    }
    void axis(SDL_GameControllerAxis a, Sint16 value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, a, value), 0) << SDL_GetError();
    }
    // May run twice, first from a test and then from the destructor: the null pointer left by the
    // first run stops the second.
    void unplug() {
        // After the host has shut SDL down there is nothing left to let go of.
        if (joystick_ == nullptr || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        // The device index is searched for afresh, since the one from attaching may be out of
        // date. Instance IDs are unique, so at most one device is detached.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
        }
    }

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

// Equality takes in all three fields. repeatsAlone therefore tells a pad's direction from the same
// key on the keyboard: down(PcKey::f, true) is not equal to down(PcKey::f).
struct Key {
    HostEvent::Type type;
    PcKey key;
    bool repeatsAlone = false;
    friend bool operator==(const Key&, const Key&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print keys in failure
// messages. The key appears as its enumerator's number.
std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << (k.type == HostEvent::Type::keyDown ? "down " : "up ") << int(k.key)
               << (k.repeatsAlone ? " repeating" : "");
}

Key down(PcKey key, bool repeatsAlone = false) {
    return {HostEvent::Type::keyDown, key, repeatsAlone};
}
// The flag stays false, so a release is expected without it even where the press had it.
Key up(PcKey key) {
    return {HostEvent::Type::keyUp, key};
}

class SdlPadsTest : public ::testing::Test {
protected:
    // The variables have to be set before the host is made, because SDL reads them while it starts
    // up and opens devices.
    void SetUp() override {
        // Named outright: the dummy driver is then taken as a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy window never has the keyboard focus, and without it SDL
        // keeps pad presses from the program.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        host_ = std::make_unique<SdlHost>(Settings{.scale = 1});
        ASSERT_TRUE(host_->openDisplay());
    }
    void TearDown() override {
        // Pads go before the host, while SDL's joystick subsystem still runs and they can be
        // closed and detached. The other way round, unplug() would find the subsystem gone and
        // return early.
        pads_.clear();
        host_.reset();
    }

    // The vector holds pointers, so a reference returned here stays valid when a later plugIn()
    // makes the vector grow.
    VirtualPad& plugIn() {
        pads_.push_back(std::make_unique<VirtualPad>());
        return *pads_.back();
    }

    // Every key event the host hands over until it has had nothing more for
    // `quiet_s`.
    std::vector<Key> keys(double quiet_s = 0.02) {
        std::vector<Key> out;
        for (;;) {
            // The deadline is counted anew for each event, so the quiet time runs from the last
            // one. An event of any type but none is listed, so a stray one makes a comparison fail
            // as well.
            const HostEvent e = host_->waitForEvent(host_->now() + quiet_s, true);
            if (e.type == HostEvent::Type::none) return out;
            out.push_back({e.type, e.key, e.repeatsAlone});
        }
    }

    // Puts a keyboard event straight into SDL's queue, with only the state and the scancode filled
    // in. SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it, hence
    // the comparison with 1.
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
    // This wait also clears the queue of whatever plugging in caused. The bare keys() calls in the
    // tests below do the same before their first press.
    EXPECT_EQ(keys(), Keys{}) << "plugging in presses nothing";
    struct ButtonCase {
        SDL_GameControllerButton button;
        Key pressed;
    };
    // The four directions are expected with repeatsAlone set, the other buttons without it.
    const ButtonCase cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, down(PcKey::e, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, down(PcKey::d, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, down(PcKey::s, true)},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, down(PcKey::f, true)},
        {SDL_CONTROLLER_BUTTON_A, down(PcKey::tab)},
        {SDL_CONTROLLER_BUTTON_START, down(PcKey::space)},
        {SDL_CONTROLLER_BUTTON_BACK, down(PcKey::escape)},
        {SDL_CONTROLLER_BUTTON_GUIDE, down(PcKey::pause)},
    };
    // Each button is let go before the next is pressed, so each wait must return exactly one
    // event.
    for (const auto& [button, pressed] : cases) {
        pad.button(button, true);
        EXPECT_EQ(keys(), Keys{pressed}) << "button " << button;
        pad.button(button, false);
        // SDL holds a Guide button's release back for a quarter of a second.
        EXPECT_EQ(keys(button == SDL_CONTROLLER_BUTTON_GUIDE ? 0.5 : 0.02), Keys{up(pressed.key)})
            << "button " << button;
    }
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(keys(), Keys{}) << "controls mapped to nothing press nothing";
}

TEST_F(SdlPadsTest, SecondPadPlaysPlayerTwosKeys) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    keys();
    // Three presses on two pads are made before the host looks, so they are handed over in one go.
    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    first.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Keys got = keys();
    // The order of events from different pads is not what is tested, so they are sorted by key.
    // The expected list has to follow the order of the PcKey enumerators: s, keypad8, keypadEnter.
    std::sort(got.begin(), got.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    EXPECT_EQ(got,
              (Keys{down(PcKey::s, true), down(PcKey::keypad8, true), down(PcKey::keypadEnter)}));
    // A is still held on this pad, so only keypad8 may come up.
    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(keys(), Keys{up(PcKey::keypad8)});
}

TEST_F(SdlPadsTest, UnpluggedPadLetsGoOfAllItHeldAndItsSlotIsTakenAgain) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    keys();
    first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // The lowest value on the Y axis is the stick pushed fully up, which stands for e. With f from
    // the d-pad and tab from A, the pad holds three keys.
    first.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keys().size(), 3u);

    // No button is released first: the three releases must come from the host when it notices that
    // the pad is gone.
    first.unplug();
    Keys got = keys();
    std::sort(got.begin(), got.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    EXPECT_EQ(got, (Keys{up(PcKey::tab), up(PcKey::e), up(PcKey::f)}));

    // The next pad plugged in is pad 1 again; pad 2 stays pad 2.
    VirtualPad& third = plugIn();
    keys();
    // The same button on both pads shows which slot each has: d is player one's key for down,
    // keypad5 is player two's.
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
    // Both slots are taken, so this press must not reach either player's keys.
    third.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(keys(), Keys{});
}

TEST_F(SdlPadsTest, StickHasADeadZoneAndDoesNotChatterAtItsEdge) {
    VirtualPad& pad = plugIn();
    keys();
    struct StickCase {
        SDL_GameControllerAxis axis;
        Sint16 value;
        Keys expected;
    };
    // The rows are one continuous movement, each starting from the state the last one left. A
    // press needs a value beyond stickPressAt, and reaching stickReleaseAt lets go. In between the
    // key stays as it was, so falling back to stickPressAt - 1000 gives no event.
    const StickCase cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 8000, {}},  // resting off centre
        {SDL_CONTROLLER_AXIS_LEFTX, stickPressAt, {}},
        {SDL_CONTROLLER_AXIS_LEFTX, stickPressAt + 1, {down(PcKey::f, true)}},
        {SDL_CONTROLLER_AXIS_LEFTX, stickPressAt - 1000, {}},  // wobbling at the edge
        {SDL_CONTROLLER_AXIS_LEFTX, stickPressAt + 1000, {}},
        {SDL_CONTROLLER_AXIS_LEFTX, stickReleaseAt, {up(PcKey::f)}},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, {down(PcKey::s, true)}},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, {up(PcKey::s), down(PcKey::f, true)}},
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, {down(PcKey::d, true)}},  // diagonal
        {SDL_CONTROLLER_AXIS_LEFTX, 0, {up(PcKey::f)}},
        {SDL_CONTROLLER_AXIS_LEFTY, -20000, {up(PcKey::d), down(PcKey::e, true)}},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, {}},  // only the left stick walks
        {SDL_CONTROLLER_AXIS_LEFTY, 0, {up(PcKey::e)}},
    };
    // The lists are compared unsorted, so order counts here: when the stick jumps from -32768 to
    // 32767, the release of s must come before the press of f.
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
    // The d-pad already holds f, so the stick adds a second holder and no second press. The
    // release is sent when the last of the two lets go.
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
    // A press from the keyboard comes without repeatsAlone; further down, the same key pressed by
    // the pad has it.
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
    // Both keyboard events are queued before the host looks, and neither may show: f is down
    // before the first and still held after the second.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F);
    pushKey(SDL_KEYUP, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{}) << "the pad still holds it";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});

    // Unplugged while the keyboard holds the same key: the key stays down.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F);
    // The keyboard event is in the queue already, while the pad's press waits for the next
    // joystick update. The keyboard thus comes first, and the single press expected has no
    // repeatsAlone.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::f)});
    // Unplugging drops the pad's hold on f only, so the release waits for the keyboard.
    pad.unplug();
    EXPECT_EQ(keys(), Keys{});
    pushKey(SDL_KEYUP, SDL_SCANCODE_F);
    EXPECT_EQ(keys(), Keys{up(PcKey::f)});
}

TEST_F(SdlPadsTest, MapSetOnTheHostDecidesThePadsKeys) {
    InputMap map;
    // Pads count from 0 here, so these two entries change the first pad: x gains a key and up
    // loses its own.
    map.set(HostInput::padInput(0, PadControl::x), PcKey::p);
    map.set(HostInput::padInput(0, PadControl::up), PcKey::none);
    host_->setInputMap(map);
    VirtualPad& pad = plugIn();
    keys();
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(keys(), Keys{down(PcKey::p)});
}

// A pad already plugged in when the game starts, seen by the emulated PC's
// keyboard as the keys it stands for.
TEST(SdlPads, PadPluggedInBeforeTheGameReachesTheMachine) {
    // The fixture is not used because it makes the host before any pad, and this test needs the
    // pad to be there first.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    // SDL counts the starts of a subsystem. This one lets the pad be attached before the host
    // exists, and the matching quit below gives back only this test's share.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Declared before the host and so destroyed after it, when unplug() finds the joystick
    // subsystem shut down and returns.
    VirtualPad pad;
    SdlHost host({.scale = 1});
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);  // the host holds its own
    Machine pc(host);
    ASSERT_TRUE(pc.setGraphicsMode());
    EXPECT_EQ(pc.pollKey(), "") << "the pad is taken, nothing pressed";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // The machine returns characters rather than PcKey values: the d-pad's right arrives as 'f',
    // and A below as a tab.
    EXPECT_EQ(pc.waitKey(), 'f');
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pc.waitKey(), '\t');
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pc.leaveGraphicsMode();
}

}  // namespace
