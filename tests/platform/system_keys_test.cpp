// Which keys are system keys (for the window's menus, never typed): F10 and
// keys held with Alt. On a keyboard whose right Alt is AltGr (most layouts
// outside the US), that key is no Alt: it types a key's third character,
// which a focused edit field takes as typed text.
#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/edit_field.h"
#include "platform/window.h"
#include "support/x11_session.h"

namespace {

SDL_Keysym Key(SDL_Scancode scancode, uint16_t modifiers) {
  SDL_Keysym key{};
  key.scancode = scancode;
  key.mod = modifiers;
  return key;
}

// A key typed into the field as SDL reports it: the press, then its text.
void TypeIntoField(PlatformWindow* window, uint16_t modifiers, const char* text) {
  SDL_Event press{};
  press.type = SDL_KEYDOWN;
  press.key.windowID = SDL_GetWindowID(GetSdlWindow(window));
  press.key.state = SDL_PRESSED;
  press.key.keysym = Key(SDL_SCANCODE_Q, modifiers);
  TranslatePlatformWindowEvent(press);
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  typed.text.windowID = press.key.windowID;
  std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
  TranslatePlatformWindowEvent(typed);
}

TEST(SystemKeysTest, AltGrIsNoAltAndTypesItsCharacter) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  PlatformWindowDesc desc;
  desc.mWidth = 200;
  desc.mHeight = 100;
  desc.mVisible = true;
  PlatformWindow* window = CreatePlatformWindow(desc);
  ASSERT_NE(window, nullptr);
  PlatformEditField* field = CreatePlatformEditField(window, 0, 0, 150, 20, "", 256);
  ASSERT_NE(field, nullptr);
  FocusPlatformEditField(field, true);

  // A US keyboard: both Alt keys are Alt.
  EXPECT_TRUE(IsSystemKey(Key(SDL_SCANCODE_F10, KMOD_NONE)));
  EXPECT_TRUE(IsSystemKey(Key(SDL_SCANCODE_G, KMOD_LALT)));
  EXPECT_TRUE(IsSystemKey(Key(SDL_SCANCODE_G, KMOD_RALT)));
  EXPECT_FALSE(IsSystemKey(Key(SDL_SCANCODE_G, KMOD_NONE)));
  TypeIntoField(window, KMOD_RALT, "q");
  EXPECT_EQ(GetPlatformEditFieldText(field), "") << "a key typed with Alt was typed";

  // A German keyboard: the right Alt key is AltGr, and AltGr with Q types @.
  x11.RetypeKey(XK_Alt_R, XK_ISO_Level3_Shift);
  SDL_Event changed{};
  changed.type = SDL_KEYMAPCHANGED;
  TranslatePlatformWindowEvent(changed);
  EXPECT_FALSE(IsSystemKey(Key(SDL_SCANCODE_G, KMOD_RALT))) << "AltGr was taken for Alt";
  EXPECT_TRUE(IsSystemKey(Key(SDL_SCANCODE_G, KMOD_LALT)));
  TypeIntoField(window, KMOD_RALT, "@");
  EXPECT_EQ(GetPlatformEditFieldText(field), "@") << "the character typed with AltGr was lost";

  DestroyPlatformEditField(field);
  DestroyPlatformWindow(window);
}

}  // namespace
