#pragma once
// A small game's compiled script data for the loader tests: two script
// files, labels inside blocks and loops, variables of every kind and scope.
#include <cstdint>
#include <string>

#include "core/message_ids.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"

// Variables of the fixture.
enum : uint16_t {
  kFixtureInt = 1000,       // scope 1, integer 42
  kFixtureReal = 1001,      // scope 3, real array [3] of 2.5
  kFixtureString = 1002,    // scope 1, string array [2][2] of "C:\\dir\\x"
  kFixtureScriptVar = 1003, // scope 2 of script 1, integer 7
};

// Message ids whose texts the fixture's message file tags (see
// TaggedMessages).
const std::vector<MessageId>& FixtureMessageIds();
ScriptData MakeFixtureGame();
// Script data to build a game of a test's own on: the fixture's tagged
// messages and the standard command table, no script yet.
ScriptData NewFixtureGameData();
// The same with every named message id tagged, for games whose any report
// a test reads.
ScriptData NewTaggedGameData();
// Script code that makes image 1 of layer `path`, width by height, filled
// with one colour (0xAARRGGBB).
void AddFilledLayer(ScriptAssembler& code, const std::string& path, int width, int height, uint32_t argb);

// Packs game files into one pack file (a native path); false when it cannot
// be written. A pack that holds qvbin\qvcfg.qbn makes the release layout.
bool WriteGamePack(const std::string& path, const std::vector<GameFile>& files);

// The lines of a scenario of the stand-in script compiler
// (tests/support/fake_compiler) that deliver the files as its output.
std::string FakeCompilerDelivery(const std::vector<GameFile>& files);
