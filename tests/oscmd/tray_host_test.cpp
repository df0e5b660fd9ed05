// The tray icon as a desktop's tray meets it: a StatusNotifier watcher of
// the test's own on a private session bus takes the game's item, and a host's
// calls (its properties, its clicks, its menu through com.canonical.dbusmenu)
// reach the game, read back from the X server (bare and under openbox) and
// from the script; the program shows, changes and removes its icon without a
// GLib or GTK message.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/message_ids.h"
#include "core/window_table.h"
#include "oscmd/menu_sets.h"
#include "platform/messages.h"
#include "script/variables.h"
#include "shell/window_objects.h"
#include "support/command_table.h"
#include "support/desktops.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/tray_host.h"
#include "support/x11_session.h"

namespace {

constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;
// The icon's colour, 0xAARRGGBB.
constexpr uint32_t kIconColour = 0xFF2080C0;
// The script keeps the last menu command it saw here.
constexpr uint16_t kChosenVariable = 1000;
// The last menu command (read and cleared by the script).
constexpr uint16_t kMenuCommandVariable = 132;
constexpr int kOpenCommand = 8;
constexpr int kRemoveCommand = 9;
constexpr const char* kTip = "Tray tip";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

ScriptData NewGameData(const char* title) {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = kGameWidth;
  data.mConfig.mHeight = kGameHeight;
  data.mConfig.mTitle = title;
  for (uint16_t number : {kChosenVariable, kMenuCommandVariable}) {
    VariableDefinition definition;
    definition.mVariable = number;
    definition.mType = 1;
    data.mDefinitions.push_back(definition);
  }
  return data;
}

// The tray menu "tray/": Open, a separator, Remove.
void AddTrayMenu(ScriptAssembler& code) {
  code.Op("menu", {{"path", Str("tray/")}, {"text", Str("Tray")}, {"order", Num(1)}});
  code.Op("menu",
          {{"path", Str("tray/open")}, {"text", Str("&Open")}, {"order", Num(1)}, {"command", Num(kOpenCommand)}});
  code.Op("menu", {{"path", Str("tray/line")}, {"text", Str("")}, {"order", Num(2)}});
  code.Op("menu",
          {{"path", Str("tray/remove")}, {"text", Str("Remove")}, {"order", Num(3)}, {"command", Num(kRemoveCommand)}});
}

void AddIconLayer(ScriptAssembler& code) { AddFilledLayer(code, "icon", 16, 16, kIconColour); }

// A game that shows its tray icon with the tray menu and keeps each menu
// command it is given; Remove takes the icon away.
ScriptData TrayGame() {
  ScriptData data = NewGameData("tray game");
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  AddIconLayer(code);
  AddTrayMenu(code);
  code.Op("tray", {{"show", Num(1)}, {"tip", Str(kTip)}, {"icon", Str("icon.1")}, {"menu", Str("tray/")}});
  const Expr command = Var(kMenuCommandVariable);
  code.Loop(Num(-1));  // endless
  code.If(Bin(command, Num(0), '!'));
  code.Op("assign", {{"target", Var(kChosenVariable)}, {"value", command}});
  code.If(Bin(command, Num(kRemoveCommand), '='));
  code.Op("tray", {{"show", Num(0)}});
  code.EndIf();
  code.Op("assign", {{"target", command}, {"value", Num(0)}});
  code.EndIf();
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

int64_t Chosen() { return GetIntElement(kChosenVariable, 0); }

// The window messages that wait, without a frame (a frame would run a
// pending popup's own loop).
void DispatchWaitingMessages() {
  while (PeekWindowMessage()) {
    WindowMessage message{};
    if (!GetWindowMessage(&message)) return;
    DispatchWindowMessage(message);
  }
}

class TrayHostDesktopTest : public testing::TestWithParam<Desktop> {
 protected:
  // The game runs on the desktop with its icon on the host's tray.
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
    if (!host.Start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(TrayGame())));
    ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
    object = g_WindowTable[0];
    ASSERT_NE(object, nullptr);
    main = X11Session::XWindowOf(object->mWindow);
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(main) && host.Items().size() == 1; }, kWaitLimitMs))
        << "the game's window came up without its tray icon";
    mItem = host.Items()[0];
  }

  // The window's place in the stacking order of the screen's top-level
  // windows (a window manager's frame stands for the window it holds); -1
  // when it is not there.
  int StackPlace(uint64_t window) {
    std::vector<uint64_t> order = x11.StackingOrder();
    for (size_t place = 0; place < order.size(); ++place) {
      if (x11.IsWithin(window, order[place])) return static_cast<int>(place);
    }
    return -1;
  }

  // A call the host makes to the game's item, the game's loop running
  // meanwhile; the reply, which must come without an error.
  GVariant* CallGame(const char* path, const char* interface, const char* method, GVariant* parameters,
                     const std::function<void()>& pump = [] { RunLoopPass(); }) {
    std::string error;
    GVariant* reply = host.Call(mItem.mService, path, interface, method, parameters, pump, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << error;
    return reply;
  }
  void Click(const char* method, GVariant* parameters, const std::function<void()>& pump = [] { RunLoopPass(); }) {
    GVariant* reply = CallGame(mItem.mPath.c_str(), kItemInterface, method, parameters, pump);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // A property's value, unwrapped; null (a failure noted) without one.
  GVariant* Property(const char* name) {
    std::string error;
    GVariant* value = host.ItemProperty(mItem, name, [] { RunLoopPass(); }, &error);
    EXPECT_NE(value, nullptr) << name << ": " << error;
    return value;
  }
  std::string StringProperty(const char* name) {
    GVariant* value = Property(name);
    if (value == nullptr) return "";
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    return text;
  }
  // Where the item serves its menu (its Menu property).
  std::string MenuPath() {
    GVariant* value = Property("Menu");
    if (value == nullptr) return "";
    std::string path =
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    return path;
  }

  // The menu's top entries as (id, label, type) from GetLayout.
  struct MenuEntry {
    int mId = 0;
    std::string mLabel;
    std::string mType;
  };
  std::vector<MenuEntry> MenuLayout(const std::string& menuPath) {
    std::vector<MenuEntry> entries;
    GVariant* reply = CallGame(menuPath.c_str(), kMenuInterface, "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return entries;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (size_t i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* properties = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &entry.mId, &properties, nullptr);
      const char* text = nullptr;
      if (g_variant_lookup(properties, "label", "&s", &text)) entry.mLabel = text;
      if (g_variant_lookup(properties, "type", "&s", &text)) entry.mType = text;
      entries.push_back(entry);
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
  }

  X11Session x11;
  TrayHost host;
  TempFolder folder{false};
  // The game ends before the bus and the server go.
  EndGameAtExit endGame;
  WindowObject* object = nullptr;
  uint64_t main = 0;
  TrayHost::Item mItem;
};

TEST_P(TrayHostDesktopTest, TheItemShowsTheTipTheLayersIconAndAMenu) {
  EXPECT_EQ(StringProperty("Title"), kTip);
  EXPECT_EQ(StringProperty("Status"), "Active");
  if (GVariant* tip = Property("ToolTip")) {
    ASSERT_STREQ(g_variant_get_type_string(tip), "(sa(iiay)ss)");
    const char* title = nullptr;
    g_variant_get_child(tip, 2, "&s", &title);
    EXPECT_STREQ(title, kTip);
    g_variant_unref(tip);
  }
  GVariant* pixmaps = Property("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_STREQ(g_variant_get_type_string(pixmaps), "a(iiay)");
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  int width = 0;
  int height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  g_variant_unref(pixmaps);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  size_t size = 0;
  const auto* argb = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(size, 16u * 16u * 4u);
  // Every pixel in network order: A, R, G, B.
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t pixel =
        (uint32_t{argb[i]} << 24) | (uint32_t{argb[i + 1]} << 16) | (uint32_t{argb[i + 2]} << 8) | argb[i + 3];
    ASSERT_EQ(pixel, kIconColour) << "pixel " << i / 4;
  }
  g_variant_unref(bytes);
  const std::string menuPath = MenuPath();
  ASSERT_FALSE(menuPath.empty());
  std::vector<MenuEntry> entries = MenuLayout(menuPath);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].mLabel, "_Open");
  EXPECT_EQ(entries[1].mType, "separator");
  EXPECT_EQ(entries[2].mLabel, "Remove");
  EXPECT_EQ(g_LastErrorText, "");
}

// The host's primary click (a left click on the icon) brings the game to
// the front with the keyboard, from behind another program's window that
// has it.
TEST_P(TrayHostDesktopTest, ActivateBringsTheGameToTheFrontWithTheKeyboard) {
  const uint64_t other = x11.CreatePlainWindow(800, 600);
  RunLoopUntil([] { return false; }, 100);
  if (GetParam().mWindowManager) x11.ActivateWindow(other);
  x11.FocusWindow(other);
  ASSERT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), other) && object->mActive == 0; },
                           kWaitLimitMs));
  ASSERT_GT(StackPlace(other), StackPlace(main));
  Click("Activate", g_variant_new("(ii)", 10, 10));
  EXPECT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), main) && object->mActive != 0; },
                           kWaitLimitMs))
      << "the keyboard stayed with the other window";
  EXPECT_GT(StackPlace(main), StackPlace(other)) << "the game stayed behind";
  x11.DestroyPlainWindow(other);
  EXPECT_EQ(g_LastErrorText, "");
}

TEST_P(TrayHostDesktopTest, TheMenuAndTheHostsOtherClicksReachTheScript) {
  {
    SCOPED_TRACE("an entry clicked in the item's menu");
    const std::string menuPath = MenuPath();
    ASSERT_FALSE(menuPath.empty());
    std::vector<MenuEntry> entries = MenuLayout(menuPath);
    ASSERT_FALSE(entries.empty());
    GVariant* reply = CallGame(menuPath.c_str(), kMenuInterface, "Event",
                               g_variant_new("(isvu)", entries[0].mId, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) g_variant_unref(reply);
    EXPECT_TRUE(RunLoopUntil([] { return Chosen() == kOpenCommand; }, kWaitLimitMs)) << "the script saw " << Chosen();
  }
  {
    SCOPED_TRACE("the middle click and the wheel are answered and open nothing");
    Click("SecondaryActivate", g_variant_new("(ii)", 10, 10), DispatchWaitingMessages);
    Click("Scroll", g_variant_new("(is)", 120, "vertical"), DispatchWaitingMessages);
    DispatchWaitingMessages();
    EXPECT_EQ(g_PendingPopup, 0);
  }
  {
    SCOPED_TRACE("the menu gesture opens the tray menu, whose choice reaches the script");
    Click("ContextMenu", g_variant_new("(ii)", 10, 10), DispatchWaitingMessages);
    DispatchWaitingMessages();
    ASSERT_EQ(g_PendingPopup, kTrayPopupSet);
    // The player picks Remove (past the separator) in the popup the next
    // frame opens.
    constexpr uint64_t kDown = 0x28;
    constexpr uint64_t kEnter = 0x0D;
    for (uint64_t key : {kDown, kDown, kEnter}) PostWindowMessage(object->mWindow, kMsgKeyDown, key, 0);
    EXPECT_TRUE(RunLoopUntil([] { return Chosen() == kRemoveCommand; }, kWaitLimitMs)) << "the script saw " << Chosen();
  }
  {
    SCOPED_TRACE("the removed icon leaves the tray");
    EXPECT_TRUE(RunLoopUntil([&] { return host.Items().empty(); }, kWaitLimitMs));
  }
  EXPECT_EQ(g_LastErrorText, "");
}

// The program shows its icon, changes its tip, its picture and its menu,
// removes it and shows it again, then ends: with the tray there all along,
// and with the session bus gone while the icon is shown (a session that
// ends before the game). GLib's debug switch makes any critical or warning
// of GLib, GTK or the menu's library end the program at once.
struct ProgramCase {
  const char* mName;
  bool mBusGoes;
  // The script runs on a thread of its own while the main thread pumps
  // the window messages and the tray's calls.
  bool mThreadedStepping;
};

void PrintTo(const ProgramCase& programCase, std::ostream* out) { *out << programCase.mName; }

class TrayProgramTest : public testing::TestWithParam<ProgramCase> {};

// The folder the test makes in the game folder when the game may go on.
constexpr const char* kGoFolder = "go";
constexpr uint16_t kGoVariable = 1001;
// The folder the game makes at the end of its script.
constexpr const char* kDoneFolder = "done";

ScriptData TrayProgram(bool threadedStepping) {
  ScriptData data = NewGameData("tray program");
  data.mConfig.mThreadedStep = threadedStepping ? 1 : 0;
  VariableDefinition go;
  go.mVariable = kGoVariable;
  go.mType = 1;
  data.mDefinitions.push_back(go);
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  AddIconLayer(code);
  AddTrayMenu(code);
  code.Op("menu", {{"path", Str("other/")}, {"text", Str("Other")}, {"order", Num(2)}});
  code.Op("menu", {{"path", Str("other/quit")}, {"text", Str("Quit")}, {"order", Num(1)}, {"command", Num(5)}});
  code.Op("tray", {{"show", Num(1)}, {"tip", Str(kTip)}, {"icon", Str("icon.1")}, {"menu", Str("tray/")}});
  code.Loop(Num(-1));  // until the test says go
  code.Op("file_info", {{"path", Str(kGoFolder)}, {"exists", Num(1)}, {"out", Var(kGoVariable)}});
  code.If(Bin(Var(kGoVariable), Num(0), '!'));
  code.Break();
  code.EndIf();
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  auto settle = [&code] { code.Op("wait", {{"frames", Num(10)}}); };
  code.Op("tray", {{"show", Num(1)}, {"tip", Str("Another tip")}});
  settle();
  code.Op("tray", {{"menu", Str("other/")}});
  settle();
  code.Op("tray", {{"show", Num(0)}});
  settle();
  code.Op("tray", {{"show", Num(1)}, {"icon", Str("icon.1")}});
  settle();
  // The game ran to its end (a close request would end it with 0 too).
  code.Op("file", {{"folder", Str(kDoneFolder)}, {"mkdir", Num(1)}});
  code.Op("end");
  AddScript(data, code, "main");
  return data;
}

TEST_P(TrayProgramTest, ShowingChangingAndRemovingTheIconPrintsNoGLibOrGtkMessage) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  TrayHost host;
  if (!host.Start(&why)) GTEST_SKIP() << why;
  TempFolder game{false};
  TempFolder runtime{false};
  ScriptData data = TrayProgram(GetParam().mThreadedStepping);
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));
  // The test's bus has no accessibility bus beside it, as a desktop's has:
  // GTK, wherever it starts, is told not to look for one.
  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()},
                                           {"ORVANE_UNATTENDED=1", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path(),
                                            "DBUS_SESSION_BUS_ADDRESS=" + host.Address(), "NO_AT_BRIDGE=1",
                                            "G_DEBUG=fatal-warnings"});
  bool shown = WaitUntil([&] { return host.Registrations() == 1 || !IsProgramRunning(program); }, kWaitLimitMs) &&
               host.Registrations() == 1;
  if (GetParam().mBusGoes) host.Stop();
  game.WriteFile(std::string(kGoFolder) + "/now", "");
  ProgramResult result = FinishProgram(&program, ScaleLimitForSanitizers(30000));
  EXPECT_TRUE(shown) << "the icon never came to the tray";
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, 0) << result.mOutput;
  EXPECT_TRUE(game.Exists(kDoneFolder)) << "the game ended before its script did";
  for (const char* message : {"CRITICAL", "WARNING", "Gtk-", "GLib"}) {
    EXPECT_EQ(result.mOutput.find(message), std::string::npos) << result.mOutput;
  }
  if (!GetParam().mBusGoes) {
    EXPECT_EQ(host.Registrations(), 2) << "the icon was not on the tray each time it was shown";
    // The bus tells the watcher of the program's end in its own time.
    EXPECT_TRUE(WaitUntil([&] { return host.Items().empty(); }, kWaitLimitMs)) << "the icon stayed on the tray";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, TrayProgramTest,
                         testing::Values(ProgramCase{"TrayThroughout", false, false},
                                         ProgramCase{"BusGoesAway", true, false},
                                         ProgramCase{"TrayThroughoutOnTheScriptThread", false, true}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.mName); });

INSTANTIATE_TEST_SUITE_P(Desktops, TrayHostDesktopTest, testing::ValuesIn(kDesktops), DesktopName);

}  // namespace
