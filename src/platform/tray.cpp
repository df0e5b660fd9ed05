#include "platform/tray.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/gtk_lock.h"
#include "platform/messages.h"
#include "platform/text_codec.h"
#include "platform/threads.h"
#include "platform/window_thread.h"

namespace {

const TrayHooks* g_trayHooks = nullptr;

// The tray messages the window procedure knows: the message, the icon's id
// and the mouse messages a click on the icon sends (the system's values).
constexpr uint32_t kTrayMessage = kMsgUser + 10;
constexpr uint64_t kTrayIconId = 123;
constexpr int64_t kTrayLeftButtonDown = 0x0201;
constexpr int64_t kTrayRightButtonUp = 0x0205;
constexpr int64_t kTrayMiddleButtonUp = 0x0208;

// The desktop's notification area is a StatusNotifier host. The icon is an
// item served here on the session bus, its menu a com.canonical.dbusmenu
// object beside it; a watcher on the bus (org.kde.StatusNotifierWatcher)
// hands the item to the hosts. Hosts call the item's methods for clicks:
// Activate is the primary (left) click, ContextMenu the menu gesture,
// SecondaryActivate the middle click.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// The program's own icon where no layer gives one: the desktop's theme icon
// for a game.
constexpr const char* kProgramIconName = "applications-games";
// A call to the bus or the watcher that gets no answer in this time is
// taken as no tray.
constexpr int kBusCallTimeoutMs = 1000;
// How long a cancelled attempt to reach the bus is given to end.
constexpr int kBusCancelGraceMs = 100;

constexpr const char* kItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The item while the icon is shown. Every field is used under GtkLock: the
// show and the removal may run on the script thread, the bus's calls are
// served by the main thread's pump.
struct TrayItem {
  // The session bus: the process's shared connection, which the menu
  // server uses too (the menu must be on the item's own connection).
  GDBusConnection* mBus = nullptr;
  GDBusNodeInfo* mInterface = nullptr;
  std::string mName;  // the item's well-known name on the bus
  unsigned mRegistration = 0;
  unsigned mWatcherWatch = 0;
  DbusmenuServer* mMenuServer = nullptr;
  PlatformWindow* mWindow = nullptr;
  std::string mTitle;            // the tip, UTF-8
  std::vector<uint8_t> mPixmap;  // A, R, G, B; empty: the program's icon
  std::string mIconFile;         // the same icon as a file; empty: none
};
TrayItem g_tray;
unsigned g_itemSerial = 0;

// --- The icon's file --------------------------------------------------------

// Writes 16 x 16 B, G, R, A pixels as an RGBA PNG; false on a write error.
bool WriteIconPng(FILE* file, png_structp png, png_infop info, const uint8_t* pixels) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, kTrayIconSide, kTrayIconSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_byte row[kTrayIconSide * 4];
  for (int y = 0; y < kTrayIconSide; ++y) {
    for (int x = 0; x < kTrayIconSide; ++x) {
      const uint8_t* from = pixels + (y * kTrayIconSide + x) * 4;
      row[x * 4] = from[2];
      row[x * 4 + 1] = from[1];
      row[x * 4 + 2] = from[0];
      row[x * 4 + 3] = from[3];
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// --- The menu ---------------------------------------------------------------

// A chosen entry: its command goes to the window, as a chosen popup item's
// does; id 0 is the entry of an empty menu, which asks the window for its
// own popup.
void OnEntryChosen(DbusmenuMenuitem*, unsigned, void* data) {
  auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
  PlatformWindow* window = g_tray.mWindow;
  if (window == nullptr) return;
  if (id == 0) {
    PostWindowMessage(window, kTrayMessage, kTrayIconId, kTrayRightButtonUp);
  } else {
    PostWindowMessage(window, kMsgCommand, id, 0);
  }
}

// "&" marks a mnemonic in the engine's texts, "_" in the menu's labels: a
// plain "_" is doubled, "&&" is one "&".
std::string MnemonicLabel(const std::string& text) {
  std::string utf8 = ConvertCp932ToUtf8(text);
  std::string label;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '_') {
      label += "__";
    } else if (utf8[i] == '&' && i + 1 < utf8.size() && utf8[i + 1] == '&') {
      label += '&';
      ++i;
    } else if (utf8[i] == '&') {
      label += '_';
    } else {
      label += utf8[i];
    }
  }
  return label;
}

// Fills `parent` with the entries, sub-menus included.
void AppendMenuEntries(DbusmenuMenuitem* parent, const std::vector<TrayMenuEntry>& entries) {
  for (const TrayMenuEntry& entry : entries) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (entry.mText.empty()) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, FALSE);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, MnemonicLabel(entry.mText).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.mEnabled ? TRUE : FALSE);
      if (entry.mChecked) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
      }
      if (!entry.mChildren.empty()) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        AppendMenuEntries(item, entry.mChildren);
      } else {
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(OnEntryChosen),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(entry.mId)));
      }
    }
    dbusmenu_menuitem_child_append(parent, item);
    g_object_unref(item);
  }
}

// The menu server looks the session bus up in the background, holding a
// reference to itself until it has put the menu on the bus. The show waits
// for that (for a while): a bus that went away meanwhile would have the
// server subscribe on a closed connection, which GLib reports as critical.
void WaitForMenuServer() {
  GObject* server = G_OBJECT(g_tray.mMenuServer);
  const int64_t limit = g_get_monotonic_time() + int64_t{kBusCallTimeoutMs} * 1000;
  while (g_atomic_int_get(&server->ref_count) > 1 && g_get_monotonic_time() < limit) {
    if (g_main_context_iteration(nullptr, FALSE) == FALSE) g_usleep(1000);
  }
}

void SetMenu(const TrayIconRequest& request) {
  std::vector<TrayMenuEntry> entries = request.mMenu;
  if (entries.empty()) {
    TrayMenuEntry open;
    open.mText = request.mTip != nullptr && request.mTip[0] != '\0' ? request.mTip : "Menu";
    entries.push_back(open);
  }
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  AppendMenuEntries(root, entries);
  if (g_tray.mMenuServer == nullptr) {
    g_tray.mMenuServer = dbusmenu_server_new(kMenuPath);
    WaitForMenuServer();
  }
  dbusmenu_server_set_root(g_tray.mMenuServer, root);
  g_object_unref(root);
}

// --- The item ---------------------------------------------------------------

GVariant* NewPixmaps(const std::vector<uint8_t>& argb) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (!argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", kTrayIconSide, kTrayIconSide, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

GVariant* NoPixmaps() { return NewPixmaps({}); }

std::string IconName() {
  if (!g_tray.mIconFile.empty()) return g_tray.mIconFile;
  return g_tray.mPixmap.empty() ? kProgramIconName : "";
}

GVariant* GetItemProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                          void*) {
  ServingLockGuard gtk(GtkLock());
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string("orvane");
  if (property == "Title") return g_variant_new_string(g_tray.mTitle.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string(IconName().c_str());
  if (property == "IconPixmap") return NewPixmaps(g_tray.mPixmap);
  if (property == "IconThemePath" || property == "OverlayIconName" || property == "AttentionIconName" ||
      property == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return NoPixmaps();
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", NoPixmaps(), g_tray.mTitle.c_str(), "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
  return nullptr;
}

// A host's click on the icon reaches the window as the tray message of the
// matching mouse message; a scroll has no meaning for the icon.
void CallItemMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                    GDBusMethodInvocation* invocation, void*) {
  const std::string name = method;
  int64_t click = 0;
  if (name == "Activate") {
    click = kTrayLeftButtonDown;
  } else if (name == "ContextMenu") {
    click = kTrayRightButtonUp;
  } else if (name == "SecondaryActivate") {
    click = kTrayMiddleButtonUp;
  }
  {
    ServingLockGuard gtk(GtkLock());
    if (click != 0 && g_tray.mWindow != nullptr) PostWindowMessage(g_tray.mWindow, kTrayMessage, kTrayIconId, click);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kItemVTable = {CallItemMethod, GetItemProperty, nullptr, {}};

// The watcher takes the item by its name; a watcher that comes later (a
// panel started again) is told again.
void OnWatcherAppeared(GDBusConnection* bus, const char*, const char*, void*) {
  ServingLockGuard gtk(GtkLock());
  if (bus != g_tray.mBus || g_tray.mName.empty()) return;
  // No answer is awaited: a watcher may read the item's properties before
  // it answers, and the item answers only in the pump.
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", g_tray.mName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kBusCallTimeoutMs, nullptr, nullptr, nullptr);
}

// A call to the bus itself whose reply is one value; false when it fails.
bool CallBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType, GVariant** reply) {
  GVariant* result = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method, parameters,
                                                 G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs,
                                                 nullptr, nullptr);
  if (result == nullptr) return false;
  if (reply != nullptr) {
    *reply = result;
  } else {
    g_variant_unref(result);
  }
  return true;
}

void EmitItemSignal(const char* name, GVariant* parameters) {
  g_dbus_connection_emit_signal(g_tray.mBus, nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
}

// Runs the main context's pending work (the bus's calls and replies).
void DrainTrayEvents() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

void ReleaseItem() {
  TrayItem& tray = g_tray;
  if (tray.mWatcherWatch != 0) g_bus_unwatch_name(tray.mWatcherWatch);
  if (tray.mRegistration != 0) g_dbus_connection_unregister_object(tray.mBus, tray.mRegistration);
  // The watcher sees the name go and drops the item from the tray.
  if (!tray.mName.empty() && tray.mBus != nullptr && !g_dbus_connection_is_closed(tray.mBus)) {
    CallBus(tray.mBus, "ReleaseName", g_variant_new("(s)", tray.mName.c_str()), "(u)", nullptr);
  }
  if (tray.mMenuServer != nullptr) g_object_unref(tray.mMenuServer);
  if (tray.mInterface != nullptr) g_dbus_node_info_unref(tray.mInterface);
  if (!tray.mIconFile.empty()) std::remove(tray.mIconFile.c_str());
  GDBusConnection* bus = tray.mBus;
  tray = TrayItem();
  // The menu server's last work (its look-up of the bus) holds the
  // connection until it has run; once it has, the connection goes with
  // its last reference, and the next icon meets the session bus there is
  // then.
  DrainTrayEvents();
  if (bus != nullptr) g_object_unref(bus);
  DrainTrayEvents();
}

// One attempt to reach the session bus, made on a thread of its own so that
// the show can stop waiting for it. Whichever of the two lets go last frees
// it: an attempt the show no longer waits for lets go of the connection it
// gets.
struct BusAttempt {
  std::mutex mMutex;
  std::condition_variable mAnswered;
  bool mDone = false;
  GDBusConnection* mBus = nullptr;
  GCancellable* mCancel = g_cancellable_new();
  ~BusAttempt() {
    if (mBus != nullptr) g_object_unref(mBus);
    g_object_unref(mCancel);
  }
};

// The process's shared session connection, or null when the bus does not
// answer in time: a bus that has stopped answering (at the connection's
// hand-shake or at its greeting) would otherwise hold the game at the show
// for as long as it stays silent.
GDBusConnection* ConnectSessionBus() {
  auto attempt = std::make_shared<BusAttempt>();
  std::thread connector;
  bool started = StartThread(connector, [attempt] {
    NameCurrentThread("orvane-bus");
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, attempt->mCancel, nullptr);
    // A session bus that goes away closes the game's tray, not the game.
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
    std::lock_guard<std::mutex> guard(attempt->mMutex);
    attempt->mBus = bus;
    attempt->mDone = true;
    attempt->mAnswered.notify_all();
  });
  if (!started) return nullptr;
  connector.detach();
  std::unique_lock<std::mutex> lock(attempt->mMutex);
  auto answered = [&attempt] { return attempt->mDone; };
  if (!attempt->mAnswered.wait_for(lock, std::chrono::milliseconds(kBusCallTimeoutMs), answered)) {
    // A cancelled hand-shake ends at once; the greeting cannot be cancelled.
    g_cancellable_cancel(attempt->mCancel);
    attempt->mAnswered.wait_for(lock, std::chrono::milliseconds(kBusCancelGraceMs), answered);
  }
  GDBusConnection* bus = attempt->mBus;
  attempt->mBus = nullptr;
  return bus;
}

// Connects to the session bus and puts the item on it when a watcher is
// there; false (nothing kept) otherwise.
bool StartItem() {
  TrayItem& tray = g_tray;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without a session bus of the user's desktop there is no tray (and no
  // bus is started for one).
  if (address == nullptr || address[0] == '\0') return false;
  tray.mBus = ConnectSessionBus();
  if (tray.mBus == nullptr) return false;
  GVariant* reply = nullptr;
  gboolean watched = FALSE;
  if (CallBus(tray.mBus, "NameHasOwner", g_variant_new("(s)", kWatcherName), "(b)", &reply)) {
    g_variant_get(reply, "(b)", &watched);
    g_variant_unref(reply);
  }
  if (watched == FALSE) {
    ReleaseItem();
    return false;
  }
  tray.mName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_itemSerial);
  tray.mInterface = g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr);
  guint32 owned = 0;
  // Flags 4: do not queue; 1 is the primary owner.
  if (tray.mInterface != nullptr &&
      CallBus(tray.mBus, "RequestName", g_variant_new("(su)", tray.mName.c_str(), 4u), "(u)", &reply)) {
    g_variant_get(reply, "(u)", &owned);
    g_variant_unref(reply);
  }
  if (owned != 1) {
    tray.mName.clear();
    ReleaseItem();
    return false;
  }
  tray.mRegistration = g_dbus_connection_register_object(tray.mBus, kItemPath, tray.mInterface->interfaces[0],
                                                         &kItemVTable, nullptr, nullptr, nullptr);
  if (tray.mRegistration == 0) {
    ReleaseItem();
    return false;
  }
  return true;
}

// Hands the item to the watcher, now and whenever a watcher comes again.
// Only a whole item is announced: its properties and its menu are in place,
// so a host that reads them at once finds them.
void AnnounceItem() {
  g_tray.mWatcherWatch = g_bus_watch_name_on_connection(g_tray.mBus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        OnWatcherAppeared, nullptr, nullptr, nullptr);
}

bool ShowItem(const TrayIconRequest& request) {
  ServingLockGuard gtk(GtkLock());
  TrayItem& tray = g_tray;
  // The bus went away since the last show: the next one is met afresh.
  if (tray.mBus != nullptr && g_dbus_connection_is_closed(tray.mBus)) ReleaseItem();
  // A connection to the bus that failed stays the process's session
  // connection until the main context has run its end: then this show meets
  // the session bus there is now.
  if (tray.mBus == nullptr) DrainTrayEvents();
  bool shown = tray.mBus != nullptr;
  if (!shown && !StartItem()) return false;
  tray.mWindow = request.mWindow;
  tray.mTitle = ConvertCp932ToUtf8(request.mTip != nullptr ? request.mTip : "");
  if (!tray.mIconFile.empty()) std::remove(tray.mIconFile.c_str());
  tray.mIconFile.clear();
  tray.mPixmap.clear();
  if (request.mPixels != nullptr) {
    // B, G, R, A in memory; A, R, G, B in the item's pixmap.
    tray.mPixmap.resize(kTrayIconSide * kTrayIconSide * 4);
    for (size_t i = 0; i < tray.mPixmap.size(); i += 4) {
      tray.mPixmap[i] = request.mPixels[i + 3];
      tray.mPixmap[i + 1] = request.mPixels[i + 2];
      tray.mPixmap[i + 2] = request.mPixels[i + 1];
      tray.mPixmap[i + 3] = request.mPixels[i];
    }
    // Hosts that load an icon by its name load it from the file.
    tray.mIconFile = WriteTrayIconFile(request.mPixels);
  }
  SetMenu(request);
  if (shown) {
    EmitItemSignal("NewTitle", nullptr);
    EmitItemSignal("NewIcon", nullptr);
    EmitItemSignal("NewToolTip", nullptr);
  } else {
    AnnounceItem();
  }
  DrainTrayEvents();
  return true;
}

void RemoveItem() {
  ServingLockGuard gtk(GtkLock());
  if (g_tray.mBus != nullptr) ReleaseItem();
}

}  // namespace

std::string WriteTrayIconFile(const uint8_t* pixels) {
  std::string path;
  int descriptor =
      OpenSessionFile("orvane-tray-" + std::to_string(getpid()) + ".png", O_WRONLY | O_CREAT | O_TRUNC, &path, nullptr);
  if (descriptor < 0) return {};
  FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    std::remove(path.c_str());
    return {};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = info != nullptr && WriteIconPng(file, png, info, pixels);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  written = std::fclose(file) == 0 && written;
  // A half-written icon is of no use to the desktop.
  if (!written) std::remove(path.c_str());
  return written ? path : std::string();
}

void SetTrayHooks(const TrayHooks* hooks) { g_trayHooks = hooks; }

bool ShowPlatformTrayIcon(const TrayIconRequest& request) {
  if (g_trayHooks != nullptr && g_trayHooks->mShow != nullptr) return g_trayHooks->mShow(g_trayHooks->mContext, request);
  return ShowItem(request);
}

void RemovePlatformTrayIcon() {
  if (g_trayHooks != nullptr && g_trayHooks->mRemove != nullptr) {
    g_trayHooks->mRemove(g_trayHooks->mContext);
    return;
  }
  RemoveItem();
}

void PumpPlatformTray() {
  std::unique_lock<std::recursive_mutex> gtk(GtkLock(), std::try_to_lock);
  if (!gtk.owns_lock() || g_tray.mBus == nullptr) return;
  DrainTrayEvents();
}
