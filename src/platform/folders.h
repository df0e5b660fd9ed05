#pragma once
// Where things live on this system: the program, the user's folders in place
// of the Windows special folders, and the folder for per-session locks.
#include <string>

// Native paths, without a trailing '/'.
std::string GetProgramPath();        // the running executable
std::string GetCurrentFolder();      // the process's current folder
std::string GetUserDataFolder();     // $XDG_DATA_HOME or ~/.local/share (the application-data folder)
std::string GetDocumentsFolder();    // the XDG documents folder or ~/Documents
std::string GetRuntimeFolder();      // $XDG_RUNTIME_DIR, else the private temporary folder; "" for neither
// $XDG_RUNTIME_DIR when it names a folder; "" otherwise.
std::string GetSessionRuntimeFolder();
// The user's own folder in the shared temporary folder ($TMPDIR or /tmp,
// then orvane-UID), made closed to others when missing. Another user may
// have made it first: it is used only when it is a real folder of this
// user's, closed to others. "" when it cannot be used, with the reason in
// *why.
std::string GetPrivateTempFolder(std::string* why = nullptr);

bool IsNativeFolder(const std::string& path);
// The absolute, symlink-free form of an existing path; empty when it does not exist.
std::string GetCanonicalPath(const std::string& path);
// Creates a folder and its parents; true when it exists afterwards. When it
// does not, *error (if given) holds the errno of the first level that could
// not be created (ENOENT when none was tried).
bool CreateNativeFolders(const std::string& path, int* error = nullptr);
