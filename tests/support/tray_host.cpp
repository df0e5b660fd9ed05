/*
 * Plays a desktop tray for tests. Start launches a private dbus-daemon, waits for the address it
 * prints and points DBUS_SESSION_BUS_ADDRESS at it. It then serves org.kde.StatusNotifierWatcher
 * from a thread that owns a GLib main context and loop. The watcher's callbacks run on that thread
 * and share the item list with the test's thread through the Watcher's mutex, where Items and
 * Registrations read it. Call and ItemProperty make host-side calls on the watcher's connection
 * from another thread while the caller keeps pumping its own work. Stop quits the loop, joins the
 * thread, ends the daemon and restores the environment, and the destructor calls it too.
 */
#include "support/tray_host.h"

#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// How long Start waits, in milliseconds, for the daemon to print its address before giving up.
constexpr uint32_t kStartLimitMs = 10000;
// Timeout in milliseconds for each synchronous bus call made here, whether on the watcher's thread
// or from Call.
constexpr int kCallLimitMs = 5000;

// A bus of the test's own: no service is started on demand (nothing of the
// machine's desktop comes up on it), and it listens in the test's folder.
std::string BusConfiguration(const std::string& folder) {
  return "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         folder +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Introspection data for the object at kWatcherPath; the vtable below serves the methods and
// read-only properties it declares.
constexpr const char* kWatcherIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// The first line of what the daemon printed: the bus's address.
std::string ReadAddress(const std::string& outputPath) {
  std::ifstream in(outputPath);
  std::string line;
  // Only a full first line counts. While the daemon is still writing, getline stops at end of file
  // with a partial address and sets eof, and the empty result makes Start poll again.
  if (!std::getline(in, line) || in.eof()) return "";
  return line;
}

}  // namespace

// Created by Start and deleted by Stop. The connection, context and loop are used on mThread,
// while mItems and mRegistrations are also read from the test's thread under mMutex.
struct TrayHost::Watcher {
  GDBusConnection* mBus = nullptr;
  GMainContext* mContext = nullptr;
  GMainLoop* mLoop = nullptr;
  std::thread mThread;
  std::mutex mMutex;
  // The items registered, each with the unique name of the connection
  // that registered it.
  std::vector<std::pair<TrayHost::Item, std::string>> mItems;
  // Counts every RegisterStatusNotifierItem call, repeats included, and never goes down when items
  // leave the bus.
  int mRegistrations = 0;
};

namespace {

using Watcher = TrayHost::Watcher;

// Runs on the watcher's thread. A service name such as org.example.App becomes {org.example.App,
// /StatusNotifierItem}. A path such as /tray/1 sent from connection :1.7 becomes {:1.7, /tray/1},
// and the signal then carries :1.7/tray/1. A repeated registration is stored again. Every method,
// RegisterStatusNotifierHost included, gets an empty reply, and nothing is recorded for a host.
void CallWatcher(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
  auto* watcher = static_cast<Watcher*>(data);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // An item gives its name (its object is then at the usual path) or its
    // object's path on the connection that calls.
    TrayHost::Item item{service, "/StatusNotifierItem"};
    if (service[0] == '/') item = {sender, service};
    std::string name = item.mService + item.mPath;
    {
      std::lock_guard<std::mutex> guard(watcher->mMutex);
      watcher->mItems.emplace_back(item, sender);
      ++watcher->mRegistrations;
    }
    // Emitted after the lock is released; a null destination broadcasts the signal to every
    // listener on the bus.
    g_dbus_connection_emit_signal(bus, nullptr, kWatcherPath, kWatcherName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Answers the two fixed properties directly. Any other name, which by the introspection data can
// only be RegisteredStatusNotifierItems, is built from the stored items as service and path
// joined, in registration order.
GVariant* GetWatcherProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                             void* data) {
  auto* watcher = static_cast<Watcher*>(data);
  std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  std::lock_guard<std::mutex> guard(watcher->mMutex);
  for (const auto& item : watcher->mItems) {
    g_variant_builder_add(&items, "s", (item.first.mService + item.first.mPath).c_str());
  }
  return g_variant_builder_end(&items);
}

// A name that leaves the bus takes its items off the tray.
void OnNameOwnerChanged(GDBusConnection* bus, const char*, const char*, const char*, const char*,
                        GVariant* parameters, void* data) {
  auto* watcher = static_cast<Watcher*>(data);
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  // An empty new owner means the name now has no owner; names that are gained or passed to another
  // connection change nothing.
  if (newOwner[0] != '\0') return;
  std::vector<std::string> gone;
  {
    std::lock_guard<std::mutex> guard(watcher->mMutex);
    std::erase_if(watcher->mItems, [&](const auto& item) {
      // Matches an item registered under a well-known name that was released, and every item whose
      // registering connection left. A client's exit therefore removes items of both forms.
      bool leaves = item.first.mService == name || item.second == name;
      if (leaves) gone.push_back(item.first.mService + item.first.mPath);
      return leaves;
    });
  }
  // One unregistered signal per removed item, sent after the lock is dropped.
  for (const std::string& item : gone) {
    g_dbus_connection_emit_signal(bus, nullptr, kWatcherPath, kWatcherName, "StatusNotifierItemUnregistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
  }
}

// There is no set-property handler, so writes to the watcher's properties are not served.
const GDBusInterfaceVTable kWatcherVTable = {CallWatcher, GetWatcherProperty, nullptr, {}};

}  // namespace

// Each failure path calls Stop, which undoes whatever had started, so a false return leaves
// nothing running.
bool TrayHost::Start(std::string* why) {
  std::string daemon = FindProgramInPath("dbus-daemon");
  if (daemon.empty()) {
    *why = "dbus-daemon is not installed";
    return false;
  }
  mFolder.WriteFile("bus.conf", BusConfiguration(mFolder.Path()));
  // --nofork keeps the started process as the daemon itself, so Stop can signal its pid.
  // --print-address writes the address to the program's output file, which ReadAddress polls.
  mDaemon = StartProgram({daemon, "--config-file=" + mFolder.Path() + "/bus.conf", "--nofork", "--nopidfile",
                          "--print-address"},
                         {});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
  // Checks every 5 ms and stops early when the daemon exits, so a failing daemon does not cost the
  // full limit.
  while (mAddress.empty() && IsProgramRunning(mDaemon) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mAddress = ReadAddress(mDaemon.mOutputPath);
  }
  if (mAddress.empty()) {
    *why = "dbus-daemon did not start";
    Stop();
    return false;
  }
  // From here until Stop resets the guard, the process's session bus address is the private bus.
  mEnvironment.emplace();
  mEnvironment->Set("DBUS_SESSION_BUS_ADDRESS", mAddress);

  mWatcher = new Watcher;
  mWatcher->mContext = g_main_context_new();
  mWatcher->mLoop = g_main_loop_new(mWatcher->mContext, FALSE);
  std::promise<bool> ready;
  // All of the connection's work happens on this thread, with the watcher's context pushed as
  // thread default, so mLoop dispatches its method calls and signals. `ready` is captured by
  // reference; it is set before the loop runs and Start waits on it, so the local outlives its
  // use.
  mWatcher->mThread = std::thread([this, &ready] {
    Watcher* watcher = mWatcher;
    g_main_context_push_thread_default(watcher->mContext);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // The message-bus flag makes the connection register with the daemon and receive its unique
    // name before it is used.
    watcher->mBus = g_dbus_connection_new_for_address_sync(mAddress.c_str(), flags, nullptr, nullptr, nullptr);
    bool serving = watcher->mBus != nullptr;
    unsigned registration = 0;
    unsigned subscription = 0;
    GDBusNodeInfo* node = nullptr;
    if (serving) {
      node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
      registration = g_dbus_connection_register_object(watcher->mBus, kWatcherPath, node->interfaces[0],
                                                       &kWatcherVTable, watcher, nullptr, nullptr);
      subscription = g_dbus_connection_signal_subscribe(
          watcher->mBus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnNameOwnerChanged, watcher, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          watcher->mBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", kWatcherName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs,
          nullptr, nullptr);
      // Serving needs both the registered object and a reply to RequestName for the watcher's
      // well-known name.
      serving = registration != 0 && reply != nullptr;
      if (reply != nullptr) g_variant_unref(reply);
    }
    ready.set_value(serving);
    // Runs until Stop's idle source quits the loop; on failure the thread goes straight to
    // clean-up.
    if (serving) g_main_loop_run(watcher->mLoop);
    // Clean-up runs here, on the thread that made the registrations, before the context is popped.
    if (subscription != 0) g_dbus_connection_signal_unsubscribe(watcher->mBus, subscription);
    if (registration != 0) g_dbus_connection_unregister_object(watcher->mBus, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (watcher->mBus != nullptr) g_dbus_connection_close_sync(watcher->mBus, nullptr, nullptr);
    g_main_context_pop_thread_default(watcher->mContext);
  });
  // Blocks until the thread reports; on failure Stop joins it.
  if (!ready.get_future().get()) {
    *why = "the watcher could not be served on the bus";
    Stop();
    return false;
  }
  return true;
}

// Each part is undone only when it exists, so Stop can run after a partial Start and again from
// the destructor.
void TrayHost::Stop() {
  if (mWatcher != nullptr) {
    // Quit from inside the loop: a quit that came before the loop ran
    // would be forgotten when it starts.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](void* loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        mWatcher->mLoop, nullptr);
    g_source_attach(quit, mWatcher->mContext);
    g_source_unref(quit);
    // After the join no callback can touch the Watcher, so its connection, loop and context can be
    // released.
    if (mWatcher->mThread.joinable()) mWatcher->mThread.join();
    if (mWatcher->mBus != nullptr) g_object_unref(mWatcher->mBus);
    g_main_loop_unref(mWatcher->mLoop);
    g_main_context_unref(mWatcher->mContext);
    delete mWatcher;
    mWatcher = nullptr;
  }
  if (mDaemon.mPid > 0) {
    kill(mDaemon.mPid, SIGTERM);
    FinishProgram(&mDaemon, 10000);
  }
  // The process's own bus address comes back.
  mEnvironment.reset();
  mAddress.clear();
}

// A copy taken under the lock, in registration order, without the registering connections' names;
// it is empty before Start.
std::vector<TrayHost::Item> TrayHost::Items() {
  std::vector<Item> items;
  if (mWatcher == nullptr) return items;
  std::lock_guard<std::mutex> guard(mWatcher->mMutex);
  for (const auto& item : mWatcher->mItems) items.push_back(item.first);
  return items;
}

int TrayHost::Registrations() {
  if (mWatcher == nullptr) return 0;
  std::lock_guard<std::mutex> guard(mWatcher->mMutex);
  return mWatcher->mRegistrations;
}

// The call runs on a fresh thread because the program serving it may sit on the test's thread and
// could not answer while that thread blocked. Meanwhile `pump` runs about every millisecond until
// the caller sets `answered`.
GVariant* TrayHost::Call(const std::string& service, const char* path, const char* interface, const char* method,
                         GVariant* parameters, const std::function<void()>& pump, std::string* error) {
  if (mWatcher == nullptr || mWatcher->mBus == nullptr) {
    *error = "no bus";
    // The parameters may be a floating GVariant that the call would have consumed; sinking and
    // dropping it releases it on this path too.
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  GError* failure = nullptr;
  std::atomic<bool> answered{false};
  GVariant* reply = nullptr;
  std::thread caller([&] {
    reply = g_dbus_connection_call_sync(mWatcher->mBus, service.c_str(), path, interface, method, parameters, nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallLimitMs, nullptr, &failure);
    answered = true;
  });
  while (!answered) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The join orders the thread's writes to reply and failure before they are read here.
  caller.join();
  if (failure != nullptr) {
    *error = failure->message;
    g_error_free(failure);
  }
  return reply;
}

GVariant* TrayHost::ItemProperty(const Item& item, const char* name, const std::function<void()>& pump,
                                 std::string* error) {
  // Properties.Get answers with the value wrapped as (v); the inner variant is returned and the
  // reply freed. On failure Call's error text passes through.
  GVariant* reply = Call(item.mService, item.mPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), pump, error);
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}
