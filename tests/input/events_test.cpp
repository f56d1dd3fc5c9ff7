// The event poll fed with real SDL events: key flags and the last key,
// latched buttons, the mouse in working coordinates, and the key table.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "input/commands.h"
#include "input/events.h"
#include "input/keys.h"
#include "input/state.h"
#include "render/state.h"
#include "tests/input/sdl_events.h"

namespace runqrl::input {
namespace {

// Each test starts SDL's video subsystem on the offscreen driver and builds a fresh pair of
// states: s for the display and in for input. TearDown quits SDL again.
class Poll : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Pumping and then flushing every event type drops whatever SDL queued while starting, so
        // each case sees only the events it pushes itself.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        render::init_nongl_variables(s);
        // The tests read s.display (pointer_x, quit_requested) after polling, so the input state
        // is joined to this display before the first poll.
        connect(in, s);
    }
    void TearDown() override { SDL_Quit(); }
    // Pushes all the events first and then polls once, so a case's events are handled by one
    // check_events call in the given order. A failed push ends only this helper through ASSERT_EQ,
    // not the test.
    void poll(std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        check_events(in);
    }
    // A 640 x 480 window seen as 320 x 240 working units, without opening it.
    void working_half_size() {
        render::DisplayState& d = s.display;
        d.qrlglobalviewportw = d.qrlwindowwidth = 640;
        d.qrlglobalviewporth = d.qrlwindowheight = 480;
        // With the viewport equal to the window and the working size half of it, a window position
        // maps to working units by halving: (100, 60) becomes (50, 30).
        d.qrlworkingwidth = 320;
        d.qrlworkingheight = 240;
    }
    render::State s;
    InputState in;
};

// The last key is decided by the final event of a poll. A modifier press, a release or a motion
// after the letter leaves -1. Return, Print and keys without a number give -1 even when they come
// alone.
TEST_F(Poll, LastKeyIsTheLastEventOfThePoll) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        int last;
    };
    const Case cases[] = {
        {"letter", {key(SDLK_a, true)}, 'a'},
        {"text that accompanies a press is not an event", {key(SDLK_b, true), text("b")}, 'b'},
        {"a modifier after the letter", {key(SDLK_a, true), key(SDLK_LSHIFT, true)}, -1},
        {"release after the press", {key(SDLK_c, true), key(SDLK_c, false)}, -1},
        {"mouse motion after the press", {key(SDLK_d, true), motion(1, 1)}, -1},
        {"return is excluded", {key(SDLK_RETURN, true)}, -1},
        {"keypad enter is not", {key(SDLK_KP_ENTER, true)}, K_KP_ENTER},
        {"print is excluded", {key(SDLK_PRINTSCREEN, true)}, -1},
        {"menu is not", {key(SDLK_MENU, true)}, K_MENU},
        {"a key without a number", {key(SDLK_VOLUMEUP, true)}, -1},
    };
    for (const Case& c : cases) {
        // 12345 is no key, so each case shows that the poll wrote its value rather than leaving
        // the previous one.
        in.qrllastkey = 12345;
        poll(c.events);
        EXPECT_EQ(in.qrllastkey, c.last) << c.what;
    }
    in.qrllastkey = 'x';
    poll({});
    EXPECT_EQ(in.qrllastkey, 'x') << "a poll without events leaves the last key";
}

// qrl_get_key keeps the low byte and reads it as signed: K_KP0 + 1 is 257 by the key table below,
// which gives 1, and 0xE9 (233) comes back as -23.
TEST_F(Poll, GetKeyGivesTheLowBitsSigned) {
    EXPECT_EQ(qrl_get_key(in), 0);
    in.qrllastkey = 'a';
    EXPECT_EQ(qrl_get_key(in), 'a');
    in.qrllastkey = K_KP0 + 1;
    EXPECT_EQ(qrl_get_key(in), 1);
    in.qrllastkey = 0xE9;  // a Latin-1 key
    EXPECT_EQ(qrl_get_key(in), static_cast<signed char>(0xE9));
}

// The third argument of key marks an auto-repeat. A flag cleared by hand stays clear through
// repeats and is set again only by a release followed by a new press. release_all_keys clears
// every flag, and a later release of a cleared key leaves it at 0.
TEST_F(Poll, KeysStayHeldUntilReleasedAndRepeatsDoNotPressAgain) {
    poll({key(SDLK_SPACE, true), key(SDLK_LEFT, true)});
    EXPECT_EQ(in.SDL_Key[K_SPACE], 1);
    EXPECT_EQ(in.SDL_Key[K_LEFT], 1);
    EXPECT_TRUE(is_any_key_pressed(in));
    in.SDL_Key[K_SPACE] = 0;  // what RELEASE_KEY does
    poll({key(SDLK_SPACE, true, true)});
    EXPECT_EQ(in.SDL_Key[K_SPACE], 0) << "auto-repeat is not a new press";
    poll({key(SDLK_SPACE, false), key(SDLK_SPACE, true)});
    EXPECT_EQ(in.SDL_Key[K_SPACE], 1);
    release_all_keys(in);
    EXPECT_FALSE(is_any_key_pressed(in));
    poll({key(SDLK_LEFT, false)});
    EXPECT_EQ(in.SDL_Key[K_LEFT], 0);
}

// Lock keys follow the lock state carried in each event's modifiers, not press and release. Caps
// Lock stays 1 after its own release while KMOD_CAPS is set, and drops to 0 when a Caps Lock press
// arrives with only KMOD_NUM, while Num Lock stays 1.
TEST_F(Poll, LockKeysAreHeldWhileTheirLockIsOn) {
    poll({key(SDLK_CAPSLOCK, true, false, KMOD_CAPS), key(SDLK_CAPSLOCK, false, false, KMOD_CAPS)});
    EXPECT_EQ(in.SDL_Key[K_CAPSLOCK], 1);
    poll({key(SDLK_NUMLOCKCLEAR, true, false, KMOD_NUM | KMOD_CAPS)});
    EXPECT_EQ(in.SDL_Key[K_NUMLOCK], 1);
    in.qrllastkey = 'x';
    poll({key(SDLK_NUMLOCKCLEAR, false, false, KMOD_NUM | KMOD_CAPS)});
    EXPECT_EQ(in.qrllastkey, 'x') << "the release of a lock key is no event";
    poll({key(SDLK_CAPSLOCK, true, false, KMOD_NUM)});
    EXPECT_EQ(in.SDL_Key[K_CAPSLOCK], 0);
    EXPECT_EQ(in.SDL_Key[K_NUMLOCK], 1);
}

// A button flag is set when the button is down at poll time. So a flag cleared by hand stays clear
// while the button is held, and a press and release inside one poll is never seen. The middle
// press at (10, 10) would give 5, but the later motion to (20, 20) halves to 10.
TEST_F(Poll, ButtonsLatchByTheirStateAtPollTime) {
    working_half_size();
    poll({button(SDL_BUTTON_LEFT, true, 100, 60)});
    EXPECT_EQ(in.qrlmouse_b1, 1);
    EXPECT_EQ(in.mousedown, 1);
    EXPECT_EQ(in.qrlmouse_ix, 50);
    EXPECT_EQ(in.qrlmouse_iy, 30);
    in.qrlmouse_b1 = 0;  // RELEASE_MOUSE_B1 while still held
    poll({motion(102, 60)});
    EXPECT_EQ(in.qrlmouse_b1, 0) << "a held button is not pressed again";
    poll({button(SDL_BUTTON_LEFT, false, 102, 60)});
    EXPECT_EQ(in.qrlclick1, 0);
    EXPECT_EQ(in.mousedown, 0);
    poll({button(SDL_BUTTON_RIGHT, true, 10, 10), button(SDL_BUTTON_RIGHT, false, 10, 10)});
    EXPECT_EQ(in.qrlmouse_b3, 0) << "a click between two polls is not seen";
    EXPECT_EQ(in.mousedown, 0);
    poll({button(SDL_BUTTON_MIDDLE, true, 10, 10), motion(20, 20)});
    EXPECT_EQ(in.qrlmouse_b2, 1);
    EXPECT_EQ(in.qrlmouse_ix, 10) << "the motion after the press decides the position";
}

// The window position is kept as given and copied to the display's pointer. The working position
// is halved with truncation (101 gives 50) and clamped to the working area, so (5000, -7) gives
// (319, 0).
TEST_F(Poll, MotionGivesWindowAndWorkingPosition) {
    working_half_size();
    poll({motion(101, 51)});
    EXPECT_EQ(in.qrlmouse_x, 101);
    EXPECT_EQ(in.qrlmouse_y, 51);
    EXPECT_EQ(s.display.pointer_x, 101);
    EXPECT_EQ(in.qrlmouse_ix, 50);
    EXPECT_EQ(in.qrlmouse_iy, 25);
    poll({motion(5000, -7)});
    EXPECT_EQ(in.qrlmouse_ix, 319);
    EXPECT_EQ(in.qrlmouse_iy, 0);
}

// Without working_half_size the display keeps its initial values: the poll takes the window
// position and the working one stays 0.
TEST_F(Poll, MotionBeforeTheWindowOpensKeepsWorkingPosition) {
    poll({motion(30, 40)});
    EXPECT_EQ(in.qrlmouse_x, 30);
    EXPECT_EQ(in.qrlmouse_ix, 0);
}

// Both a quit event and a closed window set quit_requested; the flag is reset in between so the
// second check cannot pass on the first event.
TEST_F(Poll, QuitAndClosedWindowAskToEnd) {
    poll({quit_event()});
    EXPECT_TRUE(s.display.quit_requested);
    s.display.quit_requested = false;
    poll({window_closed()});
    EXPECT_TRUE(s.display.quit_requested);
}

// An event of a type from SDL_RegisterEvents is handed to network_event and the motion is not.
// after_poll runs once per poll, however many events the poll held.
TEST_F(Poll, UserEventsGoToNetworking) {
    const Uint32 type = SDL_RegisterEvents(1);
    ASSERT_NE(type, static_cast<Uint32>(-1));
    std::vector<Uint32> seen;
    int after = 0;
    in.network_event = [&](const SDL_Event& e) { seen.push_back(e.type); };
    in.after_poll = [&] { ++after; };
    SDL_Event e{};
    e.type = type;
    poll({e, motion(1, 1)});
    EXPECT_EQ(seen, std::vector<Uint32>{type});
    EXPECT_EQ(after, 1);
}

// key_from_sdl keeps ASCII for printable keys, Escape and Delete, and numbers the keypad from 256
// with the cursor and function keys above it. It passes a Latin-1 code such as 0xE9 through, gives
// -1 for a key without a number and 0 for SDLK_UNKNOWN. Menu and Application share 319.
TEST(KeyTable, TranslatesSdlKeyCodes) {
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_a, 97},
        {SDLK_z, 122},
        {SDLK_0, 48},
        {SDLK_ESCAPE, 27},
        {SDLK_DELETE, 127},
        {SDLK_KP_0, 256},
        {SDLK_KP_1, 257},
        {SDLK_KP_9, 265},
        {SDLK_KP_EQUALS, 272},
        {SDLK_UP, 273},
        {SDLK_LEFT, 276},
        {SDLK_PAGEDOWN, 281},
        {SDLK_F1, 282},
        {SDLK_F15, 296},
        {SDLK_NUMLOCKCLEAR, 300},
        {SDLK_RSHIFT, 303},
        {SDLK_LCTRL, 306},
        {SDLK_LALT, 308},
        {SDLK_LGUI, 311},
        {SDLK_PRINTSCREEN, 316},
        {SDLK_PAUSE, 19},
        {SDLK_UNDO, 322},
        {SDLK_VOLUMEUP, -1},
        {0xE9, 0xE9},
        {SDLK_CLEAR, 12},
        {SDLK_RGUI, 312},
        {SDLK_MENU, 319},
        {SDLK_APPLICATION, 319},
        {SDLK_CURRENCYUNIT, 321},
        {SDLK_SCROLLLOCK, 302},
        {SDLK_KP_ENTER, 271},
        {SDLK_UNKNOWN, 0},
    };
    for (auto [code, number] : cases) EXPECT_EQ(key_from_sdl(code), number) << SDL_GetKeyName(code);
}

// Every name is unique and there are 146 of them. The plain keys among them, those with no mouse
// button and no alias, must be exactly the keys of get_event_order, each once. Each key's primary
// name must look up to that same key.
TEST(KeyTable, NamesAndGetEventOrderCoverTheSameKeys) {
    std::set<int> named;
    std::set<std::string_view> names;
    for (const KeyName& k : key_names()) {
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        if (k.mouse == 0 && k.other_key < 0) named.insert(k.key);
    }
    EXPECT_EQ(names.size(), 146u);
    std::vector<int> order(get_event_order().begin(), get_event_order().end());
    std::set<int> ordered(order.begin(), order.end());
    EXPECT_EQ(ordered.size(), order.size()) << "a key twice in the order";
    EXPECT_EQ(ordered, named);
    for (int k : order) {
        ASSERT_NE(primary_key_name(k), nullptr) << k;
        EXPECT_EQ(find_key_name(primary_key_name(k))->key, k) << primary_key_name(k);
    }
    // The lock keys, the cursor keys and the modifiers come first; the last key held wins.
    std::vector<int> expected = {300, 301, 302, 276, 275, 273, 274, 27, 32, 306, 308, 304,
                                 305, 307, 303, 8,   9,   12,  13,  19, 33, 34,  35,  36};
    // Inclusive ranges after the fixed prefix. They skip the keys the prefix already holds (273 to
    // 276, 300 to 308) and keys without a name such as 37, since the order holds each named key
    // once.
    const std::pair<int, int> ranges[] = {{38, 64}, {91, 122}, {127, 127}, {256, 272}, {277, 296}, {309, 322}};
    for (auto [from, to] : ranges)
        for (int k = from; k <= to; ++k) expected.push_back(k);
    EXPECT_EQ(order, expected);
}

// find_key_name gives the key, an alias in other_key (KEY_CTRL also gives 305), or a mouse button
// with key -1. It matches only the exact upper-case name. primary_key_name can differ from the
// name looked up: KEY_ESC and KEY_ESCAPE both lead to 27.
TEST(KeyTable, NamesAndAliases) {
    struct Case {
        const char* name;
        int key, other, mouse;
    };
    const Case cases[] = {
        {"KEY_ESC", 27, -1, 0},        {"KEY_ENTER", 13, -1, 0},  {"KEY_PGUP", 280, -1, 0},
        {"KEY_PGDOWN", 281, -1, 0},    {"KEY_CTRL", 306, 305, 0}, {"KEY_ALT", 308, 307, 0},
        {"KEY_SHIFT", 304, 303, 0},    {"KEY_A", 97, -1, 0},      {"KEY_KP_ENTER", 271, -1, 0},
        {"KEY_SCROLLOCK", 302, -1, 0}, {"MOUSE_B2", -1, -1, 2},   {"MOUSE_B$", -1, -1, 4},
    };
    for (const Case& c : cases) {
        const KeyName* k = find_key_name(c.name);
        ASSERT_NE(k, nullptr) << c.name;
        EXPECT_EQ(k->key, c.key) << c.name;
        EXPECT_EQ(k->other_key, c.other) << c.name;
        EXPECT_EQ(k->mouse, c.mouse) << c.name;
    }
    EXPECT_EQ(find_key_name("key_a"), nullptr) << "callers upper-case first";
    EXPECT_EQ(find_key_name("KEY_PERCENT"), nullptr);
    EXPECT_STREQ(primary_key_name(27), "KEY_ESCAPE");
    EXPECT_STREQ(primary_key_name(13), "KEY_RETURN");
    EXPECT_STREQ(primary_key_name(281), "KEY_PAGEDOWN");
    EXPECT_EQ(primary_key_name(37), nullptr);
}

}  // namespace
}  // namespace runqrl::input
