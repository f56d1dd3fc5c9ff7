// A one-line text field driven by the keyboard: the character the last key
// types, and one editing step of the field.
#pragma once
#include <string>

namespace runqrl::input {

struct InputState;

// The character `key` types with the locks and shift keys as held now (US
// layout), or 0 for a key that types nothing.
char typed_character(const InputState& in, int key);

// One step of text entry: the last key pressed, while still held, adds its
// character to `text` (when shorter than `max`) or, for backspace, removes
// the last one. The key is used up, so a key held over many steps types once.
void text_entry_step(InputState& in, std::string& text, int max);

}  // namespace runqrl::input
