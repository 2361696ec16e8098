// The drawing kit against a renderer table of the test's own: geometry and
// fonts, text through its own canvas, the middle-ellipsis fit, shades,
// button styles and the hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "launcher/kit/kit.h"

// The table the kit draws through belongs to the client, which this program
// does not hold: the kit alone is linked here.
renderer_api_t re;

namespace {

// A renderer that keeps what the kit asks of it. Text is 0.01 wide a byte
// and 0.02 high in whatever canvas is set (or always too wide).
struct Fake {
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, uint32_t>> fonts;
  std::vector<std::string> measured;
  std::vector<ui_rect_t> fills;
  std::vector<uint32_t> fill_colors;
  std::vector<ui_text_t> drawn;
  std::vector<std::string> drawn_texts;
  canvas_t canvas{};
  float width_per_byte = 0.01f;
};
Fake *fake;

r_handle_t fake_font(const char *name, uint32_t size) {
  fake->fonts.push_back({name, size});
  return fake->fonts.size();
}
void fake_canvas(const canvas_t *c) {
  fake->canvas = *c;
  fake->calls.push_back("canvas " + std::to_string(c->width));
}
ui_size_t fake_measure(const ui_text_t *t) {
  fake->measured.push_back(t->text);
  float h = t->font_height > 0 ? t->font_height : 0.02f;
  float w = strlen(t->text) * fake->width_per_byte * (h / 0.02f);
  // Wrapped text takes as many lines as its width needs.
  if ((t->flags & UI_TEXT_WRAP) && t->rect.w > 0 && w > t->rect.w)
    return ui_size_t{t->rect.w, std::ceil(w / t->rect.w - 1e-4f) * h};
  return ui_size_t{w, h};
}
void fake_draw(const ui_text_t *t) {
  fake->drawn.push_back(*t);
  fake->drawn_texts.push_back(t->text);
  fake->calls.push_back(std::string("text ") + t->text);
}
void fake_fill(ui_rect_t r, uint32_t color) {
  fake->fills.push_back(r);
  fake->fill_colors.push_back(color);
}
uint64_t fake_size() { return 1280ull | 720ull << 32; }

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = re;
    re = renderer_api_t{};
    re.RegisterFont = fake_font;
    re.SetCanvas = fake_canvas;
    re.MeasureText = fake_measure;
    re.DrawText = fake_draw;
    re.FillRect = fake_fill;
    re.DrawableSize = fake_size;
    fake = &state_;
    look = launcher_look_t{};
    theme_before_ = CL_SetupTheme(nullptr);
  }
  void TearDown() override {
    CL_SetupTheme(theme_before_);
    re = saved_;
    look = launcher_look_t{};
    fake = nullptr;
  }
  renderer_api_t saved_;
  Fake state_;
  const kit_theme_t *theme_before_ = nullptr;
};

TEST_F(Kit, LayoutOf1280By720) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  EXPECT_NEAR(look.page_width, 1.06667f, 1e-4);
  EXPECT_NEAR(look.column_left, 0.13333f, 1e-4);
  EXPECT_NEAR(look.unit, 0.000833f, 1e-6);
  EXPECT_NEAR(look.text_scale, 720.0f / 2000 / 0.6f, 1e-6);
  ASSERT_EQ(state_.fonts.size(), 6u);
  // Every size below 4 (8 pixels high) becomes 4.
  const uint32_t sizes[6] = {20, 10, 7, 6, 6, 6};
  for (int i = 0; i < 6; i++) EXPECT_EQ(state_.fonts[i].second, sizes[i]) << i;
  EXPECT_EQ(state_.fonts[0].first, "fonts/NotoSans-Bold.ttf");
  EXPECT_EQ(state_.fonts[3].first, "fonts/NotoSans-Regular.ttf");
  EXPECT_EQ(state_.fonts[4].first, "fonts/NotoSans-Regular.ttf");
  EXPECT_NEAR(state_.canvas.width, 1.06667f, 1e-4);
  EXPECT_FLOAT_EQ(state_.canvas.height, 0.6f);
  // Fonts are made again only when the height changes.
  ASSERT_TRUE(CL_SetupLayout(1000ull | 720ull << 32));
  EXPECT_EQ(state_.fonts.size(), 6u);
  ASSERT_TRUE(CL_SetupLayout(1920ull | 1080ull << 32));
  ASSERT_EQ(state_.fonts.size(), 12u);
  const uint32_t big[6] = {30, 15, 11, 10, 9, 9};
  for (int i = 0; i < 6; i++) EXPECT_EQ(state_.fonts[6 + i].second, big[i]) << i;
}

// The theme reaches the kit through the kit's own interface: its font for
// the bold fonts, its accent for primary buttons, its scene behind the page.
TEST_F(Kit, ThemeFontServesTheBoldFonts) {
  static int scenes;
  static const kit_theme_t theme = {[] { return 0xff0000ffu; }, [] { return "Fonts\\FRIZQT__.TTF"; },
                                    [] { scenes++; }};
  CL_SetupTheme(&theme);
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  CL_SetupBackground(1, 0.6f);
  EXPECT_EQ(scenes, 1);
  EXPECT_EQ(CL_SetupAccent(), 0xff0000ffu);
  state_.fill_colors.clear();
  CL_SetupButton(ui_rect_t{0, 0, 0.2f, 0.05f}, "Play", KIT_PRIMARY | KIT_ENABLED);
  ASSERT_FALSE(state_.fill_colors.empty());
  EXPECT_EQ(state_.fill_colors[0], 0xff0000ffu);
  CL_SetupTheme(nullptr);
  EXPECT_EQ(CL_SetupAccent(), KIT_ACCENT);
  CL_SetupBackground(1, 0.6f);
  EXPECT_EQ(scenes, 1);
  for (int i : {0, 1, 2, 5}) EXPECT_EQ(state_.fonts[i].first, "Fonts\\FRIZQT__.TTF");
  for (int i : {3, 4}) EXPECT_EQ(state_.fonts[i].first, "fonts/NotoSans-Regular.ttf");
}

TEST_F(Kit, ZeroDrawableSizeDrawsNothing) {
  EXPECT_FALSE(CL_SetupLayout(0));
  EXPECT_FALSE(CL_SetupLayout(1280));
  EXPECT_FALSE(CL_SetupLayout(720ull << 32));
  EXPECT_TRUE(state_.fonts.empty());
}

TEST_F(Kit, TextGoesThroughItsOwnCanvasAndBack) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  state_.calls.clear();
  float k = look.text_scale;
  float h = CL_SetupDraw(3, "Hello", 0.1f, 0.2f, 0.3f, 0xff00ff00, KIT_ALIGN_RIGHT, true);
  EXPECT_NEAR(h, 0.02f / k, 1e-5);
  ASSERT_EQ(state_.calls.size(), 3u);
  EXPECT_EQ(state_.calls[0], "canvas " + std::to_string(look.page_width * k));
  EXPECT_EQ(state_.calls[1], "text Hello");
  EXPECT_EQ(state_.calls[2], "canvas " + std::to_string(look.page_width));
  const ui_text_t &t = state_.drawn.back();
  EXPECT_NEAR(t.rect.x, 0.1f * k, 1e-6);
  EXPECT_NEAR(t.rect.y, 0.2f * k, 1e-6);
  EXPECT_NEAR(t.rect.w, 0.3f * k, 1e-6);
  EXPECT_NEAR(t.max_width, 0.3f * k, 1e-6);
  EXPECT_FLOAT_EQ(t.rect.h, 0.02f);  // the measured height
  EXPECT_EQ(t.flags, 2u);
  EXPECT_EQ(t.align_h, 2u);
  EXPECT_EQ(t.color, 0xff00ff00u);
  EXPECT_EQ(t.font, look.fonts[3]);
  // Missing font or text: nothing, height 0.
  launcher_text_t none{0, "x", 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(CL_SetupText(&none), 0.0f);
  launcher_text_t no_text{look.fonts[3], nullptr, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(CL_SetupText(&no_text), 0.0f);
}

// Text is drawn at its measured height: a line wider than its box, or
// wrapped text taller than its bound, is cut, with "..." where it ends.
TEST_F(Kit, TextThatDoesNotFitIsCut) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  float k = look.text_scale;
  // 10 bytes of 0.01 in a box of 0.08 text units: five and "...".
  CL_SetupDraw(2, "0123456789", 0, 0, 0.08f / k, KIT_WHITE, KIT_ALIGN_CENTRE, false);
  EXPECT_EQ(state_.drawn_texts.back(), "01234...");
  EXPECT_EQ(state_.drawn.back().font_height, 0.0f);
  // Nothing of it fits: "..." alone.
  CL_SetupDraw(2, "0123456789", 0, 0, 0.02f / k, KIT_WHITE, KIT_ALIGN_CENTRE, false);
  EXPECT_EQ(state_.drawn_texts.back(), "...");
  // One that fits is left alone.
  CL_SetupDraw(2, "0123", 0, 0, 0.08f / k, KIT_WHITE, KIT_ALIGN_CENTRE, false);
  EXPECT_EQ(state_.drawn_texts.back(), "0123");
  // Three lines of 0.1 wrapped in a bound of two: cut where the second ends
  // (with its "..."); the height drawn is two lines'.
  std::string text = "aaaa bbbb cccc dddd eeee ffff ";
  float h = CL_SetupDrawIn(3, text.c_str(), 0, 0, 0.1f / k, 0.045f / k, KIT_WHITE);
  EXPECT_EQ(state_.drawn_texts.back(), "aaaa bbbb cccc dd...");
  EXPECT_NEAR(h, 0.04f / k, 1e-4);
  EXPECT_EQ(state_.drawn.back().font_height, 0.0f);
  // Within its bound it is drawn whole.
  CL_SetupDrawIn(3, "aaaa", 0, 0, 0.1f / k, 0.045f / k, KIT_WHITE);
  EXPECT_EQ(state_.drawn_texts.back(), "aaaa");
}

TEST_F(Kit, MiddleEllipsisTriesWholeThenOneFewerEachSide) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  state_.measured.clear();
  char buffer[64];
  const char *result = CL_SetupFit(look.fonts[4], "0123456789", buffer, sizeof(buffer), 0.0001f);
  EXPECT_EQ(std::vector<std::string>(state_.measured.begin(), state_.measured.end()),
            (std::vector<std::string>{"0123456789", "0123...6789", "012...789"}));
  EXPECT_STREQ(result, "012...789");
  // A text that fits comes back whole; one as long as the buffer unchanged.
  EXPECT_STREQ(CL_SetupFit(look.fonts[4], "abc", buffer, sizeof(buffer), 1.0f), "abc");
  const char *text = "0123456789";
  char small[10];
  EXPECT_EQ(CL_SetupFit(look.fonts[4], text, small, sizeof(small), 0.0001f), text);
  EXPECT_EQ(CL_SetupFit(0, text, buffer, sizeof(buffer), 0.0001f), text);
}

bool ValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t j = 1; j < n; j++)
      if ((static_cast<unsigned char>(s[i + j]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST_F(Kit, TheFitCutsOnlyBetweenCharacters) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  const std::string path = "/home/ünïcødé/Spiele/Wärcraft Ⅲ/日本語のフォルダ/€uro";
  char buffer[256];
  state_.measured.clear();
  CL_SetupFit(look.fonts[4], path.c_str(), buffer, sizeof(buffer), 0.0001f);
  ASSERT_GT(state_.measured.size(), 5u);
  for (const std::string &candidate : state_.measured) EXPECT_TRUE(ValidUtf8(candidate)) << candidate;
  // Each step keeps one character fewer on each side, counted in characters.
  EXPECT_EQ(state_.measured[1], "/home/ünïcødé/Spiele/...rcraft Ⅲ/日本語のフォルダ/€uro");
}

TEST_F(Kit, ShadesAreTwentyFourBandsOnWholePixels) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  state_.fills.clear();
  state_.fill_colors.clear();
  CL_SetupShade(ui_rect_t{0, 0.1f, 0.2f, 0.1f}, 0xff123456, 0, 1);
  ASSERT_EQ(state_.fills.size(), 24u);
  for (size_t i = 0; i < 24; i++) {
    uint32_t alpha = static_cast<uint32_t>((i + 0.5f) / 24 * 255);
    EXPECT_EQ(state_.fill_colors[i], alpha << 24 | 0x123456u) << i;
    float top_pixels = state_.fills[i].y / look.unit;
    EXPECT_NEAR(top_pixels, std::round(top_pixels), 1e-2) << i;
    if (i) {
      EXPECT_NEAR(state_.fills[i].y, state_.fills[i - 1].y + state_.fills[i - 1].h, 1e-6);
    }
  }
}

struct ButtonCase {
  const char *name;
  uint32_t flags;
  std::vector<uint32_t> fills;  // in order: fill, then the edition bar
  uint32_t text;
  int font;
};

TEST_F(Kit, ButtonStyles) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  const uint32_t accent = KIT_ACCENT;  // 0xffd86616
  const ButtonCase cases[] = {
      {"primary", KIT_PRIMARY | KIT_ENABLED, {accent}, KIT_WHITE, 1},
      {"primary hovered", KIT_PRIMARY | KIT_ENABLED | KIT_HOVERED, {0xffea7828}, KIT_WHITE, 1},
      {"primary bright", KIT_PRIMARY | KIT_ENABLED | KIT_BRIGHT, {0xfffa8838}, KIT_WHITE, 1},
      {"primary disabled", KIT_PRIMARY, {0xff342d2a}, KIT_GREY, 1},
      {"edition selected", KIT_EDITION | KIT_SELECTED | KIT_ENABLED, {0xff403530, accent}, KIT_WHITE, 3},
      {"edition selected, disabled", KIT_EDITION | KIT_SELECTED, {0xff403530, KIT_GREY}, KIT_GREY, 3},
      {"edition hovered", KIT_EDITION | KIT_ENABLED | KIT_HOVERED, {0xf02b2522}, KIT_WHITE, 3},
      {"edition", KIT_EDITION | KIT_ENABLED, {0xe6231e1c}, KIT_DIM, 3},
      {"edition disabled", KIT_EDITION, {0xe6231e1c}, KIT_GREY, 3},
      {"flat", KIT_FLAT | KIT_ENABLED, {}, KIT_DIM, 2},
      {"flat hovered", KIT_FLAT | KIT_ENABLED | KIT_HOVERED, {0x14ffffff}, KIT_WHITE, 2},
      {"normal", KIT_ENABLED, {0xff342d2a}, 0xffdad4d0, 2},
      {"normal hovered", KIT_ENABLED | KIT_HOVERED, {0xff433834}, KIT_WHITE, 2},
      {"normal disabled", 0, {0xff342d2a}, KIT_GREY, 2},
      {"focused adds a frame only", KIT_ENABLED | KIT_FOCUSED,
       {0xff342d2a, 0xffffdcbf, 0xffffdcbf, 0xffffdcbf, 0xffffdcbf}, 0xffdad4d0, 2},
  };
  for (const ButtonCase &c : cases) {
    SCOPED_TRACE(c.name);
    state_.fill_colors.clear();
    state_.drawn.clear();
    CL_SetupButton(ui_rect_t{0.1f, 0.1f, 0.2f, 0.04f}, "Go", c.flags);
    EXPECT_EQ(state_.fill_colors, c.fills);
    ASSERT_EQ(state_.drawn.size(), 1u);
    EXPECT_EQ(state_.drawn[0].color, c.text);
    EXPECT_EQ(state_.drawn[0].font, look.fonts[c.font]);
    float s = (c.flags & KIT_PRIMARY) ? 0.01667f : 0.01167f;
    EXPECT_NEAR(state_.drawn[0].rect.y / look.text_scale, 0.1f + (0.04f - s) / 2 - 0.00167f, 1e-5);
    EXPECT_EQ(state_.drawn[0].align_h, (c.flags & KIT_EDITION) ? 0u : 1u);
  }
}

// A label wider than its button keeps its style's font and is cut where
// the button ends; the width it asks for is its own in that font.
TEST_F(Kit, ALabelWiderThanItsButtonIsCutInItsOwnFont) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  float k = look.text_scale;
  const struct {
    uint32_t flags;
    int font;
    float margin;
  } cases[] = {{KIT_ENABLED, 2, 0}, {KIT_PRIMARY | KIT_ENABLED, 1, 0}, {KIT_EDITION | KIT_ENABLED, 3, 0.01333f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    state_.drawn.clear();
    state_.drawn_texts.clear();
    // 0.08 text units of room: five characters and "...".
    CL_SetupButton(ui_rect_t{0, 0, 0.08f / k + c.margin, 0.04f}, "0123456789", c.flags);
    ASSERT_EQ(state_.drawn.size(), 1u);
    EXPECT_EQ(state_.drawn[0].font, look.fonts[c.font]);
    EXPECT_EQ(state_.drawn_texts[0], "01234...");
    EXPECT_NEAR(CL_SetupLabelWidth("0123456789", c.flags), 0.1f / k + c.margin, 1e-4);
  }
}

TEST_F(Kit, InsideIsHalfOpenAndEmptyRectanglesHoldNothing) {
  ui_rect_t r{0.1f, 0.1f, 0.2f, 0.1f};
  EXPECT_TRUE(CL_SetupInside(r, 0.1f, 0.1f));
  EXPECT_FALSE(CL_SetupInside(r, 0.3f, 0.15f));
  EXPECT_FALSE(CL_SetupInside(r, 0.15f, 0.2f));
  EXPECT_FALSE(CL_SetupInside(ui_rect_t{0.1f, 0.1f, 0, 0.1f}, 0.1f, 0.1f));
  EXPECT_FALSE(CL_SetupInside(ui_rect_t{}, 0, 0));
}

TEST_F(Kit, DialogPlacesTitleTextAndTheFollowingPoint) {
  ASSERT_TRUE(CL_SetupLayout(1280ull | 720ull << 32));
  state_.drawn.clear();
  float y = 0;
  ui_rect_t panel = CL_SetupDialog("Title", "Text", KIT_DIM, &y);
  EXPECT_NEAR(panel.x, look.column_left + 0.07f, 1e-5);
  EXPECT_NEAR(panel.w, 0.66f, 1e-6);
  EXPECT_NEAR(panel.h, 0.515f, 1e-6);
  ASSERT_EQ(state_.drawn.size(), 2u);
  float line = 0.02f / look.text_scale;
  EXPECT_NEAR(state_.drawn[1].rect.y / look.text_scale, 0.072f + line + 0.008f, 1e-5);
  EXPECT_NEAR(y, 0.072f + line + 0.008f + line + 0.012f, 1e-5);
  EXPECT_EQ(state_.drawn[1].color, KIT_DIM);
}

}  // namespace
