// SDL events to BIOS keys.

#include <SDL.h>

#include <cstring>

#include "host_fixture.h"
#include "platform/host_sdl.h"

namespace {

// Builds the event SDL would send for a key press. Modifiers travel in the event itself, so no
// separate Ctrl or Shift press has to come first.
SDL_Event keyDown(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event textInput(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // strncpy fills the rest of its count with zeros, so the short strings used here are properly
  // ended.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

// One key press and the BIOS key it should give. The field what is just a label for failure
// messages, and character and scan are compared only when the action is KEY.
struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  uint16_t mod;
  HostKeyAction action;
  // Zero marks a key without a character, such as F1 or Home, which the program tells apart by its
  // scan code.
  uint8_t character;
  uint8_t scan;
};

// Some rows differ only in modifiers. Tab gives character 9 and Shift+Tab gives 0 with the same
// scan code, Enter gives 13 and Ctrl+Enter 10, and Ctrl with a letter gives its place in the
// alphabet, so Ctrl+C is 3. Keypad 8 without NumLock acts as the Up key.
const KeyCase KEY_CASES[] = {
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, HostKeyAction::KEY, 0, 0x3B},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, HostKeyAction::KEY, 0, 0x44},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, HostKeyAction::KEY, 0, 0x47},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, HostKeyAction::KEY, 0, 0x48},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, HostKeyAction::KEY, 0, 0x49},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, HostKeyAction::KEY, 0, 0x4B},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, HostKeyAction::KEY, 0, 0x4D},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, HostKeyAction::KEY, 0, 0x4F},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, HostKeyAction::KEY, 0, 0x50},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, HostKeyAction::KEY, 0, 0x51},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, HostKeyAction::KEY, 0, 0x52},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, HostKeyAction::KEY, 0, 0x53},
    {"keypad 8 without NumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, HostKeyAction::KEY, 0, 0x48},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, HostKeyAction::KEY, 0, 0x0F},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, HostKeyAction::KEY, 9, 0x0F},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, HostKeyAction::KEY, 0, 0x84},
    {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_RCTRL, HostKeyAction::KEY, 0, 0x76},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, HostKeyAction::KEY, 13, 0x1C},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, HostKeyAction::KEY, 13, 0x1C},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, HostKeyAction::KEY, 10, 0x1C},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, HostKeyAction::KEY, 27, 0x01},
    {"Ctrl+Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LCTRL, HostKeyAction::KEY, 27, 0x01},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, HostKeyAction::KEY, 8, 0x0E},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, HostKeyAction::KEY, 3, 0x2E},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL, HostKeyAction::KEY, 1, 0x1E},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, HostKeyAction::PRINT_SCREEN, 0,
     0},
    {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, HostKeyAction::SWALLOW, 0, 0},
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, HostKeyAction::SWALLOW, 0, 0},
    {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, HostKeyAction::TOGGLE_FULLSCREEN, 0,
     0},
};

TEST(SdlKeyMap, KeyDownTable) {
  for (const KeyCase& c : KEY_CASES) {
    SCOPED_TRACE(c.what);
    // A fresh state for each row keeps a remembered key press from affecting the next one.
    SdlKeyState state;
    HostKey out[SDL_MAX_KEYS_PER_EVENT];
    ASSERT_EQ(sdlMapEvent(keyDown(c.scancode, c.sym, c.mod), state, out), 1);
    EXPECT_EQ(out[0].action, c.action);
    // The other actions carry no key, so there is nothing more to compare.
    if (c.action != HostKeyAction::KEY) continue;
    EXPECT_EQ(out[0].key.character, c.character);
    EXPECT_EQ(out[0].key.scan, c.scan);
    // The expected flags come from sdlShiftFlags itself, so this checks that the event's modifiers
    // reach the key, not how they are translated.
    EXPECT_EQ(out[0].shiftFlags, sdlShiftFlags(c.mod));
    // The text event that may follow such a key is not delivered again.
    EXPECT_EQ(sdlMapEvent(textInput("c"), state, out), 0);
  }
}

// A printable key takes two events. The press gives no key but leaves its scan code and modifiers
// in the state, and the text event that follows supplies the character and completes the key.
TEST(SdlKeyMap, CharactersComeFromTextInputOnce) {
  struct TextCase {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    const char* text;
    uint8_t character;
    uint8_t scan;
  };
  // Character and scan code come from different events. On a Czech layout the 2 key types "ě", so
  // the result has 0x88 from the text and 0x03 from the key. Keypad 8 with NumLock is here because
  // it types a digit, while without NumLock it belongs to the table above.
  const TextCase cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 0, "a", 'a', 0x1E},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A", 'A', 0x1E},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", ' ', 0x39},
      {SDL_SCANCODE_2, SDLK_2, 0, "ě", 0x88, 0x03},  // Czech layout on the 2 key
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, "ů", 0x96, 0x27},
      {SDL_SCANCODE_3, SDLK_3, KMOD_LSHIFT, "Š", 0x9B, 0x04},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", '8', 0x48},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    SdlKeyState state;
    HostKey out[SDL_MAX_KEYS_PER_EVENT];
    // Returning 0 here is what prevents a double character, as the text event will deliver the
    // key.
    EXPECT_EQ(sdlMapEvent(keyDown(c.scancode, c.sym, c.mod), state, out), 0);
    ASSERT_EQ(sdlMapEvent(textInput(c.text), state, out), 1);
    EXPECT_EQ(out[0].action, HostKeyAction::KEY);
    EXPECT_EQ(out[0].key.character, c.character);
    EXPECT_EQ(out[0].key.scan, c.scan);
    // An SDL text event has no modifier field, so these flags can only have come from the press
    // before it.
    EXPECT_EQ(out[0].shiftFlags, sdlShiftFlags(c.mod));
  }
}

TEST(SdlKeyMap, TextWithoutKamenickyCodeIsDropped) {
  SdlKeyState state;
  HostKey out[SDL_MAX_KEYS_PER_EVENT];
  // "€" has no code; "ř" and "x" around it still arrive, in order.
  ASSERT_EQ(sdlMapEvent(textInput("ř€x"), state, out), 2);
  EXPECT_EQ(out[0].key.character, 0xA9);
  EXPECT_EQ(out[1].key.character, 'x');
  // No key press came before this text, so the scan code has to be found from the character: 0x2D
  // is the X key.
  EXPECT_EQ(out[1].key.scan, 0x2D);
}

TEST(SdlKeyMap, WindowCloseAndQuitAskToClose) {
  SdlKeyState state;
  HostKey out[SDL_MAX_KEYS_PER_EVENT];
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Quitting the application and closing the window arrive as different SDL events but lead to the
  // same action.
  ASSERT_EQ(sdlMapEvent(quit, state, out), 1);
  EXPECT_EQ(out[0].action, HostKeyAction::CLOSE);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(sdlMapEvent(close, state, out), 1);
  EXPECT_EQ(out[0].action, HostKeyAction::CLOSE);
  // Other window events, such as a request to redraw, must not be taken for a close.
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  EXPECT_EQ(sdlMapEvent(exposed, state, out), 0);
}

TEST(SdlKeyMap, ModifierKeysGiveNoKeyButTrackFlags) {
  SdlKeyState state;
  HostKey out[SDL_MAX_KEYS_PER_EVENT];
  // The press delivers no key, yet the state must record it so that the current shift flags are
  // known between keys.
  EXPECT_EQ(sdlMapEvent(keyDown(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), state, out), 0);
  EXPECT_EQ(state.shiftFlags, SHIFT_CTRL);
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  // The release event carries the modifiers that remain, here none, and the flags follow them.
  up.key.keysym.mod = 0;
  EXPECT_EQ(sdlMapEvent(up, state, out), 0);
  EXPECT_EQ(state.shiftFlags, 0);
}

}  // namespace
