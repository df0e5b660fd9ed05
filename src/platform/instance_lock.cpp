/*
 * Tells copies of the program apart by an exclusive flock on a session file named from a hash of
 * the lock's name: the first copy takes the lock, and a later one gets AlreadyHeld, at once or
 * after waiting. Activation uses an abstract datagram socket named from the user's id and a hash
 * of the window class. The first copy binds it and drains requests with TakeActivationRequest; a
 * later copy sends one byte with SendActivationRequest.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/folders.h"

namespace {

// Names hold paths of any length and bytes: they are hashed into file and
// socket names.
std::string HashName(std::string_view name) {
  // Each byte is xored in and then multiplied, so a name of any length or content gives 16
  // lowercase hex digits (text holds them plus the terminating NUL); distinct names can still hash
  // alike.
  uint64_t hash = 1469598103934665603ULL;
  for (char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// An abstract socket address (no file on disk, gone with the process).
socklen_t MakeActivationAddress(std::string_view className, sockaddr_un* address) {
  // The zeroed first byte of sun_path is what makes the address abstract; the name starts after
  // it.
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The user id keeps each user's copies on their own address.
  std::string name = "orvane-activate-" + std::to_string(getuid()) + "-" + HashName(className);
  // A longer name is cut; the length returned counts the leading zero byte and the name, with no
  // terminator.
  size_t length = std::min(name.size(), sizeof(address->sun_path) - 2);
  std::memcpy(address->sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The lock's file, through the checked session folders; -1 when neither
// gives it, with each place's reason in *why.
int OpenLockFile(std::string_view name, std::string* why) {
  std::string path;
  // O_CREAT lets the first caller make the file; later callers open the same one.
  return OpenSessionFile(GetInstanceLockFileName(name), O_RDWR | O_CREAT, &path, why);
}

// Takes the lock of the open file without waiting; the file is the lock's
// once taken, and stays open for another try while another holds it.
InstanceLockResult TryLockFile(int file, InstanceLock* lock) {
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK (AlreadyHeld); any other error is
  // Failed. The file is never closed here.
  if (flock(file, LOCK_EX | LOCK_NB) == 0) {
    lock->mFile = file;
    return InstanceLockResult::Created;
  }
  return errno == EWOULDBLOCK ? InstanceLockResult::AlreadyHeld : InstanceLockResult::Failed;
}

}  // namespace

std::string GetInstanceLockFileName(std::string_view name) { return "orvane-lock-" + HashName(name); }

InstanceLockResult CreateInstanceLock(std::string_view name, InstanceLock* lock, std::string* why) {
  return WaitForInstanceLock(name, lock, 0, why);
}

InstanceLockResult WaitForInstanceLock(std::string_view name, InstanceLock* lock, uint32_t timeoutMs,
                                       std::string* why) {
  constexpr auto kRetryPeriod = std::chrono::milliseconds(5);
  // With timeoutMs 0 the deadline is already past after the first try, so CreateInstanceLock makes
  // a single attempt.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int file = OpenLockFile(name, why);
  if (file < 0) return InstanceLockResult::Failed;
  for (;;) {
    InstanceLockResult result = TryLockFile(file, lock);
    if (result == InstanceLockResult::Created) return result;
    // A flock error replaces anything OpenLockFile put in *why.
    if (result == InstanceLockResult::Failed && why != nullptr) *why = std::string("flock: ") + std::strerror(errno);
    // On failure or timeout the file is closed here; on success it stays open, owned by the lock.
    if (result == InstanceLockResult::Failed || std::chrono::steady_clock::now() >= deadline) {
      close(file);
      return result;
    }
    // Tries again every 5 ms until the deadline.
    std::this_thread::sleep_for(kRetryPeriod);
  }
}

// Calling again after release does nothing, since mFile is then -1.
void ReleaseInstanceLock(InstanceLock* lock) {
  if (lock->mFile < 0) return;
  flock(lock->mFile, LOCK_UN);
  close(lock->mFile);
  lock->mFile = -1;
}

bool IsInstanceLockHeld(const InstanceLock& lock) { return lock.mFile >= 0; }

int OpenActivationListener(std::string_view className) {
  // Non-blocking, so the drain in TakeActivationRequest ends when no datagram is left.
  int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  sockaddr_un address{};
  socklen_t length = MakeActivationAddress(className, &address);
  // Bind fails while another process holds the same abstract name, and -1 is returned.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

bool TakeActivationRequest(int listener) {
  if (listener < 0) return false;
  bool requested = false;
  char byte = 0;
  while (recv(listener, &byte, 1, 0) >= 0) requested = true;
  return requested;
}

void CloseActivationListener(int listener) {
  if (listener >= 0) close(listener);
}

bool SendActivationRequest(std::string_view className) {
  int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sender < 0) return false;
  sockaddr_un address{};
  socklen_t length = MakeActivationAddress(className, &address);
  char request = 'A';
  // MSG_DONTWAIT gives false at once, rather than waiting, when the request cannot go; success
  // needs the one byte sent.
  bool sent = sendto(sender, &request, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), length) == 1;
  close(sender);
  return sent;
}
