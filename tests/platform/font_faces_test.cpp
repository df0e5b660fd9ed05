// The font faces shared between threads: the menus draw on the main thread
// while a script thread draws text, each with faces of its own, and both
// borrow characters their fonts lack from the same kept font orders. The
// races inside FreeType's library are out of ThreadSanitizer's sight (it is
// not built with it), so the lock FreeType's face making and freeing need is
// checked at each of them.
#include "platform/font_faces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/text_fonts.h"

namespace {

constexpr int kSide = 32;
constexpr uint32_t kKanji = 0x6F22;  // a character DejaVu Sans lacks

// Bits of ink the face draws for the character (ink clears bits).
int InkBits(PlatformFontFace* face, uint32_t codepoint) {
  std::vector<uint8_t> bits(kSide * kSide / 8, 0xFF);
  DrawGlyphMono(face, codepoint, bits.data(), kSide);
  int ink = 0;
  for (uint8_t byte : bits) ink += 8 - __builtin_popcount(byte);
  return ink;
}

// Faces made or freed, and those of them made or freed without the lock.
std::atomic<int> g_faceChanges{0};
std::atomic<int> g_unlockedFaceChanges{0};

void CountFaceChange(bool lockHeld) {
  ++g_faceChanges;
  if (!lockHeld) ++g_unlockedFaceChanges;
}

TEST(FontFaceThreads, TwoThreadsOpenFacesAndBorrowCharactersAtOnce) {
  ProjectFonts fonts;
  ASSERT_TRUE(fonts.Loaded());
  g_faceChanges = 0;
  g_unlockedFaceChanges = 0;
  SetFontLibraryLockCheck(CountFaceChange);
  constexpr int kRounds = 12;
  std::vector<int> inkless(2, 0);
  auto draw = [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      // A new face each round: opening, borrowing and closing all meet the
      // other thread's.
      PlatformFontFace* face = OpenFontFace("DejaVu Sans", 20 + thread, round % 2 == 1);
      if (face == nullptr || InkBits(face, kKanji) == 0) ++inkless[thread];
      CloseFontFace(face);
    }
  };
  std::thread other(draw, 1);
  draw(0);
  other.join();
  SetFontLibraryLockCheck(nullptr);
  EXPECT_EQ(inkless[0], 0);
  EXPECT_EQ(inkless[1], 0);
  // Each round makes and frees the face and the face it borrows from.
  EXPECT_GE(g_faceChanges.load(), 2 * kRounds * 4);
  EXPECT_EQ(g_unlockedFaceChanges.load(), 0) << "faces made or freed without the lock, of " << g_faceChanges.load();
}

}  // namespace
