// The file utility command (images saved from layers, preloads, folders,
// copies, deletions and opening files with their program) and the file
// information command.
#include "oscmd/file_utility.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/file_names.h"
#include "core/message_ids.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "core/sjis.h"
#include "datasrc/preload_cache.h"
#include "datasrc/resource_lookup.h"
#include "image/image_writers.h"
#include "layer/layer_record.h"
#include "platform/game_files.h"
#include "platform/game_folders.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "script/arguments.h"
#include "script/command_handlers.h"
#include "script/variables.h"

namespace {

// Command slots passed to FetchCommandArguments and CommandName for the two commands in this file.
constexpr int kFileUtilitySlot = 20;
constexpr int kFileInfoSlot = 21;

enum class ImageFormat { kBmp, kPng, kJpeg, kWebp };

// Gives an empty string when the argument was not supplied (slot 0) or its text pointer is null,
// so callers never see null.
std::string StringArg(int id) {
  int slot = ArgSlot(id);
  return slot != 0 && g_ArgString[slot] != nullptr ? g_ArgString[slot] : "";
}

// A name argument lower-cased with '\' separators, cut to `limit` bytes.
std::string NameArg(int id, size_t limit) {
  std::string name = StringArg(id);
  name.resize(SjisCutLength(name, limit));
  LowerCaseName(name);
  ReplaceSlashesWithBackslashes(name);
  return name;
}

// PNG is the default, and later flags override earlier ones: argument 12 chooses BMP with 1 and
// PNG otherwise, then 13, 14 and 15 set to 1 choose PNG, JPEG and WebP. E.g. 12=1 with 14=1 gives
// JPEG.
ImageFormat ChosenFormat() {
  ImageFormat format = ImageFormat::kPng;
  if (HasArg(12)) format = ArgInt(12) == 1 ? ImageFormat::kBmp : ImageFormat::kPng;
  if (HasArg(13) && ArgInt(13) == 1) format = ImageFormat::kPng;
  if (HasArg(14) && ArgInt(14) == 1) format = ImageFormat::kJpeg;
  if (HasArg(15) && ArgInt(15) == 1) format = ImageFormat::kWebp;
  return format;
}

// Argument 9, or the fallback, clamped to the writer's range in 64 bits before narrowing; e.g. a
// JPEG setting of 150 becomes 100 and -3 becomes 1.
int32_t Setting(int64_t fallback, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(HasArg(9) ? ArgInt(9) : fallback, low, high));
}

// Argument 11 is appended as ".N" to the layer path, e.g. "menu.btn" with 3 becomes "menu.btn.3",
// before the path is normalized and resolved as a leaf under g_LayerRoot.
int SaveLayerImage(std::string file, ImageFormat format) {
  std::string path = StringArg(10);
  if (HasArg(11)) {
    char number[32];
    std::snprintf(number, sizeof number, ".%" PRId64, ArgInt(11));
    path += number;
  }
  char normalized[kObjectPathBytes];
  // A path that does not normalize fails without a report; only a missing layer is reported.
  if (NormalizeObjectPath(normalized, path.c_str(), g_LayerPathBase, 0) < 0) return -1;
  ObjectTreeNode* node = FindObjectByPath(g_LayerRoot, normalized, kPathLeaf);
  auto* record = LayerRecordOf(node);
  if (record == nullptr) {
    ReportErrorAtScriptFmt(kMsgShareSourceMissing, CommandName(kFileUtilitySlot), normalized);
    return -1;
  }
  // Indexed by the ImageFormat value, so the order here must match the enum's.
  static constexpr const char* kExtensions[] = {".bmp", ".png", ".jpg", ".webp"};
  const char* extension = kExtensions[static_cast<int>(format)];
  // The extension is added only when missing, compared without case: "shot.PNG" stays, "shot"
  // becomes "shot.png".
  if (!EndsWithNoCase(file.c_str(), extension)) file += extension;
  int result = 0;
  switch (format) {
    case ImageFormat::kBmp: result = SaveBMP(record, file.c_str()); break;
    case ImageFormat::kPng: result = SavePNG(record, file.c_str(), Setting(5, 0, 9)); break;
    case ImageFormat::kJpeg: result = SaveJPEG(record, file.c_str(), Setting(90, 1, 100)); break;
    case ImageFormat::kWebp: result = SaveWEBP(record, file.c_str(), Setting(90, 0, 101)); break;
  }
  // Any nonzero writer result becomes -1, which stops CmdFileUtility before its later steps.
  return result != 0 ? -1 : 0;
}

// Opens the file with its program: a program itself runs with the
// parameters, any other file with the desktop's default program for it.
// With `wait`, returns when the program started has ended.
void OpenFile(const std::string& file, const std::string& parameters, bool wait) {
  if (file.empty()) return;
  // The waiting run passes the arguments as split; the detached run puts the resolved path first
  // and converts each argument from CP932 to UTF-8.
  if (IsGameFileExecutable(file)) {
    std::vector<std::string> arguments = SplitParameters(parameters);
    if (wait) {
      RunGameProgramAndWait(file, arguments);
      return;
    }
    std::vector<std::string> vector{ResolveGamePath(file)};
    for (const std::string& argument : arguments) vector.push_back(ConvertCp932ToUtf8(argument));
    StartDetachedProcess(vector, "");
    return;
  }
  if (wait) {
    OpenWithDesktopDefaultAndWait(ResolveGamePath(file));
  } else {
    OpenWithDesktopDefault(ResolveGamePath(file));
  }
}

}  // namespace

// Creates each prefix that ends just before a backslash, walking by Shift-JIS character so a trail
// byte equal to '\' is not taken as a separator. E.g. "a\b\c\" creates "a", "a\b", "a\b\c"; a last
// segment without a trailing backslash is not created.
void CreateFolderPath(const std::string& path) {
  std::string bounded = path.substr(0, SjisCutLength(path, kFolderPathBytes));
  for (size_t at = 0; at < bounded.size(); at += SjisCharLength(bounded, at)) {
    // at > 0 skips the empty prefix of a leading backslash.
    if (bounded[at] == '\\' && at > 0) CreateGameFolder(bounded.substr(0, at));
  }
}

int IsDirectory(const std::string& path) { return !path.empty() && GameFolderExists(path) ? 1 : 0; }

// Splits on spaces and tabs outside double quotes; quotes toggle quoting and are dropped. `any`
// lets a bare "" yield an empty argument while runs of blanks yield none, e.g. `a  "b c" ""` gives
// a, b c and an empty string. Double-byte characters are copied whole.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool any = false;
  for (size_t at = 0; at < text.size(); at += SjisCharLength(text, at)) {
    char c = text[at];
    size_t length = SjisCharLength(text, at);
    if (length == 1 && c == '"') {
      quoted = !quoted;
      any = true;
    } else if (length == 1 && (c == ' ' || c == '\t') && !quoted) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current.append(text, at, length);
      any = true;
    }
  }
  if (any) arguments.push_back(current);
  return arguments;
}

// Steps run in a fixed order: preloads, layer image save, folder creation, copy, deletion, then
// opening a program. Each step runs only when its argument is present.
int32_t CmdFileUtility() {
  if (FetchCommandArguments(kFileUtilitySlot) != 0) return -1;
  std::string parameters = HasArg(8) ? StringArg(8) : std::string();
  ImageFormat format = ChosenFormat();
  std::string a = NameArg(0, kFilePathBytes);
  std::string b = NameArg(1, kFilePathBytes);
  // The folder name is cut one byte short so the trailing backslash added next still fits in
  // kFolderPathBytes.
  std::string f = NameArg(2, kFolderPathBytes - 1);
  if (!EndsWithBackslash(f)) f += '\\';
  // Both preloads pass the argument minus one; argument 16 is skipped when 0 and uses mode 0,
  // argument 17 uses mode 1.
  if (HasArg(16) && ArgInt(16) != 0) PreloadFile(static_cast<int32_t>(ArgInt(16) - 1), a.c_str(), 0);
  if (HasArg(17)) PreloadFile(static_cast<int32_t>(ArgInt(17) - 1), a.c_str(), 1);
  // A failed image save returns before the folder, copy, delete and open steps.
  if (HasArg(10) && SaveLayerImage(a, format) != 0) return -1;
  if (HasArg(3)) CreateFolderPath(f);
  if (HasArg(4)) CopyGameFile(a, b);
  // Argument 5 deletes file a when argument 0 was given and folder f when argument 2 was given.
  if (HasArg(5)) {
    if (HasArg(0)) RemoveGameFile(a);
    if (HasArg(2)) RemoveGameFolder(f);
  }
  // A program is never started once the game was told to end.
  if ((HasArg(6) || HasArg(7)) && StopForTermination()) return -1;
  // When both arguments are present, argument 6 wins and the program is started without waiting.
  if (HasArg(6)) {
    OpenFile(a, parameters, false);
  } else if (HasArg(7)) {
    OpenFile(a, parameters, true);
    // The wait ends with the program, or with the game's end.
    if (StopForTermination()) return -1;
  }
  return 0;
}

// The highest-numbered of arguments 0 to 3 that is present picks the kind and supplies the name;
// kind 0 is a folder. Only one query runs, checked in the order exists (4), size (5), program (6),
// and nothing is written without the output variable of argument 7.
int32_t CmdFileInfo() {
  if (FetchCommandArguments(kFileInfoSlot) != 0) return -1;
  int kind = -1;
  for (int id = 0; id <= 3; ++id) {
    if (HasArg(id)) kind = id;
  }
  std::string name = kind >= 0 ? StringArg(kind) : std::string();
  name.resize(SjisCutLength(name, kMaxNameBytes));
  LowerCaseName(name);
  int out = ArgSlot(7);
  if (out == 0) return 0;
  auto variable = static_cast<uint32_t>(g_ArgVarId[out]);
  int64_t element = g_ArgVarElement[out];
  if (HasArg(4)) {
    int64_t exists = 0;
    if (kind == 0) {
      exists = IsDirectory(name);
    } else if (kind > 0) {
      // Indexed by kind; entry 0 is never used because kind 0 is answered by IsDirectory.
      static constexpr int kCategories[] = {0, 9, 0, 1};
      ResourceLocation location;
      char resolved[kNameBufferBytes] = {};
      char lookup[kNameBufferBytes] = {};
      // The name is copied into a fixed buffer, cut on a character boundary, because FindMediaFile
      // takes C strings.
      CopySjisBounded(lookup, sizeof lookup, name);
      exists = FindMediaFile(&location, resolved, lookup, kCategories[kind]) == 0 ? 1 : 0;
    }
    SetNumberElement(variable, element, exists);
  } else if (HasArg(5)) {
    int64_t size = 0;
    // A size is reported only for kind 1 and a name that is not a folder; a negative size from
    // GetGameFileSize becomes 0.
    if (kind == 1 && !GameFolderExists(name)) size = std::max<int64_t>(GetGameFileSize(name), 0);
    SetNumberElement(variable, element, size);
  } else if (HasArg(6)) {
    const VariableRecord* record = FindVariableRecord(variable);
    // The program name can only go into a string variable; a numeric variable gets 0. The name is
    // cut to 263 bytes on a character boundary.
    if (record != nullptr && record->mVarType == kVarString) {
      std::string program = kind > 0 ? FindDefaultProgram(name) : std::string();
      program.resize(SjisCutLength(program, 263));
      SetStringElementBytes(variable, element, program.data(), program.size());
    } else {
      SetNumberElement(variable, element, 0);
    }
  }
  return 0;
}
