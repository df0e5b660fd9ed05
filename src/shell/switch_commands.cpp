// The commands that tune the shell at run time: frame rate, input switches,
// the mouse cursor, the screen-saver block, background running, the logical
// screen size and the stopwatch run switches.
#include <cstdint>
#include <mutex>

#include "core/display_state.h"
#include "core/errors.h"
#include "core/input_state.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "core/settings.h"
#include "core/stopwatches.h"
#include "core/window_table.h"
#include "layer/layer_record.h"
#include "platform/clock.h"
#include "platform/cursors.h"
#include "platform/input_devices.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "script/arguments.h"
#include "script/command_handlers.h"
#include "script/task_step.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "shell/switch_commands.h"
#include "shell/window_objects.h"

namespace {

// Each slot number picks the argument layout that FetchCommandArguments reads for one command;
// when it reports a failure the command returns -1 before changing any state.
constexpr int kFrameRateSlot = 28;
constexpr int kInputEnableSlot = 49;
constexpr int kMouseSlot = 69;
constexpr int kScreenAndTimersSlot = 93;
constexpr int kValidateOnly101Slot = 101;

// The cursor made from a layer; replaced by the next one.
PlatformCursor* g_LayerCursor = nullptr;
// The hot spot for the next cursor made from a layer, kept between calls; arguments 8 and 9 of
// CmdMouse set it.
int32_t g_CursorHotX = 0;
int32_t g_CursorHotY = 0;


// The cursor's place in the main window's client area; false without one.
bool CursorInClient(PlatformWindow* window, int* x, int* y, int* originX, int* originY) {
  // Subtracts the client origin from the desktop cursor position: a cursor at desktop (500, 300)
  // over an origin of (100, 50) gives (400, 250). The origin is handed back as well so that
  // callers can turn client positions into desktop ones again.
  int desktopX = 0;
  int desktopY = 0;
  if (!GetClientOrigin(window, originX, originY) || !GetCursorDesktopPosition(&desktopX, &desktopY)) return false;
  *x = desktopX - *originX;
  *y = desktopY - *originY;
  return true;
}

// Moves the cursor along one axis only; `setX` picks which one, and the other axis keeps its
// current place. The script's value plus g_PaintOffset gives the client position: x = 10 with an
// offset of 20 and an origin at 100 puts the cursor at desktop x 130. When the position cannot be
// read, nothing moves.
void MoveCursorInClient(WindowObject* main, int64_t x, int64_t y, bool setX) {
  int currentX = 0;
  int currentY = 0;
  int originX = 0;
  int originY = 0;
  if (!CursorInClient(main->mWindow, &currentX, &currentY, &originX, &originY)) return;
  int targetX = setX ? static_cast<int>(x) + g_PaintOffset.mX : currentX;
  int targetY = setX ? currentY : static_cast<int>(y) + g_PaintOffset.mY;
  SetGlobalCursorPosition(originX + targetX, originY + targetY);
}

// The value is cut to 8 bits, so 256 acts as 0 and other values do nothing. Mode 0 hides the
// cursor and stops auto-hide. Mode 1 turns auto-hide on, and it shows a hidden cursor only when no
// idle hide is armed. Mode 2 always shows the cursor and disarms the idle hide. A show (1) or hide
// (2) request is raised together with each change of g_CursorShown.
void SetCursorMode(WindowObject* main, int64_t value) {
  switch (static_cast<uint8_t>(value)) {
    case 0:
      if (g_CursorShown != 0) {
        g_CursorRequest = 2;
        g_CursorShown = 0;
      }
      main->mCursorIdleArmed = 0;
      g_CursorAutoHide = 0;
      break;
    case 1:
      if (main->mCursorIdleArmed == 0 && g_CursorShown == 0) {
        g_CursorRequest = 1;
        g_CursorShown = 1;
      }
      g_CursorAutoHide = 1;
      break;
    case 2:
      g_CursorRequest = 1;
      g_CursorShown = 1;
      main->mCursorIdleArmed = 0;
      g_CursorAutoHide = 0;
      break;
    default:
      break;
  }
}

// Values 1 to 13 pass through as shapes; any other value, 0 and negatives included, gives the
// arrow.
SystemCursor CursorShapeOf(int64_t value) {
  return (value >= 1 && value <= 13) ? static_cast<SystemCursor>(value) : SystemCursor::kArrow;
}

// Pausing records when the pause began. Resuming moves the base forward by the paused time, so the
// stopwatch does not count the pause: paused at 1000 and resumed at 1500, a base of 200 becomes
// 700. A value that matches the current state, or that is neither 0 nor 1 after the 8-bit cut,
// changes nothing.
void SetStopwatchRunning(int k, int64_t value) {
  // The pause code shifts the bases under the lock; so do these switches.
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  auto v = static_cast<uint8_t>(value);
  if (g_StopwatchPausable[k] == 1 && v == 0) {
    g_StopwatchPausable[k] = 0;
    g_StopwatchPauseStart[k] = GetTimeMs();
  } else if (g_StopwatchPausable[k] == 0 && v == 1) {
    g_StopwatchPausable[k] = 1;
    g_StopwatchBase[k] += GetTimeMs() - static_cast<uint32_t>(g_StopwatchPauseStart[k]);
    g_StopwatchPauseStart[k] = 0;
  }
}

void SetLogicalScreenSize(int32_t width, int32_t height) {
  g_ClientWidth = width;
  g_ClientHeight = height;
  WindowObject* main = g_WindowTable[0];
  if (main != nullptr) {
    main->mWidth = width;
    main->mHeight = height;
  }
  // In a normal window the configured and presented sizes follow the new logical size. When full
  // screen or maximised, they keep the configured size, and only the back buffer is resized to it,
  // then the window is blanked.
  if (g_FullScreen == 0 && g_Maximized == 0) {
    g_ConfiguredWidth = width;
    g_ConfiguredHeight = height;
    g_PresentWidth = width;
    g_PresentHeight = height;
  } else {
    ResizeBackBuffer(width, height, g_ConfiguredWidth, g_ConfiguredHeight);
    if (main != nullptr) BlankWindow(main);
  }
  // The device's back buffer and read-back have the logical size: make it
  // again at the new one now.
  if (g_GpuDrawing != 0) ResetDirect3DDevice();
}

}  // namespace

// The shown rates take the counts made so far, and a new counting second starts now.
void SetFrameRate(int32_t fps) {
  // The pacing divides by the rate: a rate below 1 paces as 1.
  g_FrameRate = fps < 1 ? 1 : fps;
  g_ShownStepRate = g_StepsThisSecond;
  g_ShownDrawRate = g_DrawnThisSecond;
  g_StepsThisSecond = 0;
  g_DrawnThisSecond = 0;
  g_SecondStart = GetTimeMs();
}

// Stretches one black pixel over the configured size, which clears the whole client area.
void BlankWindow(WindowObject* window) {
  if (window == nullptr || window->mWindow == nullptr) return;
  static const unsigned char kBlack[4] = {0, 0, 0, 0};
  PlatformBlit blit;
  blit.mPixels = kBlack;
  blit.mImageWidth = 1;
  blit.mImageHeight = 1;
  blit.mSrcWidth = 1;
  blit.mSrcHeight = 1;
  blit.mDstWidth = g_ConfiguredWidth;
  blit.mDstHeight = g_ConfiguredHeight;
  BlitToPlatformWindow(window->mWindow, blit);
}

// The layer must have exactly the asked size and pixels. CmdMouse passes the layer's own size, so
// there only a layer without pixels fails the size check. On any failure `*cursor` stays null.
int CreateCursorFromLayer(const LayerRecord* layer, int32_t width, int32_t height, int32_t hotX, int32_t hotY,
                          PlatformCursor** cursor) {
  *cursor = nullptr;
  if (layer == nullptr || layer->mWidth != width || layer->mHeight != height || layer->mPixels == nullptr) {
    ShowMessageBox(nullptr, "CURSOR ERR.\r\nレイヤサイズが %dx%d ではありません。", width, height);
    return -1;
  }
  *cursor = CreatePixelCursor(layer->mPixels, width, height, hotX, hotY);
  if (*cursor == nullptr) {
    ShowMessageBox(nullptr, "CURSOR CreateIconIndirect エラー");
    return -1;
  }
  return 0;
}

int32_t CmdFrameRate() {
  if (FetchCommandArguments(kFrameRateSlot) != 0) return -1;
  // The rate goes through SetFrameRate's clamp; the frame-skip value in argument 1 is stored as
  // given.
  if (HasArg(0)) SetFrameRate(static_cast<int32_t>(ArgInt(0)));
  if (HasArg(1)) g_FrameSkip = static_cast<int32_t>(ArgInt(1));
  return 0;
}

int32_t CmdInputEnable() {
  if (FetchCommandArguments(kInputEnableSlot) != 0) return -1;
  if (HasArg(0)) g_KeyboardInputOn = static_cast<uint8_t>(ArgInt(0));
  if (HasArg(1)) g_JoystickInputOn = static_cast<uint8_t>(ArgInt(1));
  // A cursor show or hide request is raised only when mouse input actually changes between 0 and
  // 1.
  if (HasArg(2)) {
    auto on = static_cast<uint8_t>(ArgInt(2));
    if (g_MouseInputOn == 1 && on == 0) {
      g_CursorRequest = 2;
      g_CursorShown = 0;
    } else if (g_MouseInputOn == 0 && on == 1) {
      g_CursorRequest = 1;
      g_CursorShown = 1;
    }
    g_MouseInputOn = on;
  }
  return 0;
}

int32_t CmdMouse() {
  if (FetchCommandArguments(kMouseSlot) != 0) return -1;
  WindowObject* main = g_WindowTable[0];
  // Without a main window the arguments are still checked, but none of them are applied.
  if (main == nullptr) return 0;
  if (HasArg(0)) SetCursorMode(main, ArgInt(0));
  if (HasArg(1)) g_CursorIdleDelay = static_cast<int32_t>(ArgInt(1));
  if (HasArg(2)) main->mShowCursorOnMove = static_cast<uint8_t>(ArgInt(2));
  if (HasArg(3)) main->mShowCursorOnButtons = static_cast<uint8_t>(ArgInt(3));
  if (HasArg(4)) main->mShowCursorOnWheel = static_cast<uint8_t>(ArgInt(4));
  if (HasArg(5)) {
    // The script's coordinate is stored and the cursor is moved there at once.
    main->mCursorX = static_cast<int32_t>(ArgInt(5));
    MoveCursorInClient(main, main->mCursorX, 0, true);
  }
  if (HasArg(6)) {
    main->mCursorY = static_cast<int32_t>(ArgInt(6));
    MoveCursorInClient(main, 0, main->mCursorY, false);
  }
  if (HasArg(7)) SetSystemCursorShape(CursorShapeOf(ArgInt(7)));
  // The 16-bit cast wraps large values: 65535 becomes -1.
  if (HasArg(8)) g_CursorHotX = static_cast<int16_t>(ArgInt(8));
  if (HasArg(9)) g_CursorHotY = static_cast<int16_t>(ArgInt(9));
  // A path that does not normalise fails the command. A missing layer or one without a payload
  // returns 0 and keeps the current cursor. Otherwise the old layer cursor is destroyed before the
  // new one is made, so a failed build leaves no layer cursor.
  if (HasArg(10)) {
    const char* text = g_ArgString[ArgSlot(10)];
    char path[kObjectPathBytes];
    if (NormalizeObjectPath(path, text != nullptr ? text : "", g_LayerPathBase, 0) < 0) return -1;
    ObjectTreeNode* node = FindObjectByPath(g_LayerRoot, path, kPathAny);
    if (node == nullptr || node->mPayload == nullptr) return 0;
    const auto* layer = static_cast<const LayerRecord*>(node->mPayload);
    DestroyPixelCursor(g_LayerCursor);
    g_LayerCursor = nullptr;
    PlatformCursor* cursor = nullptr;
    if (CreateCursorFromLayer(layer, layer->mWidth, layer->mHeight, g_CursorHotX, g_CursorHotY, &cursor) == 0) {
      g_LayerCursor = cursor;
      SetPixelCursor(cursor);
    }
  }
  return 0;
}

int32_t CmdScreenAndTimers() {
  if (FetchCommandArguments(kScreenAndTimersSlot) != 0) return -1;
  if (HasArg(0)) {
    g_BlockScreenSaver = static_cast<uint8_t>(ArgInt(0));
    ApplyScreenSaverBlock();
  }
  if (HasArg(1)) {
    const WindowObject* main = g_WindowTable[0];
    // The background-running switch is taken only while the main window is active.
    if (main != nullptr && main->mActive != 0) g_RunInBackground = static_cast<uint8_t>(ArgInt(1));
  }
  // Width and height must both be given and positive; one alone is ignored.
  if (HasArg(2) && HasArg(3) && ArgInt(2) > 0 && ArgInt(3) > 0) {
    SetLogicalScreenSize(static_cast<int32_t>(ArgInt(2)), static_cast<int32_t>(ArgInt(3)));
  }
  // Arguments 4 onward each switch one stopwatch, in stopwatch order.
  for (int k = 0; k < kStopwatchCount; ++k) {
    if (HasArg(4 + k)) SetStopwatchRunning(k, ArgInt(4 + k));
  }
  return 0;
}

// Only checks this command's arguments; nothing else changes.
int32_t CmdValidateOnly101() { return FetchCommandArguments(kValidateOnly101Slot) != 0 ? -1 : 0; }

// Frees the layer cursor and returns the hot spot and cursor shapes to their defaults.
void ResetSwitchCommandState() {
  DestroyPixelCursor(g_LayerCursor);
  g_LayerCursor = nullptr;
  g_CursorHotX = 0;
  g_CursorHotY = 0;
  ResetCursorShapes();
}
