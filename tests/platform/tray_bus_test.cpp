// The tray icon's hold on the session bus: a bus that stops answering costs
// the game its tray and nothing more, and the icon's name leaves the bus
// with the icon even where the program keeps the bus's connection.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/tray.h"
#include "support/environment_guard.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/tray_host.h"

namespace {

// A session bus that has stopped answering, on a socket of the test's own.
// It takes every connection; kSilent then answers nothing, kHandShakeOnly
// answers the client's hand-shake (the SASL lines before BEGIN) and never
// its greeting (the first message, Hello).
class SilentBus {
 public:
  enum class Mode { kSilent, kHandShakeOnly };

  explicit SilentBus(Mode mode) : mMode(mode) {}
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;
  ~SilentBus() { Stop(); }

  bool Start(std::string* why) {
    mPath = mFolder.Path() + "/bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (mPath.size() >= sizeof address.sun_path) {
      *why = "the socket's path is too long: " + mPath;
      return false;
    }
    std::memcpy(address.sun_path, mPath.c_str(), mPath.size() + 1);
    mListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(mListener, 8) != 0 || pipe2(mStop, O_CLOEXEC) != 0) {
      *why = std::string("the socket cannot be made: ") + std::strerror(errno);
      return false;
    }
    // Silent: connections wait in the socket's queue, never taken.
    if (mMode == Mode::kHandShakeOnly) mThread = std::thread([this] { Serve(); });
    return true;
  }

  std::string Address() const { return "unix:path=" + mPath; }
  // For the silent bus: true when the client waiting in the socket's queue
  // closes its end within the limit (what it wrote first is read and
  // dropped).
  bool ClientLeft(uint32_t limitMs) {
    pollfd queued{mListener, POLLIN, 0};
    if (poll(&queued, 1, 0) != 1) return false;
    int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool left = false;
    while (!left) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd watched{client, POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(remaining) + 1) <= 0) continue;
      char bytes[256];
      ssize_t got = read(client, bytes, sizeof bytes);
      left = got == 0 || (got < 0 && errno != EINTR);
    }
    close(client);
    return left;
  }
  // True once a client has come past the hand-shake.
  bool Greeted() const { return mGreeted.load(); }

  // Closes the socket and every connection: a client that still waits sees
  // the bus end.
  void Stop() {
    if (mStop[1] >= 0) {
      char stop = 1;
      ssize_t written = write(mStop[1], &stop, 1);
      static_cast<void>(written);
    }
    if (mThread.joinable()) mThread.join();
    for (int* descriptor : {&mListener, &mStop[0], &mStop[1]}) {
      if (*descriptor >= 0) close(*descriptor);
      *descriptor = -1;
    }
  }

 private:
  struct Client {
    int mSocket = -1;
    std::string mPending;
    bool mBegun = false;  // past the hand-shake: nothing is answered
  };

  // The server's half of the hand-shake: its answer to one line.
  static std::string Answer(const std::string& line) {
    static const std::string kOk = "OK 0123456789abcdef0123456789abcdef\r\n";
    if (line.rfind("AUTH EXTERNAL ", 0) == 0 || line.rfind("DATA", 0) == 0) return kOk;
    if (line == "AUTH EXTERNAL") return "DATA\r\n";
    if (line.rfind("AUTH", 0) == 0) return "REJECTED EXTERNAL\r\n";
    if (line == "NEGOTIATE_UNIX_FD") return "AGREE_UNIX_FD\r\n";
    return "ERROR\r\n";
  }

  void Serve() {
    std::vector<Client> clients;
    for (;;) {
      std::vector<pollfd> watched = {{mStop[0], POLLIN, 0}, {mListener, POLLIN, 0}};
      for (const Client& client : clients) watched.push_back({client.mSocket, POLLIN, 0});
      if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
      if (watched[0].revents != 0) break;
      // The clients watched in this pass; one accepted now is watched next.
      for (size_t index = 0; index + 2 < watched.size(); ++index) {
        if (watched[index + 2].revents == 0) continue;
        Client& client = clients[index];
        char bytes[512];
        ssize_t got = read(client.mSocket, bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR)) {
          // The client has gone: its place is kept, unwatched (poll skips
          // a negative descriptor).
          close(client.mSocket);
          client.mSocket = -1;
        }
        if (got <= 0 || client.mBegun) continue;
        client.mPending.append(bytes, static_cast<size_t>(got));
        // The client's credentials come as one NUL byte before the lines.
        if (!client.mPending.empty() && client.mPending[0] == '\0') client.mPending.erase(0, 1);
        size_t end;
        while (!client.mBegun && (end = client.mPending.find("\r\n")) != std::string::npos) {
          std::string line = client.mPending.substr(0, end);
          client.mPending.erase(0, end + 2);
          if (line == "BEGIN") {
            client.mBegun = true;
            mGreeted.store(true);
            break;
          }
          std::string answer = Answer(line);
          ssize_t written = write(client.mSocket, answer.data(), answer.size());
          static_cast<void>(written);
        }
      }
      if ((watched[1].revents & POLLIN) != 0) {
        int accepted = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) clients.push_back({accepted, "", false});
      }
    }
    for (const Client& client : clients) {
      if (client.mSocket >= 0) close(client.mSocket);
    }
  }

  Mode mMode;
  TempFolder mFolder{false};
  std::string mPath;
  int mListener = -1;
  int mStop[2] = {-1, -1};
  std::thread mThread;
  std::atomic<bool> mGreeted{false};
};

// Far above the tray's own limit for the bus, also on a loaded machine, and
// well below forever: below GDBus's own 25 s, which an attempt that was
// never ended runs to.
constexpr auto kShowLimit = std::chrono::seconds(12);
constexpr uint32_t kHangUpLimitMs = 12000;

// True while an attempt of the tray to reach the bus runs (on its thread,
// "orvane-bus").
bool IsReachingTheBus() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream name(task.path() / "comm");
    std::string text;
    if (std::getline(name, text) && text == "orvane-bus") return true;
  }
  return false;
}

// Shows the icon on another thread (the show must not hold the test);
// false when it did not come back in time.
bool ShowWithin(std::chrono::milliseconds limit, std::future<bool>* show) {
  *show = std::async(std::launch::async, [] {
    TrayIconRequest request;
    request.mTip = "tip";
    return ShowPlatformTrayIcon(request);
  });
  return show->wait_for(limit) == std::future_status::ready;
}

struct SilentCase {
  const char* mName;
  SilentBus::Mode mMode;
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.mName; }

class SilentBusTest : public testing::TestWithParam<SilentCase> {};

// The show gives up on the bus in time and says the tray is absent; a game
// would go on without it (and a termination signal would reach its loop).
TEST_P(SilentBusTest, TheShowGivesUpInTimeAndTheTrayIsAbsent) {
  SilentBus bus(GetParam().mMode);
  std::string why;
  ASSERT_TRUE(bus.Start(&why)) << why;
  EnvironmentGuard environment;
  environment.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  const auto start = std::chrono::steady_clock::now();
  std::future<bool> show;
  const bool inTime = ShowWithin(kShowLimit, &show);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // A hand-shake given up on is ended: the connection does not hang on to
  // a silent bus (and to the process's session connection, half made).
  if (inTime && GetParam().mMode == SilentBus::Mode::kSilent) {
    EXPECT_TRUE(bus.ClientLeft(kHangUpLimitMs)) << "the attempt to reach the bus still waits on it";
  }
  // A show that still waits ends with the bus.
  bus.Stop();
  const bool shown = show.get();
  EXPECT_TRUE(inTime) << "the show still waited for the bus after " << waited.count() << " ms";
  EXPECT_FALSE(shown) << "a tray was taken as there";
  if (GetParam().mMode == SilentBus::Mode::kHandShakeOnly) {
    EXPECT_TRUE(bus.Greeted()) << "the connection never got past its hand-shake";
  }
  RemovePlatformTrayIcon();
  EXPECT_TRUE(WaitUntil([] { return !IsReachingTheBus(); }, kHangUpLimitMs))
      << "the attempt to reach the bus outlived the bus";
}

// Once a bus that stopped answering has gone, a later show meets the bus
// the session has then, and the icon comes to its tray.
TEST(TrayBusAgainTest, AShowAfterASilentBusMeetsTheBusThereIsNow) {
  {
    SilentBus silent(SilentBus::Mode::kHandShakeOnly);
    std::string why;
    ASSERT_TRUE(silent.Start(&why)) << why;
    EnvironmentGuard environment;
    environment.Set("DBUS_SESSION_BUS_ADDRESS", silent.Address());
    std::future<bool> show;
    ASSERT_TRUE(ShowWithin(kShowLimit, &show));
    silent.Stop();
    EXPECT_FALSE(show.get());
    ASSERT_TRUE(WaitUntil([] { return !IsReachingTheBus(); }, kHangUpLimitMs));
  }
  TrayHost host;
  std::string why;
  if (!host.Start(&why)) GTEST_SKIP() << why;
  std::future<bool> show;
  ASSERT_TRUE(ShowWithin(kShowLimit, &show));
  EXPECT_TRUE(show.get()) << "the show met the bus that had gone";
  EXPECT_TRUE(WaitUntil(
      [&] {
        PumpPlatformTray();
        return host.Items().size() == 1;
      },
      kWaitLimitMs))
      << "the icon never came to the tray";
  RemovePlatformTrayIcon();
}

INSTANTIATE_TEST_SUITE_P(Buses, SilentBusTest,
                         testing::Values(SilentCase{"NothingAnswered", SilentBus::Mode::kSilent},
                                         SilentCase{"GreetingUnanswered", SilentBus::Mode::kHandShakeOnly}),
                         [](const testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.mName); });

// True when the name has an owner on the bus.
bool IsNameOwned(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

// Another part of the program (the desktop's notifications, a dialog) keeps
// the process's session connection: the icon's removal still takes its name
// off the bus, and the tray's host drops it.
TEST(TrayBusNameTest, TheNameLeavesTheBusWhileTheConnectionStaysInUse) {
  TrayHost host;
  std::string why;
  if (!host.Start(&why)) GTEST_SKIP() << why;
  GDBusConnection* kept = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(kept, nullptr);
  g_dbus_connection_set_exit_on_close(kept, FALSE);
  TrayIconRequest request;
  request.mTip = "tip";
  ASSERT_TRUE(ShowPlatformTrayIcon(request));
  ASSERT_TRUE(WaitUntil(
      [&] {
        PumpPlatformTray();
        return host.Items().size() == 1;
      },
      kWaitLimitMs))
      << "the icon never came to the tray";
  const std::string name = host.Items()[0].mService;
  EXPECT_TRUE(IsNameOwned(kept, name));
  RemovePlatformTrayIcon();
  EXPECT_FALSE(IsNameOwned(kept, name)) << name << " stayed on the bus";
  EXPECT_TRUE(WaitUntil([&] { return host.Items().empty(); }, kWaitLimitMs)) << "the icon stayed on the tray";
  g_object_unref(kept);
}

}  // namespace
