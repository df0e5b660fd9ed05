#pragma once
// Where things live on this system: the program, the user's folders in place
// of the Windows special folders, and the files of the user's session (locks,
// the tray icon).
#include <string>

// Native paths, without a trailing '/'.
std::string GetProgramPath();        // the running executable
std::string GetCurrentFolder();      // the process's current folder
std::string GetUserDataFolder();     // $XDG_DATA_HOME or ~/.local/share (the application-data folder)
std::string GetDocumentsFolder();    // the XDG documents folder or ~/Documents
// Opens a file of this user's session by name, never through a link: in the
// session's runtime folder ($XDG_RUNTIME_DIR) or, where it cannot be opened
// there, in the user's own folder in the shared temporary folder ($TMPDIR or
// /tmp, then orvane-UID), made when missing. Each folder is opened once and
// checked through that handle (a real folder of this user's, closed to
// others), and the file is opened through the same handle, so nothing can
// be put in the folder's place between the check and the use. Every caller
// tries the same places in the same order: copies of the program that meet
// a failure in the first place meet again in the second. `flags` are open's;
// a file made gets mode 0600. Returns the descriptor, with the file's path
// in *path; -1 when neither place gives it, with each place's reason in
// *why.
int OpenSessionFile(const std::string& name, int flags, std::string* path, std::string* why);
// For the tests: called by OpenSessionFile with a folder's path once the
// folder has been opened and checked, before the file is opened in it, so a
// test can put something in the folder's place at that moment. nullptr
// removes it. The context must outlive the installation.
using SessionFolderCheckedHook = void (*)(void* context, const std::string& folder);
void SetSessionFolderCheckedHook(SessionFolderCheckedHook hook, void* context);

bool IsNativeFolder(const std::string& path);
// The folder that holds a native path: its last name taken off, separators
// at the end ignored; "/" above "/" and above a name right below it, "."
// above a relative path's only name.
std::string NativeParentFolder(const std::string& path);
// The absolute, symlink-free form of an existing path; empty when it does not exist.
std::string GetCanonicalPath(const std::string& path);
// Creates a folder and its parents; true when it exists afterwards. When it
// does not, *error (if given) holds the errno of the first level that could
// not be created (ENOENT when none was tried).
bool CreateNativeFolders(const std::string& path, int* error = nullptr);
