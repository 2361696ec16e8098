// Window controls: variables bound to check boxes and sliders, the
// transaction a settings page can cancel, command placeholders, edit
// boxes with their caret, list boxes, keys and Escape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/core/cvar.h"
#include "tests/client/input/input_test.h"
#include "tests/client/windows/window_fixture.h"

namespace gvn_test {
namespace {

TEST_F(WindowTest, ACheckBoxBoundToAUiVariableTogglesIt) {
  FrameSpec plain = CheckBox(3, 0.3f, 0.15f, "local_cvar_checkbox ui_test_plain");
  plain.frame.value = 1.0f;
  OpenWindow(1, 1, 0, {Body(), CheckBox(2, 0.15f, 0.15f, "local_cvar_checkbox ui_test_music"), plain});
  cl_window_t *window = CL_WindowFind(1);
  CL_WindowPrepare(window);
  EXPECT_FLOAT_EQ(frames[2].value, 0.0f) << "shows the variable";
  EXPECT_FLOAT_EQ(frames[3].value, 1.0f) << "without CVAR_UI the game's value stays";
  WindowPointer(1, 0.16f, 0.16f);
  WindowPointer(2, 0.16f, 0.16f);
  EXPECT_STREQ(Cvar_String("ui_test_music", ""), "1");
  CL_WindowPrepare(window);
  EXPECT_FLOAT_EQ(frames[2].value, 1.0f);
  WindowPointer(1, 0.31f, 0.16f);
  testing::internal::CaptureStderr();
  WindowPointer(2, 0.31f, 0.16f);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_WindowActivateFrame: \"local_cvar_checkbox ui_test_plain\" names a cvar without CVAR_UI\n"),
            std::string::npos)
      << log;
  EXPECT_STREQ(Cvar_String("ui_test_plain", ""), "0");
  EXPECT_TRUE(SentCommands().empty());
}

// The settings page: begin, a slider, then accept or cancel.
std::vector<FrameSpec> SettingsPage() {
  return {Body(), Button(2, 0.15f, 0.12f, "local_cvar_begin_command settings_begin"),
          Slider(3, 0.15f, 0.2f, "local_cvar_slider ui_test_volume"),
          CheckBox(4, 0.4f, 0.2f, "local_cvar_checkbox ui_test_music"),
          Button(5, 0.15f, 0.4f, "local_cvar_accept_command settings_ok"),
          Button(6, 0.3f, 0.4f, "local_cvar_cancel_command settings_cancel")};
}

void Click(float x, float y) {
  WindowPointer(1, x, y);
  WindowPointer(2, x, y);
}

TEST_F(WindowTest, CancelRestoresTheSliderItMoved) {
  OpenWindow(1, 1, WINDOW_MODAL, SettingsPage());
  SentCommands();
  Click(0.16f, 0.13f);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"settings_begin"});
  EXPECT_TRUE(CL_WindowCvarTransactionActive());
  // 0.800 of the slider's 0.2 width from its left edge at 0.15.
  WindowPointer(1, 0.15f + 0.8f * 0.2f, 0.21f);
  WindowPointer(0, 0.15f + 0.8f * 0.2f, 0.21f);
  WindowPointer(2, 0.15f + 0.8f * 0.2f, 0.21f);
  EXPECT_NEAR(Cvar_Value("ui_test_volume", 0), 0.8f, 0.002f);
  Click(0.41f, 0.21f);
  EXPECT_STREQ(Cvar_String("ui_test_music", ""), "1");
  Click(0.31f, 0.41f);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"settings_cancel"});
  EXPECT_STREQ(Cvar_String("ui_test_volume", ""), "0.250");
  EXPECT_STREQ(Cvar_String("ui_test_music", ""), "0");
  EXPECT_FALSE(CL_WindowCvarTransactionActive());
}

TEST_F(WindowTest, AcceptKeepsTheNewValues) {
  OpenWindow(1, 1, WINDOW_MODAL, SettingsPage());
  Click(0.16f, 0.13f);
  Click(0.15f + 0.5f * 0.2f, 0.21f);
  Click(0.16f, 0.41f);
  EXPECT_STREQ(Cvar_String("ui_test_volume", ""), "0.500");
  EXPECT_FALSE(CL_WindowCvarTransactionActive());
}

TEST_F(WindowTest, EscapeInABoundWindowCancelsAndCloses) {
  OpenWindow(1, 1, WINDOW_MODAL, SettingsPage());
  Click(0.16f, 0.13f);
  Click(0.15f + 0.9f * 0.2f, 0.21f);
  EXPECT_TRUE(CL_WindowKeyEvent(27, 0));
  EXPECT_EQ(CL_WindowCount(), 0u);
  EXPECT_STREQ(Cvar_String("ui_test_volume", ""), "0.250");
}

TEST_F(WindowTest, EscapeLeavesAWindowThatKeepsItself) {
  OpenWindow(1, 1, WINDOW_MODAL | WINDOW_KEEP_ON_ESCAPE, SettingsPage());
  EXPECT_TRUE(CL_WindowKeyEvent(27, 0));
  EXPECT_EQ(CL_WindowCount(), 1u);
  OpenWindow(2, 1, WINDOW_KEEP_ON_ESCAPE, SettingsPage());
  ParseWindow(WindowCloseMessage(1));
  EXPECT_FALSE(CL_WindowKeyEvent(27, 0)) << "not modal: not consumed";
}

TEST_F(WindowTest, TheTransactionRestoresWholeValuesAndRefusesPastItsLimit) {
  std::string long_value(200, 'v');
  Cvar_Get("ui_test_long", "", CVAR_UI);
  Cvar_Set("ui_test_long", long_value.c_str());
  CL_WindowCvarTransactionBegin();
  cl_window_binding_t binding{WINDOW_BIND_SLIDER, "ui_test_long"};
  CL_WindowSetCvar(&binding, 0.5f);
  for (int i = 0; i < 31; i++) {
    cl_window_binding_t other{WINDOW_BIND_CHECKBOX, ""};
    snprintf(other.name, sizeof(other.name), "ui_test_many%d", i);
    Cvar_Get(other.name, "0", CVAR_UI);
    CL_WindowSetCvar(&other, 1.0f);
  }
  cl_window_binding_t last{WINDOW_BIND_CHECKBOX, "ui_test_music"};
  testing::internal::CaptureStderr();
  CL_WindowSetCvar(&last, 1.0f);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_WindowSetCvar: 32 settings changed already; ui_test_music is left as it is\n"),
            std::string::npos)
      << log;
  EXPECT_STREQ(Cvar_String("ui_test_music", ""), "0") << "refused, so cancel has nothing to miss";
  CL_WindowSetCvar(&binding, 0.7f);  // saved already: still allowed
  EXPECT_STREQ(Cvar_String("ui_test_long", ""), "0.700");
  CL_WindowCvarTransactionEnd(true);
  EXPECT_EQ(Cvar_String("ui_test_long", ""), long_value);
  EXPECT_STREQ(Cvar_String("ui_test_many30", ""), "0");
}

// A window with an edit box "name" (frames 2, 3) and a list "level"
// (frame 4) that fills it, and a button whose command names both.
std::vector<FrameSpec> Form(const char *command, const char *text = "abc", uint32_t max_chars = 0) {
  std::vector<FrameSpec> frames = {Body()};
  for (FrameSpec &f : EditBox(2, 0.15f, 0.12f, "name", text, max_chars)) frames.push_back(f);
  frames.push_back(ListBox(4, 0.15f, 0.2f, "level", "Easy\teasy\n\nNormal\tnormal\nHard", 2));
  frames.push_back(Button(5, 0.4f, 0.4f, command));
  return frames;
}

TEST_F(WindowTest, PlaceholdersTakeControlTextsWithQuotesEscaped) {
  OpenWindow(1, 1, 0, Form("say {name}", "a\"b"));
  Click(0.41f, 0.41f);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"say a\\\"b"});
}

TEST_F(WindowTest, APlaceholderNeverEndsOnALoneQuote) {
  OpenWindow(1, 1, 0, Form("unused", "\"\"\"\""));
  cl_window_t *window = CL_WindowFind(1);
  CL_WindowPrepare(window);
  // With two characters of room left the escaped quote fits; with one the
  // quote is left out rather than put in bare.
  for (size_t fill : {249u, 250u}) {
    std::string command = "say " + std::string(fill, 'x') + "{name}";
    char out[WINDOW_COMMAND_SIZE];
    ASSERT_TRUE(CL_WindowFormatCommand(window, command.c_str(), out));
    std::string text = out;
    EXPECT_LE(text.size(), 255u);
    std::string tail = text.substr(4 + fill);
    EXPECT_EQ(tail, fill == 249 ? "\\\"" : "") << text;
  }
}

TEST_F(WindowTest, UnresolvedPlaceholdersSendNothing) {
  for (const char *command : {"say {nobody}", "say {}"}) {
    OpenWindow(1, 1, 0, Form(command));
    testing::internal::CaptureStderr();
    Click(0.41f, 0.41f);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CL_WindowFormatCommand: unresolved control {"), std::string::npos) << command << log;
    EXPECT_TRUE(SentCommands().empty()) << command;
  }
  OpenWindow(1, 1, 0, Form("say {unclosed"));
  Click(0.41f, 0.41f);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"say {unclosed"});
  OpenWindow(1, 1, 0, Form("pick {level}"));
  testing::internal::CaptureStderr();
  Click(0.41f, 0.41f);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(SentCommands().empty()) << "a list without a selection is an error";
}

TEST_F(WindowTest, AClickOnAListRowSelectsTheRowShown) {
  OpenWindow(1, 1, 0, Form("pick {level}"));
  cl_window_t *window = CL_WindowFind(1);
  // The empty line is not drawn: rows are Easy, Normal, Hard; the second
  // row shown is Normal.
  Click(0.2f, 0.2f + 0.02f * 1.5f);
  ASSERT_EQ(window->num_lists, 1u);
  EXPECT_EQ(window->lists[0].selected, 1u);
  ASSERT_EQ(window->num_edits, 1u);
  EXPECT_STREQ(window->edits[0].text, "normal") << "the part after the tab fills the edit box";
  Click(0.41f, 0.41f);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"pick normal"});
  R_RecordStart();
  CL_WindowDraw();
  bool highlighted = false;
  std::vector<std::string> calls = DrawnCalls();
  for (size_t i = 0; i + 1 < calls.size(); i++)
    if (calls[i].find("DrawImage ") == 0 && calls[i].find("0x80b44020") != std::string::npos)
      highlighted = calls[i + 1].find("\"Normal\"") != std::string::npos;
  EXPECT_TRUE(highlighted) << "the drawer marks the row that was clicked";
  Click(0.2f, 0.2f + 0.02f * 3.5f);
  EXPECT_EQ(window->lists[0].selected, 1u) << "below the last row: nothing";
}

TEST_F(WindowTest, TheFirstEditBoxTakesTheKeyboardWithItsTextSelected) {
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}"));
  ASSERT_TRUE(CL_WindowTextInputActive());
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  EXPECT_EQ(edit.cursor, 3u);
  EXPECT_EQ(edit.anchor, 0u);
  CL_WindowTextInput("x\ty");
  EXPECT_STREQ(edit.text, "xy") << "control characters dropped, the selection replaced";
  EXPECT_TRUE(CL_WindowKeyEvent(13, 0));
  EXPECT_FALSE(CL_WindowTextInputActive());
  CL_WindowTextInput("z");
  EXPECT_STREQ(edit.text, "xy");
}

// Escape in a field that has the keyboard leaves the field and the window
// at once: one press cancels, as without a field in focus; Enter and Tab
// only leave the field.
TEST_F(WindowTest, OneEscapeClosesAWindowWhoseFieldHasTheKeyboard) {
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}"));
  ASSERT_TRUE(CL_WindowTextInputActive());
  EXPECT_TRUE(CL_WindowKeyEvent(9, 0));
  EXPECT_FALSE(CL_WindowTextInputActive());
  EXPECT_EQ(CL_WindowCount(), 1u) << "Tab leaves the field only";
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}"));
  ASSERT_TRUE(CL_WindowTextInputActive());
  EXPECT_TRUE(CL_WindowKeyEvent(27, 0));
  EXPECT_FALSE(CL_WindowTextInputActive());
  EXPECT_EQ(CL_WindowCount(), 0u);
}

struct CaretCase {
  const char *name;
  uint32_t cursor, anchor;
  int key, mods;
  uint32_t want_cursor, want_anchor;
  const char *want_text;
};

const CaretCase kCaret[] = {
    {"ShiftRightTwiceFrom2", 2, 2, 143, 1, 4, 2, "abcde"},
    {"LeftAtTheStartStays", 0, 0, 142, 0, 0, 0, "abcde"},
    {"RightAtTheEndStays", 5, 5, 143, 0, 5, 5, "abcde"},
    {"LeftCollapsesASelectionToItsStart", 4, 1, 142, 0, 1, 1, "abcde"},
    {"RightCollapsesASelectionToItsEnd", 1, 4, 143, 0, 4, 4, "abcde"},
    {"HomeWithShiftKeepsTheAnchor", 3, 3, 146, 1, 0, 3, "abcde"},
    {"EndWithoutShift", 1, 1, 147, 0, 5, 5, "abcde"},
    {"BackspaceAtTheStart", 0, 0, 8, 0, 0, 0, "abcde"},
    {"BackspaceDeletesBeforeTheCaret", 2, 2, 8, 0, 1, 1, "acde"},
    {"DeleteAtTheEnd", 5, 5, 127, 0, 5, 5, "abcde"},
    {"DeleteASelection", 1, 3, 127, 0, 1, 1, "ade"},
    {"ControlASelectsAll", 2, 2, 'a', 2, 5, 0, "abcde"},
};

class Caret : public WindowTest, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(Caret, EditingKeys) {
  const CaretCase &c = GetParam();
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", "abcde"));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  edit.cursor = c.cursor;
  edit.anchor = c.anchor;
  EXPECT_TRUE(CL_WindowKeyEvent(c.key, c.mods));
  if (c.key == 143 && c.mods == 1) {
    EXPECT_TRUE(CL_WindowKeyEvent(c.key, c.mods));
  }
  EXPECT_EQ(edit.cursor, c.want_cursor);
  EXPECT_EQ(edit.anchor, c.want_anchor);
  EXPECT_STREQ(edit.text, c.want_text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Caret, ::testing::ValuesIn(kCaret), [](const auto &info) { return info.param.name; });

TEST_F(WindowTest, ArrowsInAPlainWindowGoOn) {
  OpenWindow(1, 1, 0, Form("say {name}", "abcde"));
  EXPECT_FALSE(CL_WindowKeyEvent(142, 0));
  EXPECT_TRUE(CL_WindowKeyEvent('q', 0)) << "printable keys are the edit box's";
  EXPECT_TRUE(CL_WindowEditRepeat(8, 0));
  EXPECT_STREQ(CL_WindowFind(1)->edits[0].text, "") << "the selected text went";
}

TEST_F(WindowTest, TypedTextStopsAtTheMaximum) {
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", "ab", 4));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  edit.anchor = edit.cursor = 1;
  CL_WindowTextInput("xyz");
  EXPECT_STREQ(edit.text, "axyb");
  EXPECT_EQ(edit.cursor, 3u);
}

TEST_F(WindowTest, HotkeysRunTheirControl) {
  OpenWindow(1, 1, 0, {Body(), Button(2, 0.2f, 0.2f, "first", 'f'), Button(3, 0.3f, 0.2f, "second", 'F')});
  EXPECT_TRUE(CL_WindowKeyEvent('f', 0));
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"second"}) << "the highest-numbered";
  EXPECT_FALSE(CL_WindowKeyEvent('g', 0));
}

TEST_F(WindowTest, AClickInAnEditBoxPlacesTheCaret) {
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", "abcdef"));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  Click(0.151f, 0.13f);
  EXPECT_EQ(edit.cursor, 0u);
  EXPECT_EQ(edit.anchor, 0u);
  Click(0.349f, 0.13f);
  EXPECT_EQ(edit.cursor, 6u) << "past the text: its end";
  EXPECT_TRUE(CL_WindowTextInputActive());
  Click(0.5f, 0.45f);
  EXPECT_FALSE(CL_WindowTextInputActive()) << "a press elsewhere in the window drops the focus";
}

}  // namespace
}  // namespace gvn_test

namespace gvn_test {
namespace {

TEST_F(WindowTest, AControlIdEndsInsideItsPayload) {
  std::vector<FrameSpec> frames = {Body()};
  for (FrameSpec &f : EditBox(2, 0.15f, 0.12f, "x", "abc")) frames.push_back(f);
  // The id runs to the payload's last byte without its NUL.
  frames[1].payload.Resize(56);
  for (int i = 0; i < 84; i++) frames[1].payload.U8(56 + i, 'n');
  std::string command = "say {" + std::string(79, 'n') + "}";
  frames.push_back(Button(5, 0.4f, 0.4f, command.c_str()));
  OpenWindow(1, 1, 0, frames);
  testing::internal::CaptureStderr();
  Click(0.41f, 0.41f);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("unresolved control"), std::string::npos) << log;
  EXPECT_TRUE(SentCommands().empty());
}

}  // namespace
}  // namespace gvn_test

namespace gvn_test {
namespace {

// A popup bound to a variable: its title (frame 3) shows the chosen line
// of its menu (frame 4); the menu is there only while the popup is open.
std::vector<FrameSpec> Popup() {
  FrameSpec popup = Button(2, 0.15f, 0.15f, "local_cvar_popup ui_test_quality");
  popup.frame.flagsvalue = FT_GLUEPOPUPMENU;
  FrameSpec title = Frame(3, FT_TEXT);
  Place(title, 0.15f, 0.15f, 0.08f, 0.03f);
  title.frame.parent = 2;
  title.payload.Font(0, 0x10, 0, 0.015f);
  FrameSpec menu = Frame(4, FT_MENU);
  Place(menu, 0.15f, 0.18f, 0.1f, 0.06f);
  menu.frame.parent = 2;
  menu.frame.text = "Low\nMedium\nHigh";
  menu.payload.F32(60, 0.02f).Resize(232);
  return {Body(), popup, title, menu};
}

TEST_F(WindowTest, APopupChoosesALineOfItsMenu) {
  Cvar_Get("ui_test_quality", "1", CVAR_UI);
  Cvar_Set("ui_test_quality", "1");
  OpenWindow(1, 1, 0, Popup());
  cl_window_t *window = CL_WindowFind(1);
  CL_WindowPrepare(window);
  ASSERT_NE(frames[3].text, nullptr);
  EXPECT_STREQ(frames[3].text, "Medium");
  EXPECT_FLOAT_EQ(SCR_LayoutRect(&frames[4])->h, 0.0f) << "closed: neither drawn nor hit";
  Click(0.16f, 0.16f);
  EXPECT_EQ(window->open_popup, 2u);
  CL_WindowPrepare(window);
  EXPECT_FLOAT_EQ(SCR_LayoutRect(&frames[4])->h, 0.06f);
  // The third line of the menu.
  EXPECT_TRUE(WindowPointer(1, 0.17f, 0.18f + 0.02f * 2.5f));
  EXPECT_EQ(window->open_popup, 0u);
  EXPECT_STREQ(Cvar_String("ui_test_quality", ""), "2");
  CL_WindowPrepare(window);
  EXPECT_STREQ(frames[3].text, "High");
  Click(0.16f, 0.16f);
  EXPECT_TRUE(WindowPointer(1, 0.5f, 0.45f)) << "a press elsewhere closes it";
  EXPECT_EQ(window->open_popup, 0u);
  EXPECT_STREQ(Cvar_String("ui_test_quality", ""), "2");
}


// Fields edit whole UTF-8 characters: "h\xc3\xa9\xc3\xa9" is h and two e-acute.
struct Utf8Case {
  const char *name;
  const char *text;
  uint32_t max_chars, cursor;
  std::vector<int> keys;
  const char *typed;
  const char *want_text;
  uint32_t want_cursor;
};

const Utf8Case kUtf8[] = {
    {"BackspaceTakesAWholeCharacter", "h\xc3\xa9\xc3\xa9", 0, 5, {8}, nullptr, "h\xc3\xa9", 3},
    {"LeftThenDelete", "h\xc3\xa9\xc3\xa9", 0, 5, {142, 127}, nullptr, "h\xc3\xa9", 3},
    {"LeftTwiceSkipsBothCharacters", "h\xc3\xa9\xc3\xa9", 0, 5, {142, 142}, nullptr, "h\xc3\xa9\xc3\xa9", 1},
    {"RightFromTheStartOfACharacter", "h\xc3\xa9\xc3\xa9", 0, 1, {143}, nullptr, "h\xc3\xa9\xc3\xa9", 3},
    {"TheMaximumCountsCharacters", "h\xc3\xa9", 4, 3, {}, "\xc3\xa9\xe2\x82\xac" "x", "h\xc3\xa9\xc3\xa9\xe2\x82\xac", 8},
    {"TypedBetweenTwoCharacters", "\xc3\xa9\xc3\xa9", 0, 2, {}, "\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac\xc3\xa9", 5},
};

class Utf8Edit : public WindowTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8Edit, KeysAndTextKeepWholeCharacters) {
  const Utf8Case &c = GetParam();
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", c.text, c.max_chars));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  edit.cursor = edit.anchor = c.cursor;
  for (int key : c.keys) EXPECT_TRUE(CL_WindowKeyEvent(key, 0));
  if (c.typed) CL_WindowTextInput(c.typed);
  EXPECT_STREQ(edit.text, c.want_text);
  EXPECT_EQ(edit.cursor, c.want_cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Edit, ::testing::ValuesIn(kUtf8), [](const auto &info) { return info.param.name; });

TEST_F(WindowTest, AFieldsTextIsCutBetweenCharacters) {
  // Three characters of room: the window's own text and what is typed
  // stop before a character that would pass it.
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  EXPECT_STREQ(edit.text, "\xc3\xa9\xc3\xa9\xc3\xa9");
  // 255 bytes at most: a field of 255 characters full of two-byte ones
  // holds 127 of them, never half of the 128th.
  std::string many;
  for (int i = 0; i < 200; i++) many += "\xc3\xa9";
  OpenWindow(2, 1, WINDOW_MODAL, Form("say {name}", "", 255));
  cl_window_edit_t &full = CL_WindowFind(2)->edits[0];
  for (int i = 0; i < 20; i++) CL_WindowTextInput(many.substr(0, 30).c_str());
  EXPECT_EQ(strlen(full.text), 254u);
  // Wherever the pointer falls, the caret lands between characters.
  for (float x = 0.14f; x < 0.36f; x += 0.002f) {
    uint32_t at = SCR_LayoutEditCaretAt(&frames[edit.edit_frame], edit.text, x * 800.0f);
    EXPECT_EQ(at % 2, 0u) << x;
  }
}

// The console key opens and closes the console over a focused field; the
// text it types belongs to no one.
TEST_F(WindowTest, TheConsoleKeyNeverTypesIntoAField) {
  OpenWindow(1, 1, WINDOW_MODAL, Form("say {name}", "Hello"));
  cl_window_edit_t &edit = CL_WindowFind(1)->edits[0];
  cls.key_dest = key_game;
  edit.cursor = edit.anchor = 5;
  for (int round = 0; round < 2; round++) {
    Feed(KeyEvent(true, SDLK_BACKQUOTE, 10));
    Feed(TextEvent("`"));
    Feed(KeyEvent(true, SDLK_BACKQUOTE, 11, true));  // a repeat types too
    Feed(TextEvent("`"));
    Feed(KeyEvent(false, SDLK_BACKQUOTE, 12));
  }
  EXPECT_EQ(cls.key_dest, key_game);
  EXPECT_STREQ(edit.text, "Hello");
  Feed(TextEvent("!"));
  Feed(TextEvent("`"));
  EXPECT_STREQ(edit.text, "Hello!`") << "typed without the console key, both are text";
}

}  // namespace
}  // namespace gvn_test
