// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_pads.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// Turns SDL's controller events into an ordered list of controls pressed and let go, for pads kept
// in a fixed set of slots. An arriving pad is opened into a slot; later events find it by its
// instance id and update what its d-pad, sticks and triggers hold. The results go through
// report(), which drops a value equal to the last one reported, so repeated axis events add
// nothing. The names and thresholds have to be configured before the pads arrive, as a slot is
// chosen only at that moment. HeldKeys stands apart and counts the holders of each PC key.
std::optional<PadControl> controlOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadControl::a;
        case SDL_CONTROLLER_BUTTON_B:
            return PadControl::b;
        case SDL_CONTROLLER_BUTTON_X:
            return PadControl::x;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadControl::y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadControl::back;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return PadControl::guide;
        case SDL_CONTROLLER_BUTTON_START:
            return PadControl::start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadControl::leftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadControl::rightShoulder;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadControl::leftStickPress;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadControl::rightStickPress;
        default:
            return std::nullopt;
    }
}

constexpr std::array<PadControl, 4> directionControls{PadControl::up, PadControl::down,
                                                      PadControl::left, PadControl::right};
constexpr std::array<PadControl, 4> rightStickControls{
    PadControl::rightStickUp, PadControl::rightStickDown, PadControl::rightStickLeft,
    PadControl::rightStickRight};
constexpr int fullDeflection = 32767;

std::string lowered(std::string_view text) {
    std::string s(text);
    // tolower() is undefined for negative values, which the bytes of a name outside ASCII would be
    // where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string guidText(SDL_JoystickGUID guid) {
    // A GUID is 32 hexadecimal digits, and the terminator makes 33.
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return text;
}

}  // namespace

// Both divisions round down: 25 percent gives 32767 * 25 / 100 = 8191 to press and 8191 * 3 / 4 =
// 6143 to let go.
StickThresholds stickThresholds(int percent) {
    const int pressAt = fullDeflection * percent / 100;
    return {pressAt, pressAt * 3 / 4};
}

bool padNamed(std::string_view wanted, std::string_view name, std::string_view guid) {
    // An empty text is found in any name, so without this an unnamed slot would claim every pad as
    // its own.
    if (wanted.empty()) return false;
    const std::string w = lowered(wanted);
    // A GUID has to match whole, while a part of the name is enough: "stick" names "Arcade Stick".
    return w == lowered(guid) || lowered(name).find(w) != std::string::npos;
}

// Pads already open keep their slots whatever the new names say; the new thresholds count from
// their next axis event.
void SdlPads::configure(const PadSettings& settings) {
    thresholds_ = stickThresholds(settings.deadZone);
    wanted_ = settings.names;
}

// One half of an axis: held past the press threshold, let go only once back
// within the release threshold.
bool SdlPads::held(bool wasHeld, int towards) const {
    // With thresholds 8191 and 6143, a push of 8192 presses, falling back to 7000 still holds, and
    // 6143 lets go.
    return wasHeld ? towards > thresholds_.releaseAt : towards > thresholds_.pressAt;
}

SdlPads::~SdlPads() {
    stop();
}

// Controllers are closed while their subsystem still runs. Controls still held are not reported as
// let go here, unlike in unplug(). Clearing both flags lets start() try again, and a second stop()
// finds nothing to close.
void SdlPads::stop() {
    for (Pad& pad : pads_) {
        if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
        pad = Pad{};
    }
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
    tried_ = false;
}

bool SdlPads::start() {
    // A failed start is remembered too, so calling again neither retries nor repeats the message.
    if (tried_) return started_;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "velkards: no game pads (%s)\n", SDL_GetError());
        return false;
    }
    started_ = true;
    return true;
}

int SdlPads::connected() const {
    int n = 0;
    for (const Pad& pad : pads_)
        n += pad.controller != nullptr ? 1 : 0;
    return n;
}

bool SdlPads::handle(const SDL_Event& event, std::vector<PadChange>& changes) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            plugIn(event.cdevice.which, changes);  // a device index
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            unplug(event.cdevice.which, changes);  // an instance id
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // A pad that got no slot is not found here; its events are dropped but still count as
            // handled.
            if (Pad* pad = padOf(event.cbutton.which)) {
                button(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, changes);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* pad = padOf(event.caxis.which)) {
                axis(*pad, event.caxis.axis, event.caxis.value, changes);
            }
            return true;
        default:
            return false;
    }
}

SdlPads::Pad* SdlPads::padOf(SDL_JoystickID id) {
    for (Pad& pad : pads_) {
        // The null test matters: an empty slot has id -1, which is also what SDL gives for a
        // device index that is not valid.
        if (pad.controller != nullptr && pad.id == id) return &pad;
    }
    return nullptr;
}

std::optional<int> SdlPads::slotFor(std::string_view name, std::string_view guid) const {
    const auto free = [&](std::size_t slot) { return pads_[slot].controller == nullptr; };
    // Named slots are tried first, so a pad named for the second slot does not settle in a free,
    // unnamed first one.
    for (std::size_t slot = 0; slot < pads_.size(); ++slot) {
        if (free(slot) && padNamed(wanted_[slot], name, guid)) return static_cast<int>(slot);
    }
    // A slot that names another pad is passed over even while empty. With names {"", "arcade"}, a
    // second pad that is not an arcade one gets no slot.
    for (std::size_t slot = 0; slot < pads_.size(); ++slot) {
        if (free(slot) && wanted_[slot].empty()) return static_cast<int>(slot);
    }
    return std::nullopt;
}

void SdlPads::plugIn(int deviceIndex, std::vector<PadChange>& changes) {
    // SDL announces the pads present at start-up as well; one already open
    // must not take a second slot.
    if (padOf(SDL_JoystickGetDeviceInstanceID(deviceIndex)) != nullptr) return;
    const char* nameText = SDL_GameControllerNameForIndex(deviceIndex);
    // SDL may have no name for the device, and a std::string cannot be built from null.
    const std::string name = nameText != nullptr ? nameText : "a pad with no name";
    const std::string guid = guidText(SDL_JoystickGetDeviceGUID(deviceIndex));
    const std::optional<int> slot = slotFor(name, guid);
    if (!slot) {
        std::fprintf(stderr, "velkards: %s (GUID %s) is plugged in, but no player's pad: %s\n",
                     name.c_str(), guid.c_str(),
                     wanted_[0].empty() && wanted_[1].empty() ? "two are in use"
                                                              : "the settings name other pads");
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        std::fprintf(stderr, "velkards: cannot use a game pad: %s\n", SDL_GetError());
        return;
    }
    // So that a player can name it in the settings.
    std::fprintf(stderr, "velkards: pad %d (player %d): %s (GUID %s)\n", *slot + 1, *slot + 1,
                 name.c_str(), guid.c_str());
    Pad& pad = pads_[static_cast<std::size_t>(*slot)];
    pad = Pad{};
    pad.controller = controller;
    // Later events carry this instance id; the device index used so far can shift as pads come and
    // go.
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // What is held as it comes is pressed now: no event will tell.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        const auto which = static_cast<SDL_GameControllerButton>(b);
        if (SDL_GameControllerGetButton(controller, which) != 0) {
            button(pad, static_cast<Uint8>(b), true, changes);
        }
    }
    // The axes pass through the usual thresholds. Everything starts as not held, so a centred
    // stick adds no change.
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const auto which = static_cast<SDL_GameControllerAxis>(a);
        axis(pad, static_cast<Uint8>(a), SDL_GameControllerGetAxis(controller, which), changes);
    }
}

void SdlPads::unplug(SDL_JoystickID id, std::vector<PadChange>& changes) {
    Pad* pad = padOf(id);
    if (pad == nullptr) return;
    // SDL lets go of a vanishing pad's buttons and centres its stick before
    // it reports it gone; whatever is still held is let go here all the same.
    const int slot = slotOf(*pad);
    // held has one entry per control, so a direction that both the d-pad and the stick were
    // holding is let go once. This must come before the slot is reset, which clears the record.
    for (int c = 0; c < padControlCount; ++c) {
        if (pad->held[c]) {
            changes.push_back({HostInput::padInput(slot, static_cast<PadControl>(c)), false});
        }
    }
    SDL_GameControllerClose(pad->controller);
    *pad = Pad{};
}

void SdlPads::button(Pad& pad, Uint8 button, bool down, std::vector<PadChange>& changes) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
            // SDL numbers its d-pad buttons up, down, left, right in a row, the order of
            // Direction: left is 2 past up in both. Reordering Direction would break this and the
            // control tables indexed by it.
            const auto d = static_cast<Direction>(button - SDL_CONTROLLER_BUTTON_DPAD_UP);
            pad.dpad[d] = down;
            reportDirection(pad, d, changes);
            return;
        }
        default:
            // Buttons with no PadControl are ignored.
            if (const auto control = controlOf(button)) report(pad, *control, down, changes);
            return;
    }
}

void SdlPads::axis(Pad& pad, Uint8 axis, Sint16 value, std::vector<PadChange>& changes) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY: {
            // The stick's y grows downwards.
            Direction less = axis == SDL_CONTROLLER_AXIS_LEFTX ? left : up;
            Direction more = axis == SDL_CONTROLLER_AXIS_LEFTX ? right : down;
            // Each half of the axis sees its own way as positive: -20000 on x is 20000 towards
            // left and -20000 towards right. Negation is done in int, so -32768 does not overflow.
            pad.stick[less] = held(pad.stick[less], -value);
            pad.stick[more] = held(pad.stick[more], value);
            // Flicked from one side to the other: the side left is let go first.
            if (pad.stick[less]) std::swap(less, more);
            reportDirection(pad, less, changes);
            reportDirection(pad, more, changes);
            return;
        }
        case SDL_CONTROLLER_AXIS_RIGHTX:
            rightStickAxis(pad, left, right, value, changes);
            return;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            rightStickAxis(pad, up, down, value, changes);
            return;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
            const bool isLeft = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
            bool& pulled = pad.triggers[isLeft ? 0 : 1];
            // A trigger rests at 0 and only goes up, so one threshold test covers it.
            pulled = held(pulled, value);
            report(pad, isLeft ? PadControl::leftTrigger : PadControl::rightTrigger, pulled,
                   changes);
            return;
        }
        default:
            return;
    }
}

void SdlPads::rightStickAxis(Pad& pad, Direction less, Direction more, int value,
                             std::vector<PadChange>& changes) {
    // Going from 20000 to -20000 on y leaves up held and down not, so the two are swapped: down is
    // reported let go, then up pressed.
    pad.rightStick[less] = held(pad.rightStick[less], -value);
    pad.rightStick[more] = held(pad.rightStick[more], value);
    if (pad.rightStick[less]) std::swap(less, more);
    for (const Direction d : {less, more})
        report(pad, rightStickControls[d], pad.rightStick[d], changes);
}

void SdlPads::reportDirection(Pad& pad, Direction d, std::vector<PadChange>& changes) {
    // Letting go of the d-pad while the stick still points the same way leaves this true, and
    // nothing is reported.
    report(pad, directionControls[d], pad.dpad[d] || pad.stick[d], changes);
}

void SdlPads::report(Pad& pad, PadControl control, bool down, std::vector<PadChange>& changes) {
    // The one place that changes held while a pad is plugged in, so each entry in changes is a
    // real change from the last one sent for that control.
    bool& held = pad.held[static_cast<std::size_t>(control)];
    if (held == down) return;
    held = down;
    changes.push_back({HostInput::padInput(slotOf(pad), control), down});
}

int SdlPads::slotOf(const Pad& pad) const {
    // The slot is the distance from the start of the array, so pad has to be an element of pads_
    // and not a copy.
    return static_cast<int>(&pad - pads_.data());
}

// Two holders of one key give true then false as they press, and false then true as they let go.
bool HeldKeys::press(PcKey key) {
    std::uint8_t& n = holders_[static_cast<std::uint8_t>(key)];
    // The count stops at 255; wrapping to 0 would make a held key read as free.
    if (n < 255) ++n;
    return n == 1;
}

bool HeldKeys::release(PcKey key) {
    std::uint8_t& n = holders_[static_cast<std::uint8_t>(key)];
    // A release may come with no holder counted, as after clear(). Counting down from 0 would wrap
    // to 255 and leave the key stuck.
    if (n == 0) return false;
    --n;
    return n == 0;
}
