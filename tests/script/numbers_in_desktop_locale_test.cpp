// Numbers a script writes into text and reads back from it keep their point
// on a desktop whose language writes a decimal comma, after the toolkit that
// shows the boxes has started and taken that language on for the whole
// process: the conversion command, the evaluator's conversions, a real in
// the message text and the bounded formatter.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core/errors.h"
#include "core/format_text.h"
#include "layer/message_text.h"
#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "script/variables.h"
#include "support/desktop_locale.h"
#include "support/script_runner.h"
#include "support/x11_session.h"

namespace {

// A literal as the compiler stores it: the text's own bytes.
Expr Literal(const std::string& text) { return Expr{Bytes(text.begin(), text.end())}; }

class NumbersInDesktopLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!mX11.Start(&why)) GTEST_SKIP() << why;
    {
      std::lock_guard<std::recursive_mutex> gtk(GtkLock());
      ASSERT_TRUE(StartGtkFor(nullptr));
    }
    // GTK takes the desktop's locale on as it starts; where it had started
    // in this process before, the locale is taken on here as it would be.
    if (DesktopLocale::DecimalPoint() != ",") {
      ASSERT_TRUE(DesktopLocale::TakeOn());
    }
    ASSERT_EQ(DesktopLocale::DecimalPoint(), ",") << "the desktop's locale writes no decimal comma";
  }

  DesktopLocale mLocale{"de_DE.UTF-8"};
  X11Session mX11;
};

TEST_F(NumbersInDesktopLocaleTest, ScriptsWriteAndReadRealsWithAPoint) {
  ScriptRunner game;
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  code.Op("assign", {{"target", Elem(kRunRealArray, {Num(0)})}, {"value", Real(1.5)}});
  code.Op("var_ops", {{"a", Elem(kRunRealArray, {Num(0)})}, {"b", Elem(kRunTextArray, {Num(0)})}, {"convert", Num(1)}});
  code.Op("assign", {{"target", Elem(kRunTextArray, {Num(1)})}, {"value", Str("3.75")}});
  code.Op("var_ops", {{"a", Elem(kRunTextArray, {Num(1)})}, {"b", Elem(kRunRealArray, {Num(1)})}, {"convert", Num(1)}});
  code.Op("assign", {{"target", Elem(kRunTextArray, {Num(2)})}, {"value", Str("-0.125")}});
  code.Op("var_ops", {{"a", Elem(kRunTextArray, {Num(2)})}, {"b", Elem(kRunRealArray, {Num(2)})}, {"convert", Num(1)}});
  code.Op("msg_text", {{"text", Literal("v=")}});
  code.Op("msg_value", {{"value", Real(2.25)}});
  code.Op("wait", {{"frames", Num(100)}});
  game.Add(code);
  ASSERT_TRUE(game.Load());
  game.Frame();

  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(TextVar(kRunTextArray, 0), "1.500000");
  EXPECT_DOUBLE_EQ(RealVar(kRunRealArray, 1), 3.75);
  EXPECT_DOUBLE_EQ(RealVar(kRunRealArray, 2), -0.125);
  EXPECT_EQ(std::string(g_MessageText->mText, static_cast<size_t>(g_MessageText->mTextLength)), "v=2.250000");

  // The evaluator's own conversions, both ways.
  EXPECT_EQ(EvalTextExpr(ToStr(Real(2.5)), true), "2.500000");
  EXPECT_DOUBLE_EQ(EvalRealExpr(ToNum(Str("3.75"))), 3.75);
  EXPECT_DOUBLE_EQ(EvalRealExpr(Bin(ToNum(Str("0.5")), Real(2), '*')), 1.0);

  // The reports and boxes the engine formats from game data.
  EXPECT_EQ(FormatTextArgs("%f %.2f %g %s", {0.5, 1.25, 2.5, 3.5}, 100), "0.500000 1.25 2.5 3.5");
}

}  // namespace
