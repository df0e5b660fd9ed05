#pragma once
// A desktop's tray, played by the test: a private D-Bus session bus
// (dbus-daemon) that the process's session bus address points at while it
// runs, a StatusNotifier watcher on it served on a thread of its own, and
// the calls a tray host makes to the items registered there (their
// properties, their clicks, their menus through com.canonical.dbusmenu).
#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/environment_guard.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

class TrayHost {
 public:
  TrayHost() = default;
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;
  ~TrayHost() { Stop(); }

  // Starts the bus, points DBUS_SESSION_BUS_ADDRESS at it and serves
  // org.kde.StatusNotifierWatcher there. False with the reason when
  // dbus-daemon is missing or does not start.
  bool Start(std::string* why);
  // Ends the watcher and the bus and gives the environment back. The
  // engine's tray goes first (its connection would see the bus vanish).
  void Stop();
  const std::string& Address() const { return mAddress; }

  // An item registered with the watcher: its service on the bus and its
  // object's path there.
  struct Item {
    std::string mService;
    std::string mPath;
  };
  // The items whose service is still on the bus, in the order they came.
  std::vector<Item> Items();
  // How many times an item was registered since the start.
  int Registrations();

  // Calls a method of `service` as a host does, from another thread, while
  // `pump` runs over and over in this one (the program that serves the
  // call may run in the test's thread). The reply, to be freed with
  // g_variant_unref, or null with the error's text in `error`.
  GVariant* Call(const std::string& service, const char* path, const char* interface, const char* method,
                 GVariant* parameters, const std::function<void()>& pump, std::string* error);
  // One property of the item (its value unwrapped), or null with the error.
  GVariant* ItemProperty(const Item& item, const char* name, const std::function<void()>& pump, std::string* error);

  // The watcher's connection and loop, run on a thread of their own, and
  // the items it took.
  struct Watcher;

 private:
  TempFolder mFolder{false};
  std::optional<EnvironmentGuard> mEnvironment;
  BackgroundProgram mDaemon;
  std::string mAddress;
  Watcher* mWatcher = nullptr;
};
