// The OS utility command: numbered sub-commands for files, folders, the
// registry, disk space, dialogs, the script edit control, the debug log,
// window visibility, web pages, clock pauses and engine switches.
#include "oscmd/os_utility.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/errors.h"
#include "core/file_list.h"
#include "core/file_names.h"
#include "core/platform_facts.h"
#include "core/process_state.h"
#include "core/sjis.h"
#include "core/window_table.h"
#include "datasrc/resource_lookup.h"
#include "oscmd/edit_box.h"
#include "oscmd/line_tokenizer.h"
#include "oscmd/registry_store.h"
#include "oscmd/shell_links.h"
#include "platform/dialogs.h"
#include "platform/game_files.h"
#include "platform/process.h"
#include "platform/system_queries.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "render/gpu_frame.h"
#include "script/arguments.h"
#include "script/command_handlers.h"
#include "script/variables.h"

namespace {

constexpr int kOsUtilitySlot = 116;
// Argument id of the variable that WriteOutNumber and WriteOutText fill.
constexpr int kOutId = 1;
// Results that name a file or folder hold at most this many bytes.
constexpr size_t kPathResultBytes = 520;
// Typing limit passed to the edit dialog.
constexpr int32_t kEditDialogLimit = 256;

// Text of the last confirmed edit dialog, read back by sub-command 10205 and cleared by
// ResetOsUtilityState.
std::string g_editDialogText;
// Bytes written to the script debug log so far; AppendScriptDebugLog passes the budget minus this
// total.
int64_t g_debugLogTotal = 0;

// The referenced element's text, cut to kOsTextBytes on a character boundary.
std::string ReferencedText(int id) {
  int slot = ArgSlot(id);
  if (slot == 0) return {};
  const char* text = GetStringElement(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot]);
  std::string copy(text != nullptr ? text : "");
  copy.resize(SjisCutLength(copy, kOsTextBytes));
  return copy;
}

// Gives 0 when the argument was not supplied.
int64_t ReferencedInt(int id) {
  int slot = ArgSlot(id);
  return slot != 0 ? GetIntElement(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot]) : 0;
}

std::string PathForm(std::string text) {
  ReplaceSlashesWithBackslashes(text);
  return text;
}

void WriteOutNumber(int64_t value) {
  if (int slot = ArgSlot(kOutId); slot != 0) {
    SetNumberElement(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot], value);
  }
}

// The text is cut on a Shift-JIS character boundary before it is stored; nothing is written
// without an output variable.
void WriteOutText(std::string text, size_t limit) {
  text.resize(SjisCutLength(text, limit));
  if (int slot = ArgSlot(kOutId); slot != 0) {
    SetStringElementBytes(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot], text.data(), text.size());
  }
}

// Each link runs only if the shell installed it, so sub-commands are no-ops without one.
void CallLink(void (*link)()) {
  if (link != nullptr) link();
}
void CallLink(void (*link)(uint8_t), uint8_t value) {
  if (link != nullptr) link(value);
}

// Creates or overwrites the file with the text and CR LF.
void WriteTextFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the CR LF exactly as written; a file that cannot be opened is skipped
  // silently.
  FILE* file = OpenGameFile(path, "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fwrite("\r\n", 1, 2, file);
  std::fclose(file);
}

// The chosen path is written only on OK; a cancel leaves the variable as it was. -1 comes only
// from the game ending.
int SaveFileDialog(const std::string& initialName, const char* filterName, const char* pattern) {
  TextDialogRequest request;
  request.mKind = TextDialogKind::kSaveFile;
  request.mCaption = "保存する場所を指定してください。";
  request.mText = initialName;
  request.mFilterName = filterName;
  request.mFilterPattern = pattern;
  std::string path;
  int answer = RunTextDialog(GetMainPlatformWindow(), request, &path);
  if (StopForTermination()) return -1;
  if (answer == kDialogOk) WriteOutText(path, kPathResultBytes);
  return 0;
}

int BrowseForFolder(const std::string& initialFolder, const std::string& title) {
  TextDialogRequest request;
  request.mKind = TextDialogKind::kFolder;
  request.mCaption = title;
  // An empty initial folder is passed as-is; any other is resolved against the game's folder
  // first.
  request.mText = initialFolder.empty() ? std::string() : ResolveGamePath(initialFolder);
  std::string folder;
  int answer = RunTextDialog(GetMainPlatformWindow(), request, &folder);
  if (StopForTermination()) return -1;
  // Unlike the save dialog, a cancel writes "".
  if (answer != kDialogOk) folder.clear();
  WriteOutText(folder, kPathResultBytes);
  return 0;
}

int EditDialog(const std::string& initialText) {
  TextDialogRequest request;
  request.mKind = TextDialogKind::kEdit;
  request.mCaption = "編集";
  request.mText = initialText;
  request.mMaxLength = kEditDialogLimit;
  std::string text;
  int answer = RunTextDialog(GetMainPlatformWindow(), request, &text);
  // A dialog failure or the game ending returns -1 before anything is written.
  if (answer == kDialogFailed || StopForTermination()) return -1;
  if (answer == kDialogOk) {
    text.resize(SjisCutLength(text, kTextDialogAnswerBytes));
    g_editDialogText = text;
  }
  // A cancel writes 0 and keeps the text from the last confirmed edit.
  WriteOutNumber(answer == kDialogOk ? 1 : 0);
  return 0;
}

bool IsUserAdmin() {
  // g_OsCode from 20 to 39 answers yes without asking the process.
  if (g_OsCode >= 20 && g_OsCode <= 39) return true;
  return IsProcessAdministrator();
}

}  // namespace

// Skips "." and "..", marks folders with a trailing "/" and keeps them only with withFolders, and
// keeps files whose names end in ".ext" without regard to case, or all files when the extension is
// null or empty. Each name is cut to fit an entry, and the list stops at kFolderListLimit with a
// box. The file list is replaced even when nothing matched.
void ListFolder(const char* folder, const char* extension, bool withFolders) {
  std::string dotExtension = std::string(".") + (extension != nullptr ? extension : "");
  bool anyFile = extension == nullptr || extension[0] == '\0';
  std::vector<std::string> names;
  for (const GameFolderEntry& entry : ListGameFolder(folder != nullptr ? folder : "")) {
    if (entry.mName == "." || entry.mName == "..") continue;
    std::string name = entry.mName;
    if (entry.mIsFolder) {
      if (!withFolders) continue;
      name += "/";
    } else if (!anyFile && !EndsWithNoCase(name.c_str(), dotExtension.c_str())) {
      continue;
    }
    name.resize(SjisCutLength(name, kFileListEntryBytes - 1));
    names.push_back(std::move(name));
    if (names.size() == kFolderListLimit) {
      ShowMessageBox("", "リストが %d 個に達しました. 取得を中断します。", static_cast<int64_t>(kFolderListLimit));
      break;
    }
  }
  ReplaceFileList(std::move(names));
}

int ExtractDataFile(const char* name, const char* target) {
  std::string lookup(name != nullptr ? name : "");
  LowerCaseName(lookup);
  ReplaceSlashesWithBackslashes(lookup);
  ResourceLocation location;
  // The resource is released on both the failure and success paths, so a partly filled location is
  // not kept.
  if (LoadResourceWhole(&location, lookup.c_str()) != 0 || location.mData == nullptr) {
    ReleaseResourceData(&location);
    return -1;
  }
  int result = -1;
  if (FILE* file = OpenGameFile(target != nullptr ? target : "", "wb")) {
    // 0 only when every byte was written; a target that cannot be opened leaves -1.
    result = std::fwrite(location.mData, 1, location.mSize, file) == location.mSize ? 0 : -1;
    std::fclose(file);
  }
  ReleaseResourceData(&location);
  return result;
}

std::string DiskSpaceFolderOf(const char* path) {
  std::string folder = PathForm(path != nullptr ? path : "");
  // A path starting with a drive letter and colon, e.g. "D:\save", is measured as "."; any other
  // is resolved against the game's folder.
  bool onDrive = folder.size() >= 2 && folder[1] == ':' &&
                 ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
  return onDrive ? std::string(".") : ResolveGamePath(folder);
}

void AppendScriptDebugLog(const char* text) {
  // The remaining budget goes to WriteDebugLog, and the bytes it reports are added, so later
  // appends get less room.
  int64_t written = WriteDebugLog(kDebugLogFileName, true, kDebugLogBudget - g_debugLogTotal, "%s", text);
  g_debugLogTotal += written;
}

void DeleteScriptDebugLog() {
  // Deletion runs under the global lock.
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  RemoveGameFile(std::string(g_ExeFolder) + kDebugLogFileName);
}

int64_t ScriptDebugLogTotal() { return g_debugLogTotal; }

// Closes the edit control and forgets the stored edit text and the debug log total.
void ResetOsUtilityState() {
  ResetEditBox();
  g_editDialogText.clear();
  g_debugLogTotal = 0;
}

int32_t CmdOsUtility() {
  if (FetchCommandArguments(kOsUtilitySlot) != 0) return -1;
  // The sub-command comes from argument 0 directly, and the texts and numbers from referenced
  // elements. All are read before the switch, whichever sub-command uses them, and an unknown
  // sub-command does nothing and returns 0.
  int64_t sub = ArgSlot(0) != 0 ? g_ArgInt[ArgSlot(0)] : 0;
  std::string s1 = ReferencedText(22);
  std::string s2 = ReferencedText(23);
  int64_t n = ReferencedInt(2);
  int64_t p = ReferencedInt(3);
  int64_t q = ReferencedInt(4);
  int64_t r = ReferencedInt(5);
  PlatformWindow* main = GetMainPlatformWindow();
  switch (sub) {
    case 1: WriteOutNumber(502); break;
    case 2: ShowMessageBox("", "= %s", s1.c_str()); break;
    case 10: ShowMessageBox(nullptr, "COM:10 Deleted."); break;
    case 12: ExtractDataFile(s1.c_str(), PathForm(s2).c_str()); break;
    case 15: WriteTextFile(PathForm(s1), s2); break;
    case 21: ListFolder(PathForm(s1).c_str(), s2.c_str(), n != 0); break;
    case 22: WriteOutNumber(TokenizeLine(s1.c_str(), n, p, q)); break;
    case 23: WriteOutNumber(StoreStringLengths(n, p)); break;
    // The dialog sub-commands return their helper's result, so the game ending during the dialog
    // gives -1.
    case 25: return SaveFileDialog(s1, "BMP File(*.bmp)", "*.bmp");
    case 26: return SaveFileDialog(s1, "PNG File(*.png)", "*.png");
    case 27: CallLink(g_OsShellLinks.mSetDrawDuringMovie, 1); break;
    case 28: CallLink(g_OsShellLinks.mSetDrawDuringMovie, 0); break;
    case 30: ShowMessageBox(nullptr, "COM:30 Deleted."); break;
    case 31: ShowMessageBox(nullptr, "COM:31 Deleted."); break;
    case 32: SetGameCurrentFolder(PathForm(s1)); break;
    case 33: {
      std::string key = PathForm(s1);
      // The key is removed only after its value was deleted successfully.
      if (DeleteRegistryValue(RegistryRoot::kCurrentUser, key.c_str(), s2.c_str()) == 0) {
        DeleteRegistryKey(RegistryRoot::kCurrentUser, key.c_str());
      }
      break;
    }
    case 34: WriteOutNumber(static_cast<int64_t>(GetDiskFreeBytes(DiskSpaceFolderOf(s1.c_str())))); break;
    case 36: DeleteRegistryValue(RegistryRoot::kLocalMachine, PathForm(s1).c_str(), s2.c_str()); break;
    case 37: DeleteRegistryKey(RegistryRoot::kLocalMachine, PathForm(s1).c_str()); break;
    case 38: WriteOutNumber(IsUserAdmin() ? 1 : 0); break;
    case 51: DeleteScriptDebugLog(); break;
    case 52: AppendScriptDebugLog(s1.c_str()); break;
    case 80: g_GpuCompose = 1; break;
    case 81: g_GpuCompose = 0; break;
    case 100: ShowPlatformWindow(main, false); break;
    case 110: ShowPlatformWindow(main, true); break;
    case 120:
      // The termination check comes before the page is opened, and the CP932 text is converted to
      // UTF-8 for the desktop.
      if (StopForTermination()) return -1;
      OpenWithDesktopDefault(ConvertCp932ToUtf8(s1));
      break;
    // s1 is the initial text and n, p, q, r the x, y, width and height.
    case 10102: CreateEditBox(s1.c_str(), n, p, q, r, main); break;
    case 10103: CloseEditBox(); break;
    case 10104: SetEditBoxText(s1.c_str()); break;
    // The read is cut to kEditBoxReadBytes here as well.
    case 10105: WriteOutText(GetEditBoxText(), kEditBoxReadBytes); break;
    case 10201: return EditDialog(s1);
    case 10205: WriteOutText(g_editDialogText, kTextDialogAnswerBytes); break;
    case 20005: FocusEditBox(true); break;
    case 20006: FocusEditBox(false); break;
    case 20011: CallLink(g_OsShellLinks.mSetPauseOnWindowMove, 1); break;
    case 20012: CallLink(g_OsShellLinks.mSetPauseOnWindowMove, 0); break;
    case 20013: CallLink(g_OsShellLinks.mBeginScriptPause); break;
    case 20014: CallLink(g_OsShellLinks.mEndScriptPause); break;
    case 20021: WriteOutNumber(0); break;
    // The initial folder is in backslash form; s2 becomes the dialog's caption.
    case 21000: return BrowseForFolder(PathForm(s1), s2);
    // No Windows folder exists here: the query answers "".
    case 21031: WriteOutText("", kPathResultBytes); break;
    default: break;
  }
  return 0;
}
