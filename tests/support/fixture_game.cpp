#include "support/fixture_game.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/message_ids.h"
#include "support/command_table.h"
#include "support/pack_builder.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"

const std::vector<MessageId>& FixtureMessageIds() {
  // Function-local static: the list is built on the first call and the same object is returned by
  // reference after that.
  static const std::vector<MessageId> ids{kMsgObjectGroupMissing,       kMsgBlankInName,
                                          kMsgVariableFileVersion,      kMsgLabelNotFound,
                                          kMsgNullObjectPath,           kMsgUndefinedCommand,
                                          kMsgVariableNumberOutOfRange, kMsgWindowTitleTooLong,
                                          kMsgBadEngineSetting,         kMsgScriptNumberOutOfRange,
                                          kMsgArrayTooLarge,            kMsgArrayCountNotPositive};
  return ids;
}

ScriptData NewFixtureGameData() {
  ScriptData data;
  data.mMessages = TaggedMessages(FixtureMessageIds());
  data.mCommands = StandardCommandTable();
  return data;
}

void AddFilledLayer(ScriptAssembler& code, const std::string& path, int width, int height, uint32_t argb) {
  // Declares the layer with one image slot and no file. The next op fills that image, named path
  // plus ".1", with the colour passed in p1.
  code.Op("layer",
          {{"path", Str(path)}, {"num", Num(1)}, {"file", Str("")}, {"width", Num(width)}, {"height", Num(height)}});
  code.Op("image", {{"source", Str(path + ".1")}, {"fill_argb", Num(1)}, {"p1", Num(argb)}});
}

ScriptData NewTaggedGameData() {
  ScriptData data;
  data.mMessages = TaggedMessages(std::vector<MessageId>(std::begin(kAllMessageIds), std::end(kAllMessageIds)));
  data.mCommands = StandardCommandTable();
  return data;
}

ScriptData MakeFixtureGame() {
  ScriptData data = NewFixtureGameData();
  data.mVariableCount = 1999;
  data.mVariableValue = 77;

  ScriptAssembler main(StandardCommandTable(), 0);
  main.Op("nop");
  main.Label("SYSTEM_START");
  main.Op("wait", {{"frames", Num(1)}});
  main.Loop(Num(3));
  // kFixtureInt is defined below with the value 42. The computed jump at the end turns that same
  // value into the label "42" of the sub script.
  main.If(Bin(Var(kFixtureInt), Num(42), '='));
  main.Label("inside");  // one block and one loop deep
  // Calls the label "sub" with three argument groups: two numbers, one real, one string.
  main.Call(Str("sub"), {{Num(1), Num(2)}, {Real(0.5)}, {Str("text")}});
  main.ElseIf(Num(0));
  // This branch calls a label that no script defines.
  main.Call(Str("no_such_label"));
  main.Else();
  // The target is built at run time: "ins" + "ide" gives "inside", the label placed inside the If
  // block, one loop deep.
  main.Jump(Bin(Str("ins"), Str("ide"), '+'));
  main.EndIf();
  main.EndLoop();
  main.Jump(ToStr(Var(kFixtureInt)));  // resolved when it runs
  main.Line(500);
  main.End();
  AddScript(data, main, "main.txt");

  ScriptAssembler sub(StandardCommandTable(), 1);
  sub.Label("sub");
  sub.Op("wait", {{"ms", Num(10)}});
  // Returns three value groups; only the first holds a value, the number 3.
  sub.Return({{Num(3)}, {}, {}});
  // Where the main script's computed jump lands: the game then waits until
  // it is told to end.
  sub.Label("42");
  sub.Loop(Num(-1));
  sub.Op("wait", {{"frames", Num(1)}});
  sub.EndLoop();
  // The C++ literal holds a single backslash, so the stored name is sub\sub.txt.
  AddScript(data, sub, "sub\\sub.txt");

  // Fills the five fields that every definition sets; callers then add the dimensions and the
  // initial value.
  auto define = [](uint8_t scope, uint8_t group, uint16_t script, uint16_t variable, uint8_t type) {
    VariableDefinition definition;
    definition.mScope = scope;
    definition.mGroup = group;
    definition.mScript = script;
    definition.mVariable = variable;
    definition.mType = type;
    return definition;
  };
  // The real has one dimension of 3. The string is 2 by 2, and its initial value is stored as the
  // bytes of a string expression. The local has scope 2 and belongs to script 1, the number the
  // sub script's assembler was given.
  VariableDefinition integer = define(1, 2, 0, kFixtureInt, 1);
  integer.mInt = 42;
  VariableDefinition real = define(3, 1, 0, kFixtureReal, 2);
  real.mDims = {3};
  real.mReal = 2.5;
  VariableDefinition text = define(1, 3, 0, kFixtureString, 3);
  text.mDims = {2, 2};
  text.mStringExpression = Str("C:\\dir\\x").mBytes;
  VariableDefinition local = define(2, 4, 1, kFixtureScriptVar, 1);
  local.mInt = 7;
  data.mDefinitions = {integer, real, text, local};
  data.mConfig.mTitle = "フィクスチャ";
  return data;
}

bool WriteGamePack(const std::string& path, const std::vector<GameFile>& files) {
  PackBuilder pack;
  // Every file in the pack is marked compressed.
  for (const GameFile& file : files) AddPackFile(&pack, file.mName, file.mBytes).mCompressed = true;
  return WritePackFile(path, pack);
}

std::string FakeCompilerDelivery(const std::vector<GameFile>& files) {
  std::string hex;
  // Lower-case hex, two digits per byte, high nibble first; for example, 0x3A becomes "3a".
  auto addBytes = [&hex](const uint8_t* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t at = 0; at < size; ++at) {
      hex += kDigits[bytes[at] >> 4];
      hex += kDigits[bytes[at] & 0xF];
    }
  };
  auto addWord = [&addBytes](size_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    addBytes(bytes, 4);
  };
  for (const GameFile& file : files) {
    addWord(file.mName.size() + 1);
    addBytes(reinterpret_cast<const uint8_t*>(file.mName.c_str()), file.mName.size() + 1);
    addWord(file.mBytes.size());
    addBytes(file.mBytes.data(), file.mBytes.size());
  }
  return "count " + std::to_string(files.size()) + "\nblock-hex " + hex + "\n";
}
