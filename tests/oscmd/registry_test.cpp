// The per-user registry store and the registry read command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "oscmd/oscmd_test_util.h"
#include "oscmd/registry_store.h"
#include "platform/registry_file.h"
#include "platform/text_codec.h"
#include "support/script_assembler.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace {

// The store lives in a configuration folder of the test's own.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Saves XDG_CONFIG_HOME, and whether it was set at all, then points it at the fixture's folder
  // so every store call reads and writes there.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    mOld = old != nullptr ? old : "";
    mHadOld = old != nullptr;
    setenv("XDG_CONFIG_HOME", mConfig.Path().c_str(), 1);
  }
  // Restores the variable exactly: back to the saved value, or removed if it was unset, since an
  // empty value and an absent one differ.
  void TearDown() override {
    if (mHadOld) {
      setenv("XDG_CONFIG_HOME", mOld.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Writes one current-user value and returns the store's status, 0 on success and -1 on failure.
  static int Set(const char* key, const char* name, uint32_t type, const std::vector<uint8_t>& data) {
    return SetRegistryValue(RegistryRoot::kCurrentUser, key, name, type, data.data(),
                            static_cast<uint32_t>(data.size()));
  }
  // String data as the store takes it, with a closing zero byte: "abc" becomes 4 bytes.
  static std::vector<uint8_t> Text(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
  }

  // A member, so the folder exists before SetUp runs and outlives TearDown.
  TempFolder mConfig{false};
  std::string mOld;
  bool mHadOld = false;
};

// One value to round-trip: its name, type tag and raw bytes.
struct StoredValue {
  const char* mName;
  uint32_t mType;
  std::vector<uint8_t> mData;
};

// Every value is written under one key whose last part is a two-byte character, then read back;
// type and exact bytes, terminators included, must match.
TEST_F(RegistryStoreTest, EveryTypeComesBackAsStored) {
  // The cases include an empty value name, a name holding '=' and '@', and text holding '=',
  // brackets and a newline, characters that also appear in the store file's own lines.
  const std::vector<StoredValue> values = {
      {"Text", kRegistryString, {'a', '=', '[', 'b', ']', '\n', 0}},
      {"Japanese", kRegistryString, {0x83, 0x51, 0x81, 0x5B, 0x83, 0x80, 0}},
      {"Expand", kRegistryExpandString, {'%', 'P', 'A', 'T', 'H', '%', 0}},
      {"Number", kRegistryDword, {0x78, 0x56, 0x34, 0x12}},
      {"Big", kRegistryQword, {1, 2, 3, 4, 5, 6, 7, 0x88}},
      {"Blob", kRegistryBinary, {0, 0xFF, 0x10}},
      {"Multi", kRegistryMultiString, {'a', 0, 'b', 0, 0}},
      {"", kRegistryString, {'d', 'e', 'f', 0}},
      {"Odd=Name@#", kRegistryDword, {1, 0, 0, 0}},
      // Text that is not Shift-JIS is kept byte for byte.
      {"Raw", kRegistryString, {0x81, 0x20, 0}},
  };
  for (const StoredValue& value : values) {
    ASSERT_EQ(Set("Software\\Test\\\x83\x51", value.mName, value.mType, value.mData), 0) << value.mName;
  }
  for (const StoredValue& value : values) {
    uint32_t type = 0;
    uint32_t size = 0;
    // 64 bytes is more than every value here, so no read is refused for size.
    uint8_t data[64] = {};
    ASSERT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\Test\\\x83\x51", value.mName, &type, data,
                                 sizeof data, &size),
              0)
        << value.mName;
    EXPECT_EQ(type, value.mType) << value.mName;
    // Only the first size bytes are compared, since size tells how much was written.
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), value.mData) << value.mName;
  }
}

// Key and value names match without regard to case, while the current-user and local-machine roots
// are kept apart.
TEST_F(RegistryStoreTest, NamesMatchWithoutRegardToCaseAndRootsAreApart) {
  ASSERT_EQ(Set("Software\\Game", "Volume", kRegistryDword, {5, 0, 0, 0}), 0);
  uint32_t type = 0;
  uint32_t size = 0;
  uint8_t data[4] = {};
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "SOFTWARE\\game", "volume", &type, data, 4, &size), 0);
  EXPECT_EQ(data[0], 5);
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kLocalMachine, "Software\\Game", "Volume", &type, data, 4, &size), -1);
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\Game", "Missing", &type, data, 4, &size), -1);
  // Too long for the buffer: refused, with the size told.
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\Game", "Volume", &type, data, 3, &size), -1);
  // Even when refused, size reports the 4 bytes the value needs.
  EXPECT_EQ(size, 4u);
  // Overwriting keeps one entry under the stored spelling.
  ASSERT_EQ(Set("software\\GAME", "VOLUME", kRegistryDword, {9, 0, 0, 0}), 0);
  // The overwrite made under another spelling is found by the original one.
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\Game", "Volume", &type, data, 4, &size), 0);
  EXPECT_EQ(data[0], 9);
  // The file keeps the first spelling; the upper-case GAME of the second write never appears in
  // it.
  std::string file = mConfig.ReadFile("orvane/registry");
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Game]"), std::string::npos) << file;
  EXPECT_EQ(file.find("GAME"), std::string::npos) << file;
}

// Deleting a missing value fails; a key can be deleted only while it has no sub-key, and deleting
// it again fails.
TEST_F(RegistryStoreTest, DeletesRemoveValuesAndKeysWithoutSubKeys) {
  ASSERT_EQ(Set("Software\\A", "v", kRegistryDword, {1, 0, 0, 0}), 0);
  ASSERT_EQ(Set("Software\\A\\B", "w", kRegistryDword, {2, 0, 0, 0}), 0);
  EXPECT_EQ(DeleteRegistryValue(RegistryRoot::kCurrentUser, "Software\\A", "missing"), -1);
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, "Software\\A"), -1) << "it still has a sub-key";
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, "Software\\A\\B"), 0);
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, "Software\\A\\B"), -1);
  // Value names match without regard to case: "V" deletes "v".
  EXPECT_EQ(DeleteRegistryValue(RegistryRoot::kCurrentUser, "Software\\A", "V"), 0);
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\A", "v", &type, nullptr, 0, &size), -1);
  // With B gone and its value deleted, A can now be removed.
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, "Software\\A"), 0);
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, ""), -1) << "a root is never removed";
}

TEST_F(RegistryStoreTest, AStoreThatCannotBeReadIsNeitherUsedNorOverwritten) {
  // Larger than the store is allowed to be.
  mConfig.WriteFile("orvane/registry", "[HKEY_CURRENT_USER\\K]\nv=dword:1\n" +
                                           std::string(static_cast<size_t>(kRegistryFileLimit), '#'));
  // A store over kRegistryFileLimit is not read: the query fails, the write fails, and the file
  // keeps its full size.
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "K", "v", &type, nullptr, 0, &size), -1);
  EXPECT_EQ(Set("K", "w", kRegistryDword, {1, 0, 0, 0}), -1);
  EXPECT_GT(mConfig.ReadFile("orvane/registry").size(), static_cast<size_t>(kRegistryFileLimit));
  // A damaged value reads as missing.
  mConfig.WriteFile("orvane/registry", "[HKEY_CURRENT_USER\\K]\nv=dword:99999999999\nw=hex:0g\nx=nothing\n");
  // A DWORD with more digits than 32 bits hold, hex data with a non-hex digit and an unknown type
  // tag each read as missing.
  for (const char* name : {"v", "w", "x"}) {
    EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "K", name, &type, nullptr, 0, &size), -1) << name;
  }
}

// The read command, from a store the test writes.
class RegistryReadTest : public RegistryStoreTest {
 protected:
  // Emits one read per pair, all into the same variable, then a one-frame wait; a single Frame
  // call runs them, so the last read decides the variable.
  void Read(std::vector<std::pair<std::string, std::string>> reads, uint32_t out) {
    ScriptAssembler code = mGame.Script(0);
    code.Label("SYSTEM_START");
    for (const auto& [key, name] : reads) {
      code.Op("registry", {{"key", Str(key)}, {"value", Str(name)}, {"out", Var(out)}});
    }
    code.Op("wait", {{"frames", Num(1)}});
    mGame.Add(code);
    ASSERT_TRUE(mGame.Load());
    mGame.Frame();
  }
  // Each test builds and loads its own script into this runner.
  ScriptRunner mGame;
};

// The key path uses slashes, and the Shift-JIS text reaches the string variable byte for byte.
TEST_F(RegistryReadTest, AStringValueReachesAStringVariable) {
  ASSERT_EQ(Set("Software\\Game\\\x83\x51", "Name", kRegistryString, Text("\x8e\x84\x82\xcc\x96\xbc\x91\x4f")), 0);
  Read({{"HKEY_CURRENT_USER/Software/Game/\x83\x51", "Name"}}, kRunText);
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(TextVar(kRunText), "\x8e\x84\x82\xcc\x96\xbc\x91\x4f");
}

TEST_F(RegistryReadTest, ANumberVariableIsLeftAsItWasAfterASuccessfulRead) {
  ASSERT_EQ(Set("Software\\Game", "Count", kRegistryDword, {7, 0, 0, 0}), 0);
  ScriptAssembler code = mGame.Script(0);
  code.Label("SYSTEM_START");
  code.Op("assign", {{"target", Var(kRunInt)}, {"value", Num(42)}});
  // The DWORD 7 exists, yet the integer keeps its 42.
  code.Op("registry", {{"key", Str("HKEY_CURRENT_USER\\Software\\Game")}, {"value", Str("Count")}, {"out", Var(kRunInt)}});
  code.Op("assign", {{"target", Var(kRunInt2)}, {"value", Num(42)}});
  code.Op("registry", {{"key", Str("HKEY_CURRENT_USER\\Software\\Game")}, {"value", Str("None")}, {"out", Var(kRunInt2)}});
  code.Op("wait", {{"frames", Num(1)}});
  mGame.Add(code);
  ASSERT_TRUE(mGame.Load());
  mGame.Frame();
  EXPECT_EQ(IntVar(kRunInt), 42);
  EXPECT_EQ(IntVar(kRunInt2), 0) << "a missing value clears the element";
}

// mName names the instance; mExpected is the final text of the variable, where "before" means the
// read did nothing.
struct ReadCase {
  const char* mName;
  std::string mKey;
  std::string mValueName;
  std::string mExpected;
};

// Combines the read fixture with a ReadCase parameter.
class RegistryReadCaseTest : public RegistryReadTest, public ::testing::WithParamInterface<ReadCase> {};

// Every case starts from the same four values and a variable preset to "before", so a cleared
// result (empty) and no action ("before") can be told apart.
TEST_P(RegistryReadCaseTest, ReadsTheValueOrClearsTheElement) {
  ASSERT_EQ(Set("Software\\Game", "Short", kRegistryString, Text("abc")), 0);
  // Binary data of exactly 1024 bytes with no terminator.
  ASSERT_EQ(Set("Software\\Game", "Full", kRegistryBinary, std::vector<uint8_t>(1024, 'x')), 0);
  // 1024 characters plus the zero make 1025 bytes, one more than the read buffer takes.
  ASSERT_EQ(Set("Software\\Game", "Over", kRegistryString, Text(std::string(1024, 'y'))), 0);
  // DWORD bytes '1', '2', 0, 0 read as text stop at the first zero, giving "12".
  ASSERT_EQ(Set("Software\\Game", "Number", kRegistryDword, {'1', '2', 0, 0}), 0);
  const ReadCase& c = GetParam();
  ScriptAssembler code = mGame.Script(0);
  code.Label("SYSTEM_START");
  code.Op("assign", {{"target", Var(kRunText)}, {"value", Str("before")}});
  code.Op("registry", {{"key", Str(c.mKey)}, {"value", Str(c.mValueName)}, {"out", Var(kRunText)}});
  code.Op("wait", {{"frames", Num(1)}});
  mGame.Add(code);
  ASSERT_TRUE(mGame.Load());
  mGame.Frame();
  // No case raises a report, not even those that clear or do nothing.
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(TextVar(kRunText), c.mExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryReadCaseTest,
    ::testing::Values(
        ReadCase{"Short", "HKEY_CURRENT_USER\\Software\\Game", "Short", "abc"},
        ReadCase{"SlashesBecomeBackslashes", "HKEY_CURRENT_USER/Software/Game", "Short", "abc"},
        // 1024 bytes fill the buffer and still end.
        ReadCase{"ExactlyTheBuffer", "HKEY_CURRENT_USER\\Software\\Game", "Full", std::string(1024, 'x')},
        ReadCase{"LongerThanTheBufferClears", "HKEY_CURRENT_USER\\Software\\Game", "Over", ""},
        ReadCase{"DwordBytesAsText", "HKEY_CURRENT_USER\\Software\\Game", "Number", "12"},
        ReadCase{"MissingValueClears", "HKEY_CURRENT_USER\\Software\\Game", "None", ""},
        ReadCase{"MissingKeyClears", "HKEY_CURRENT_USER\\Software\\Other", "Short", ""},
        ReadCase{"OtherRootIsApart", "HKEY_LOCAL_MACHINE\\Software\\Game", "Short", ""},
        // A root not written exactly does nothing at all.
        ReadCase{"LowerCaseRootDoesNothing", "hkey_current_user\\Software\\Game", "Short", "before"},
        ReadCase{"RootWithoutSeparatorDoesNothing", "HKEY_CURRENT_USER", "Short", "before"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.mName); });

// Keys whose last character has '\' (0x5C) for its second byte, beside a
// plain key: the character is part of the key's name, never a separator.
struct KeyEnd {
  // Labels the parameter in test names and messages.
  const char* mName;
  std::string mLastPart;  // Shift-JIS
};

// Lets gtest print the parameter by its label instead of its raw bytes.
void PrintTo(const KeyEnd& end, std::ostream* out) { *out << end.mName; }

class RegistryKeyEndTest : public RegistryReadTest, public ::testing::WithParamInterface<KeyEnd> {
 protected:
  // The key in Shift-JIS with backslash separators; the parameter gives its last component.
  std::string Key() const { return "Software\\Game\\" + GetParam().mLastPart; }
  // The store's file with the key as the file names it (UTF-8).
  void WriteStoreWithKey() {
    // Writes the store file directly rather than through SetRegistryValue, so the reads are
    // checked against a file the store code did not produce.
    mConfig.WriteFile("orvane/registry",
                      "[HKEY_CURRENT_USER\\" + ConvertCp932ToUtf8(Key()) + "]\nName=sz:found\n");
  }
  // True when a section header for exactly this key appears in the file.
  bool StoreNamesKey() const {
    return mConfig.ReadFile("orvane/registry").find("[HKEY_CURRENT_USER\\" + ConvertCp932ToUtf8(Key()) + "]") !=
           std::string::npos;
  }
};

// The trailing separators a script may write after the key.
const char* const kKeyEndings[] = {"", "\\", "/", "\\\\", "/\\"};

// Five reads of the same key, one per ending, each into its own kTexts element, all run in one
// frame.
TEST_P(RegistryKeyEndTest, TheReadFindsTheKeyWithAndWithoutTrailingSeparators) {
  WriteStoreWithKey();
  // Declares kTexts, which the fixture's runner does not have otherwise.
  DeclareTestArrays(mGame);
  ScriptAssembler code = mGame.Script(0);
  code.Label("SYSTEM_START");
  int64_t index = 0;
  for (const char* ending : kKeyEndings) {
    code.Op("registry", {{"key", Str("HKEY_CURRENT_USER\\" + Key() + ending)},
                         {"value", Str("Name")},
                         {"out", Elem(kTexts, {Num(index++)})}});
  }
  code.Op("wait", {{"frames", Num(1)}});
  mGame.Add(code);
  ASSERT_TRUE(mGame.Load());
  mGame.Frame();
  EXPECT_EQ(g_LastErrorText, "");
  index = 0;
  for (const char* ending : kKeyEndings) EXPECT_EQ(TextVar(kTexts, index++), "found") << "ending \"" << ending << '"';
}

TEST_P(RegistryKeyEndTest, WritesAndDeletesNameTheWholeKey) {
  const uint8_t value[] = {'v', 0};
  // Written with a trailing separator, the key must still be stored under its exact name.
  ASSERT_EQ(SetRegistryValue(RegistryRoot::kCurrentUser, (Key() + "\\").c_str(), "Name", kRegistryString, value, 2), 0);
  EXPECT_TRUE(StoreNamesKey()) << mConfig.ReadFile("orvane/registry");
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, Key().c_str(), "Name", &type, nullptr, 0, &size), 0);

  // Rewrites the store so that the deletes start from a known file.
  WriteStoreWithKey();
  // A doubled trailing separator is stripped without taking the '\\' byte of the last character
  // with it.
  EXPECT_EQ(DeleteRegistryValue(RegistryRoot::kCurrentUser, (Key() + "\\\\").c_str(), "Name"), 0);
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, Key().c_str(), "Name", &type, nullptr, 0, &size), -1);
  // The key, now without values or sub-keys, can be removed.
  EXPECT_EQ(DeleteRegistryKey(RegistryRoot::kCurrentUser, (Key() + "\\").c_str()), 0);
  EXPECT_FALSE(StoreNamesKey()) << mConfig.ReadFile("orvane/registry");
}

// All but Plain end in a byte pair whose second byte is 0x5C; in the last case another pair comes
// before it.
INSTANTIATE_TEST_SUITE_P(Keys, RegistryKeyEndTest,
                         ::testing::Values(KeyEnd{"Plain", "Options"}, KeyEnd{"Hyou955C", "\x95\x5C"},
                                           KeyEnd{"So835C", "\x83\x5C"}, KeyEnd{"Nou945C", "\x94\x5C"},
                                           KeyEnd{"TwoCharactersEndingIn955C", "\x8C\x9F\x95\x5C"}),
                         [](const ::testing::TestParamInfo<KeyEnd>& info) { return std::string(info.param.mName); });

}  // namespace
