// Text entry's characters: shift and caps lock over the key numbers, the
// keypad, and the keys that type nothing.
#include <gtest/gtest.h>

#include <initializer_list>

#include "input/keys.h"
#include "input/state.h"
#include "input/text_entry.h"

namespace runqrl::input {
namespace {

TEST(TextEntry, CharacterOfEachKeyUnderShiftAndCapsLock) {
    struct Case {
        int key;
        std::initializer_list<int> held;  // besides the key itself
        char typed;
    };
    const Case cases[] = {
        {'a', {}, 'a'},
        {'a', {K_LSHIFT}, 'A'},
        {'z', {K_RSHIFT}, 'Z'},
        {'q', {K_CAPSLOCK}, 'Q'},
        // Caps lock decides a letter alone: shift does not lower it again.
        {'q', {K_CAPSLOCK, K_LSHIFT}, 'Q'},
        {'1', {K_CAPSLOCK}, '1'},
        {'1', {K_LSHIFT}, '!'},
        {'2', {K_LSHIFT}, '@'},
        {'0', {K_RSHIFT}, ')'},
        {'\'', {K_LSHIFT}, '"'},
        {'[', {K_LSHIFT}, '{'},
        {'\\', {K_LSHIFT}, '|'},
        {'`', {K_LSHIFT}, '~'},
        {'/', {K_LSHIFT}, '?'},
        {' ', {K_LSHIFT}, ' '},
        {K_KP0 + 7, {K_LSHIFT}, '7'},
        {K_KP_PERIOD, {}, '.'},
        {K_KP_DIVIDE, {}, '/'},
        {K_KP_MULTIPLY, {}, '*'},
        {K_KP_MINUS, {}, '-'},
        {K_KP_PLUS, {}, '+'},
        {K_KP_EQUALS, {}, '='},
        {K_KP_ENTER, {}, 0},
        {K_TAB, {}, 0},
        {K_ESCAPE, {}, 0},
        {K_PAUSE, {}, 0},
        {K_BACKSPACE, {}, 0},
        {233, {}, static_cast<char>(233)},
        {K_LSUPER, {}, 0},
        {K_MENU, {}, 0},
    };
    for (const Case& c : cases) {
        InputState in;
        for (int k : c.held) in.SDL_Key[static_cast<size_t>(k)] = 1;
        EXPECT_EQ(typed_character(in, c.key), c.typed) << "key " << c.key;
    }
}

}  // namespace
}  // namespace runqrl::input
