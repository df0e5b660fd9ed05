/*
 * Turns numbered message ids into report texts and shows them. A number's text comes from the
 * built-in table first, then from the message texts the game loaded, then from a fixed
 * internal-error text. A report can add the script name and line that g_ScriptLocationSource
 * supplies, formats the caller's arguments into the text and sets the quit flag and the fatal
 * record when the id is fatal. Only the first report of a run opens the error dialog. The dialog's
 * edit button opens the reported script at its line in the user's editor, and ResetErrorReporting
 * returns all of this shared state to its start values.
 */
#include "core/errors.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "core/process_state.h"
#include "core/sjis.h"
#include "core/window_table.h"
#include "platform/dialogs.h"
#include "platform/game_files.h"
#include "platform/process.h"

// Cleared by every BuildErrorText and set only when a location source answers, so it always
// belongs to the latest report. OpenScriptInEditor appends it to g_ExeFolder.
std::string g_ErrorScriptName;
int32_t g_ErrorLine = 1;
bool g_ErrorDialogShown = false;
std::string g_ErrorDialogCaption = "ORVANE Debug Info.";
std::string g_LastErrorText;

bool (*g_ScriptLocationSource)(std::string* scriptName, int* line) = nullptr;
bool (*g_EditorButtonAllowed)() = nullptr;
void (*g_BeforeErrorDialog)() = nullptr;

namespace {

// One text of the loaded message file. Numbers are not checked for duplicates, and a lookup
// returns the first entry with a matching number.
struct MessageText {
  int32_t mNumber;
  std::string mText;
};
std::vector<MessageText> g_messageTexts;

struct BuiltInText {
  MessageId mId;
  const char* mText;
};

// The notice of the open-source components, shown by the "/info" switch.
constexpr const char* kOpenSourceNotice =
    "ORVANE は次のオープンソース部品を使用しています。\n\n"
    "zlib (zlib License), libpng (PNG Reference Library License), "
    "libjpeg-turbo (IJG License, BSD License), libvorbis / libogg / libtheora (BSD License), "
    "Snappy (BSD License), libwebp (BSD License), SDL2 (zlib License), "
    "FreeType (FreeType License), Fontconfig (MIT License), libsndfile (LGPL).\n\n"
    "各部品の著作権表示と使用許諾条件は、それぞれの配布物に従います。";

// GetMessageText searches this table before the loaded texts, so a loaded text with one of these
// numbers is never returned.
constexpr BuiltInText kBuiltInTexts[] = {
    {kMsgOpenSourceNotice, kOpenSourceNotice},
    {kMsgOutOfMemory, "メモリ不足です。"},
    {kMsgCannotReadFile, "[%s]ファイルを\n読み込めませんでした。"},
    {kMsgNoMemoryForFile, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {kMsgFileNotFound, "[%s]ファイルが\n存在しません。"},
    {kMsgDamagedPackEntry, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {kMsgTooManyPackFolders, "フォルダの数が多すぎます。"},
    {kMsgPackFoldersTooDeep, "フォルダの階層が深すぎます。"},
    {kMsgPackVersionMismatch, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {kMsgTooManyPacks, "パックファイルを同時に扱えるのは %d 個までです。"},
    {kMsgTooManyPackEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {kMsgDuplicatePackEntry, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {kMsgCannotDecompress, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kMsgDecompressBufferTooSmall, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kMsgCannotOpenPack, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

// Every built-in text belongs to a message of the id table, with its flag.
constexpr bool BuiltInTextsAreInTheIdTable() {
  for (const BuiltInText& builtIn : kBuiltInTexts) {
    bool found = false;
    for (const MessageId& id : kAllMessageIds) found = found || id == builtIn.mId;
    if (!found) return false;
  }
  return true;
}
// Checked at compile time: adding a built-in text whose id is missing from kAllMessageIds fails
// the build.
static_assert(BuiltInTextsAreInTheIdTable(), "a built-in text's id is missing from kAllMessageIds");

constexpr const char* kUnknownIdText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
constexpr const char* kLocationFormat = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

// Doubles every '%' so that a prefix survives the formatting of the message.
std::string EscapePercent(std::string_view text) {
  std::string out;
  for (size_t index = 0; index < text.size();) {
    // Steps one character at a time, so only a single-byte '%' is doubled and a two-byte character
    // is copied whole. For example, "a%b" becomes "a%%b", which the later formatting turns back
    // into "a%b".
    size_t length = SjisCharLength(text, index);
    if (length == 1 && text[index] == '%') out.push_back('%');
    out.append(text.substr(index, length));
    index += length;
  }
  return out;
}

// Set by the first fatal report of a run; read for the exit status.
std::atomic<bool> g_fatalReportMade{false};

// A zero fatal flag changes nothing. Any other value sets g_QuitFlag to 1, and it records a fatal
// report unless the id is the open-source notice.
void ApplyFatal(MessageId id) {
  if (id.mFatal == 0) return;
  g_QuitFlag.store(1);
  // The open-source notice ends the run through the fatal path, but it is the
  // information the program gives ("/info"), not a failure; a folder with no
  // game shows it too, and start-up ends that launch as a failure itself.
  if (id.mNumber != kMsgOpenSourceNotice.mNumber) g_fatalReportMade.store(true);
}

// This is the edit button's action. The folder and script name are joined with no separator added.
// A non-empty VISUAL wins, otherwise EDITOR is used even when it is empty. An empty or all-blank
// choice yields no command, and the file then opens with the desktop default.
void OpenScriptInEditor() {
  std::string path = std::string(g_ExeFolder) + g_ErrorScriptName;
  std::string nativePath = ResolveGamePath(path);
  const char* visual = std::getenv("VISUAL");
  const char* editor = std::getenv("EDITOR");
  std::string chosen = (visual != nullptr && visual[0] != '\0') ? visual : (editor != nullptr ? editor : "");
  std::vector<std::string> command = BuildEditorCommand(chosen, nativePath, g_ErrorLine);
  if (command.empty()) {
    OpenWithDesktopDefault(nativePath);
    return;
  }
  StartDetachedProcess(command, "");
}

}  // namespace

void ClearMessageTexts() { g_messageTexts.clear(); }

// Once kMaxMessageTexts texts are held, the text is dropped and false is returned. A longer text
// is cut to the length SjisCutLength gives for kMessageTextLimit.
bool AddMessageText(int32_t number, std::string_view text) {
  if (static_cast<int>(g_messageTexts.size()) >= kMaxMessageTexts) return false;
  g_messageTexts.push_back({number, std::string(text.substr(0, SjisCutLength(text, kMessageTextLimit)))});
  return true;
}

int GetMessageTextCount() { return static_cast<int>(g_messageTexts.size()); }

// A number found in neither table yields kUnknownIdText rather than an empty string, so a wrong id
// still produces a visible report.
std::string GetMessageText(int32_t number) {
  for (const BuiltInText& builtIn : kBuiltInTexts) {
    if (builtIn.mId.mNumber == number) return builtIn.mText;
  }
  for (const MessageText& entry : g_messageTexts) {
    if (entry.mNumber == number) return entry.mText;
  }
  return kUnknownIdText;
}

// The location of an earlier report is cleared first, so a report without a location never offers
// the edit button for an older script. The fatal flag is applied here even if the text is never
// shown.
std::string BuildErrorText(MessageId id) {
  g_ErrorScriptName.clear();
  g_ErrorLine = 1;
  std::string text = GetMessageText(id);
  ApplyFatal(id);
  return text;
}

// The location is used only when the source exists and returns true; otherwise the plain text
// comes back with the location left cleared. The prefix has its '%' doubled because
// ReportErrorArgs formats the whole text again with the caller's arguments; a script named
// "50%d.txt" would otherwise consume one of them.
std::string BuildErrorTextAtScript(MessageId id) {
  std::string text = BuildErrorText(id);
  std::string scriptName;
  int line = 1;
  if (g_ScriptLocationSource == nullptr || !g_ScriptLocationSource(&scriptName, &line)) return text;
  std::string prefix = FormatBounded(kMessageTextLimit, kLocationFormat, scriptName, line);
  g_ErrorScriptName = scriptName;
  g_ErrorLine = line;
  return EscapePercent(prefix) + text;
}

void ShowErrorDialog(const std::string& text) {
  if (g_ErrorDialogShown) return;
  // The flag is set before the hook and the dialog run, so a report raised from inside either
  // returns at once. The edit button is absent unless g_EditorButtonAllowed allows it, and
  // disabled when the report carried no script name.
  g_ErrorDialogShown = true;
  if (g_BeforeErrorDialog != nullptr) g_BeforeErrorDialog();
  ErrorDialogRequest request;
  request.mCaption = g_ErrorDialogCaption;
  request.mText = text;
  if (g_EditorButtonAllowed == nullptr || !g_EditorButtonAllowed()) {
    request.mEditButton = EditButtonState::Absent;
  } else {
    request.mEditButton = g_ErrorScriptName.empty() ? EditButtonState::Disabled : EditButtonState::Enabled;
  }
  RunErrorDialog(GetMainPlatformWindow(), request, OpenScriptInEditor);
  // Shown in the middle of a command: the command finishes, and no later one
  // runs once the game was told to end.
  StopForTermination();
}

// Formatting happens after building, so the arguments fill the message's own conversions.
// g_LastErrorText is updated even when ShowErrorDialog skips this report because an earlier one
// was shown.
void ReportErrorArgs(MessageId id, bool atScript, std::initializer_list<FormatArgument> arguments) {
  std::string text = atScript ? BuildErrorTextAtScript(id) : BuildErrorText(id);
  g_LastErrorText = FormatTextArgs(text, arguments, kMessageTextLimit);
  ShowErrorDialog(g_LastErrorText);
}

int ShowMessageBoxArgs(const char* caption, uint32_t style, std::string_view format,
                       std::initializer_list<FormatArgument> arguments) {
  std::string text = FormatTextArgs(format, arguments, kMessageTextLimit);
  // Over the game window when there is one, as every box is, so that a
  // player finds it there and answers it from the keyboard.
  int answer = ShowPlatformMessageBox(GetMainPlatformWindow(), caption, text.c_str(), style | kBoxSystemModal);
  StopForTermination();
  return answer;
}

// Scans up to the first NUL or the end, one character at a time, so only a single-byte '\' or '/'
// counts as a separator. For example, "dir\sub/a.txt" gives "a.txt", while "dir\" and "a.txt" both
// give false with an empty result.
bool GetFileNamePart(std::string* destination, std::string_view path) {
  size_t separator = std::string_view::npos;
  for (size_t index = 0; index < path.size() && path[index] != '\0';) {
    size_t length = SjisCharLength(path, index);
    if (length == 1 && (path[index] == '\\' || path[index] == '/')) separator = index;
    index += length;
  }
  destination->clear();
  size_t end = path.find('\0');
  if (end == std::string_view::npos) end = path.size();
  if (separator == std::string_view::npos || separator + 1 >= end) return false;
  destination->assign(path.substr(separator + 1, end - separator - 1));
  return true;
}

std::vector<std::string> BuildEditorCommand(std::string_view editor, const std::string& path, int line) {
  std::vector<std::string> command;
  std::string word;
  for (char c : editor) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) command.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) command.push_back(word);
  if (command.empty()) return command;

  std::string program;
  GetFileNamePart(&program, command[0]);
  if (program.empty()) program = command[0];
  std::string lineText = std::to_string(line);
  // Editors that take "+line" before the file.
  static constexpr const char* kPlusLine[] = {"vi",  "vim",   "nvim",   "gvim",  "view", "nano", "emacs",
                                              "emacsclient", "micro", "kak", "joe", "jed", "mcedit",
                                              "gedit", "ne", "mg", "pico"};
  bool plusLine = false;
  for (const char* name : kPlusLine) plusLine = plusLine || program == name;
  // These programs get path:line as one argument. code and codium need --goto before it, kate and
  // kwrite take --line and the number, and any other program gets the path alone.
  if (program == "hx" || program == "helix" || program == "subl" || program == "sublime_text") {
    command.push_back(path + ":" + lineText);
  } else if (plusLine) {
    command.push_back("+" + lineText);
    command.push_back(path);
  } else if (program == "code" || program == "codium") {
    command.push_back("--goto");
    command.push_back(path + ":" + lineText);
  } else if (program == "kate" || program == "kwrite") {
    command.push_back("--line");
    command.push_back(lineText);
    command.push_back(path);
  } else {
    command.push_back(path);
  }
  return command;
}

bool FatalReportMade() { return g_fatalReportMade.load(); }

// The caption is restored as well; the loaded message texts and the three hooks are left as they
// are.
void ResetErrorReporting() {
  g_fatalReportMade.store(false);
  g_ErrorScriptName.clear();
  g_ErrorLine = 1;
  g_ErrorDialogShown = false;
  g_ErrorDialogCaption = "ORVANE Debug Info.";
  g_LastErrorText.clear();
}
