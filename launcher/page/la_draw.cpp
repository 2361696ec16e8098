// What the launcher page draws each frame and where: the left column with
// the title, edition, Play and settings buttons and the updater's status;
// the right area with the folder row, the theme's painting and the release
// news; the settings dialog; the title bar and tooltips. The buttons' hit
// rectangles are stored while drawing, so the next events hit what shows.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "common/core/cvar.h"
#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"

constexpr float COLUMN = 0.26667f;   // width of the left column
constexpr float TITLE_BAR = 0.03333f;
constexpr uint32_t NEWS_TEXT = 0xffc1b9b4;
// The status corner: from under the progress bar's place to above the
// window's edge.
constexpr float STATUS_TOP = 0.5475f, STATUS_BOTTOM = 0.6f - 0.004f;

static float pw() { return look.page_width; }

void CL_LauncherButton(int code, const char *label, uint32_t flags) {
  if (ln.page_active) {
    if (code == ln.focus && (ln.keyboard_mode || look.controller_present)) flags |= KIT_FOCUSED;
    if (code == ln.hover) flags |= KIT_HOVERED;
  }
  CL_SetupButton(ln.buttons[code], label, flags);
}

void CL_LauncherTip(ui_rect_t anchor, const char *text, bool above) {
  float w = CL_SetupWidth(look.fonts[4], text).w + 0.01333f, h = 0.02167f;
  if (w > pw() - 0.00667f) w = pw() - 0.00667f;  // a tip longer than the page is cut
  float x = anchor.x + anchor.w / 2 - w / 2;
  if (x > pw() - 0.00333f - w) x = pw() - 0.00333f - w;
  if (x < 0.00333f) x = 0.00333f;
  float y = above ? anchor.y - 0.005f - h : anchor.y + anchor.h + 0.005f;
  CL_SetupFill(KIT_DARK, x, y, w, h);
  CL_SetupFrame(ui_rect_t{x, y, w, h}, KIT_EDGE, look.unit);
  CL_SetupDraw(4, text, x, y + 0.00417f, w, KIT_WHITE, KIT_ALIGN_CENTRE, false);
}

// A text drawn or only measured.
static float news_text(bool draw, int font, const char *text, float x, float y, float width, uint32_t color) {
  if (!draw) return CL_SetupMeasure(look.fonts[font], text, width);
  return CL_SetupDraw(font, text, x, y, width, color, KIT_ALIGN_LEFT, true);
}

static float notes_button(bool draw, const char *label, float y) {
  float w = CL_SetupWidth(look.fonts[2], label).w + 0.02667f;
  if (draw) {
    ln.buttons[LB_NOTES] = ui_rect_t{0.31667f, y, w, 0.03f};
    CL_LauncherButton(LB_NOTES, label, KIT_ENABLED);
  }
  return y + 0.03f;
}

float CL_LauncherNews(bool draw, float top, float width) {
  const float x = 0.31667f;
  static update_news_t news;
  float y = top;
  if (CL_UpdateNews(&news)) {
    char heading[64];
    snprintf(heading, sizeof(heading), "GORVANE %.30s", news.tag);
    y += news_text(draw, 5, heading, x, y, width, KIT_DIM) + 0.00667f;
    if (news.title[0]) y += news_text(draw, 1, news.title, x, y, width, KIT_WHITE) + 0.01f;
    uint32_t count = news.count < UPD_NEWS_ENTRIES ? news.count : UPD_NEWS_ENTRIES;
    for (uint32_t i = 0; i < count; i++) {
      float h = CL_SetupMeasure(look.fonts[3], news.entries[i], width - 0.01333f);
      float limit = i + 1 == count ? 0.5f : 0.48f;
      if (y + h > limit) {
        char more[64];
        snprintf(more, sizeof(more), "and %u more in the release notes", count - i);
        y += news_text(draw, 4, more, x, y, width, KIT_DIM);
        break;
      }
      if (draw) {
        CL_SetupFill(KIT_DIM, 0.31833f, y + 0.005f, 0.00333f, 0.00333f);
        CL_SetupDraw(3, news.entries[i], 0.33f, y, width - 0.01333f, NEWS_TEXT, KIT_ALIGN_LEFT, true);
      }
      y += h + 0.00667f;
    }
    if (!count) y += news_text(draw, 3, "This release's notes are on GitHub.", x, y, width, NEWS_TEXT);
    return notes_button(draw, "Release Notes", y + 0.02f) - top;
  }
  y += news_text(draw, 5, "WHAT'S NEW", x, y, width, KIT_DIM) + 0.00667f;
  update_status_t status;
  CL_UpdateStatus(&status);
  char line[320];
  if (status.checking)
    LA_CopyText(line, sizeof(line), "Looking for the newest release...");
  else if (status.updates_off)
    LA_CopyText(line, sizeof(line),
                "Updates are off in this copy, so release notes are not looked up. Every release's notes are on GitHub.");
  else if (status.skip_reason[0])
    LA_Format(line, sizeof(line),
              "Release notes are not looked up at this start (%s). Every release's notes are on GitHub.",
              status.skip_reason);
  else
    LA_CopyText(line, sizeof(line), "The newest release could not be read. Every release's notes are on GitHub.");
  y += news_text(draw, 3, line, x, y, width, NEWS_TEXT);
  return notes_button(draw, "All Releases", y + 0.02f) - top;
}

// The updater's status in its corner of the column, from below Play (below
// the progress bar when one shows) down to the window's edge: beside the
// update button while a line's top lies above the button's bottom, and the
// column's whole width under it. The corner has room for a few lines only,
// and on a small window the built-in font's wide letters take many, so
// what is shown is the whole status when it fits, else its longest run of
// whole sentences ("Gorvane v0.4.0 is out." of "Gorvane v0.4.0 is out.
// This..."), else its first sentence's head ("The update failed." of "The
// update failed: ..."), else as much of that sentence as fits, cut after a
// word; the whole shows in a tip while the pointer is over the corner (drawn
// once the page is, so nothing covers it).
namespace {
struct status_corner_t {
  float x, top, bottom;
  float narrow, wide;  // the widths beside the button and under it
  float beside_until;  // the button's bottom (top: no button)
};
struct status_layout_t {
  size_t beside;  // bytes of the text drawn beside the button; the rest goes under it
  float under_top;
  bool fits;
};
}  // namespace

static float status_line_height() { return CL_SetupMeasure(look.fonts[4], "X", 1.0f); }

// Each word of [from, to) is no wider than a line of that width.
static bool words_fit(const char *from, const char *to, float width) {
  char word[sizeof(launcher_update_view_t::text)];
  while (from < to) {
    size_t n = strcspn(from, " ");
    if (from + n > to) n = static_cast<size_t>(to - from);
    LA_Format(word, sizeof(word), "%.*s", static_cast<int>(n), from);
    if (CL_SetupWidth(look.fonts[4], word).w > width + 1e-5f) return false;
    from += n;
    while (from < to && *from == ' ') from++;
  }
  return true;
}

// Where a text goes in the corner: as many of its first words as fit beside
// the button (wrapped by the renderer, so the lines are its own), the rest
// under it.
static status_layout_t status_layout(const char *text, const status_corner_t &c) {
  status_layout_t layout{0, c.top, false};
  float line = status_line_height();
  if (!(line > 0)) return layout;
  size_t beside_lines = 0;
  while (c.top + beside_lines * line < c.beside_until - 1e-5f) beside_lines++;
  size_t lines = static_cast<size_t>((c.bottom - c.top) / line + 1e-4f);
  if (beside_lines > lines) beside_lines = lines;
  float beside_height = beside_lines * line;
  layout.under_top = c.top + beside_height;
  // The longest start, cut between words, that fits beside the button.
  char part[sizeof(launcher_update_view_t::text)];
  size_t best = strlen(text);
  while (best > 0) {
    LA_Format(part, sizeof(part), "%.*s", static_cast<int>(best), text);
    if (CL_SetupMeasure(look.fonts[4], part, c.narrow) <= beside_height + 1e-5f) break;
    do best--;
    while (best > 0 && text[best] != ' ');
  }
  layout.beside = best;
  const char *rest = text + best;
  while (*rest == ' ') rest++;
  layout.fits = !*rest || CL_SetupMeasure(look.fonts[4], rest, c.wide) <= c.bottom - layout.under_top + 1e-5f;
  // A word wider than its line would be broken inside it.
  layout.fits = layout.fits && words_fit(text, text + best, c.narrow) && words_fit(rest, rest + strlen(rest), c.wide);
  return layout;
}

// What of a status is shown: the candidates in turn, the first that fits.
static const char *status_shown(const char *text, const status_corner_t &c, char *buffer, size_t size,
                                status_layout_t *layout) {
  *layout = status_layout(text, c);
  if (layout->fits) return text;
  // Whole sentences, the longest run first.
  const char *ends[16];
  int count = 0;
  for (const char *end = strstr(text, ". "); end && count < 16; end = strstr(end + 1, ". ")) ends[count++] = end;
  for (int i = count - 1; i >= 0; i--) {
    LA_Format(buffer, size, "%.*s", static_cast<int>(ends[i] + 1 - text), text);
    *layout = status_layout(buffer, c);
    if (layout->fits) return buffer;
  }
  // The first sentence's head, up to its colon.
  const char *colon = strstr(text, ": ");
  const char *first_end = count ? ends[0] : text + strlen(text);
  if (colon && colon < first_end) {
    LA_Format(buffer, size, "%.*s.", static_cast<int>(colon - text), text);
    *layout = status_layout(buffer, c);
    if (layout->fits) return buffer;
  }
  // The most of its first sentence that fits, cut after a word.
  for (size_t end = static_cast<size_t>(first_end - text); end > 0; end--) {
    if (text[end] != ' ') continue;
    LA_Format(buffer, size, "%.*s...", static_cast<int>(end), text);
    *layout = status_layout(buffer, c);
    if (layout->fits) return buffer;
  }
  return nullptr;
}

static struct {
  char text[sizeof(launcher_update_view_t::text)];
  ui_rect_t anchor;
} status_tip;

static void draw_status(const char *text, const status_corner_t &c, uint32_t color) {
  char shown[sizeof(launcher_update_view_t::text)];
  status_layout_t layout;
  const char *line = status_shown(text, c, shown, sizeof(shown), &layout);
  if (line) {
    char beside[sizeof(shown)];
    LA_Format(beside, sizeof(beside), "%.*s", static_cast<int>(layout.beside), line);
    const char *under = line + layout.beside;
    while (*under == ' ') under++;
    if (beside[0]) CL_SetupDraw(4, beside, c.x, c.top, c.narrow, color, KIT_ALIGN_LEFT, true);
    if (*under) CL_SetupDraw(4, under, c.x, layout.under_top, c.wide, color, KIT_ALIGN_LEFT, true);
  } else {
    // Not even a word fits (a window far smaller than any the page makes):
    // the first lines beside the button, cut.
    CL_SetupDrawIn(4, text, c.x, c.top, c.narrow, c.bottom - c.top, color);
  }
  ui_rect_t corner{c.x, c.top, c.wide, c.bottom - c.top};
  bool pointed = ln.page_active && ln.pointer_inside && CL_SetupInside(corner, ln.pointer[0], ln.pointer[1]);
  LA_CopyText(status_tip.text, sizeof(status_tip.text), line != text && pointed ? text : "");
  status_tip.anchor = corner;
}

static void draw_left_column(const launcher_update_view_t &view) {
  CL_SetupShade(ui_rect_t{0, 0.03333f, COLUMN, 0.10833f}, KIT_DARK, 0.65f, 0);
  CL_SetupShade(ui_rect_t{0, 0.2f, COLUMN, 0.13333f}, KIT_DARK, 0, 0.7f);
  CL_SetupShade(ui_rect_t{0, 0.33333f, COLUMN, 0.05833f}, KIT_DARK, 0.7f, 0.94f);
  CL_SetupFill(0xf0120f0e, 0, 0.39167f, COLUMN, 0.20833f);
  CL_SetupFill((CL_SkinAccent() & 0x00ffffff) | 0x6e000000u, COLUMN - look.unit, 0.03333f, look.unit, 0.56667f);

  if (!CL_SkinLogo(0.13333f, 0.11333f)) {
    // A title wider than the column (a wide font) goes on over two lines.
    float title = CL_SetupDraw(0, "WARCRAFT III", 0.02667f, 0.06333f, 0.21333f, KIT_WHITE, KIT_ALIGN_LEFT, true);
    CL_SetupDraw(5, ln.edition ? "THE FROZEN THRONE" : "REIGN OF CHAOS", 0.02833f, title + 0.06833f, 0.21333f,
                 CL_SkinAccent(), KIT_ALIGN_LEFT, false);
  }
  if (ln.message[0]) {
    // The notice ends above the editions and keeps below the title.
    const float room = 0.15f;
    float h = CL_SetupMeasure(look.fonts[4], ln.message, 0.21333f);
    if (h > room) h = room;
    CL_SetupDrawIn(4, ln.message, 0.02667f, 0.36833f - h, 0.21333f, h, KIT_RED);
  }

  CL_SetupDraw(5, "EDITION", 0.02667f, 0.37833f, 0.21333f, KIT_DIM, KIT_ALIGN_LEFT, false);
  ln.buttons[LB_ROC] = ui_rect_t{0.02667f, 0.39833f, 0.21333f, 0.03333f};
  ln.buttons[LB_TFT] = ui_rect_t{0.02667f, 0.43333f, 0.21333f, 0.03333f};
  for (int code : {LB_ROC, LB_TFT}) {
    uint32_t flags = KIT_EDITION | (ln.edition == code ? KIT_SELECTED : 0) |
                     (CL_LauncherButtonEnabled(code) ? KIT_ENABLED : 0);
    CL_LauncherButton(code, code == LB_ROC ? "Reign of Chaos" : "The Frozen Throne", flags);
  }
  bool starting = CL_LauncherStarting();
  ln.buttons[LB_PLAY] = ui_rect_t{0.02667f, 0.48667f, 0.16667f, 0.04667f};
  CL_LauncherButton(LB_PLAY, starting && !ln.started_editor ? "Starting..." : "Play",
                    KIT_PRIMARY | (ln.install.ok ? KIT_ENABLED : 0));
  ln.buttons[LB_SETTINGS] = ui_rect_t{0.19333f, 0.48667f, 0.04667f, 0.04667f};
  CL_LauncherButton(LB_SETTINGS, "", KIT_PRIMARY | KIT_BRIGHT | KIT_ENABLED);
  for (int i = -1; i <= 1; i++) CL_SetupFill(0xffffffff, 0.20917f, 0.51f + i * 0.005f - 0.00083f, 0.015f, 0.00167f);
  if (ln.page_active && ln.hover == LB_SETTINGS) CL_LauncherTip(ln.buttons[LB_SETTINGS], "Settings", true);

  if (view.progress >= 0) {
    CL_SetupFill(0xff3c322e, 0.02667f, 0.54167f, 0.21333f, 0.00333f);
    CL_SetupFill(0xfff58814, 0.02667f, 0.54167f, 0.21333f * view.progress, 0.00333f);
  }
  // The update button leaves the status line the rest of the column.
  const float button_x = 0.15f, button_y = 0.55f, button_h = 0.02333f;
  status_corner_t corner{0.02667f, view.progress >= 0 ? 0.555f : STATUS_TOP, STATUS_BOTTOM, 0.21333f, 0.21333f,
                         0};
  if (view.action) {
    corner.narrow = button_x - 0.02667f - 0.005f;
    corner.beside_until = button_y + button_h;
  }
  const char *line = view.text;
  uint32_t color = KIT_WHITE;
  if (starting) {
    line = ln.started_editor ? "The editor is starting in its own window." : "Warcraft III is starting in its own window.";
  } else {
    update_status_t status;
    CL_UpdateStatus(&status);
    color = status.state == UPDATE_FAILED ? KIT_RED : status.state == UPDATE_NONE ? KIT_DIM : KIT_AMBER;
  }
  draw_status(line, corner, color);
  if (view.action) {
    ln.buttons[LB_UPDATE] = ui_rect_t{button_x, button_y, 0.24f - button_x, button_h};
    CL_LauncherButton(LB_UPDATE, view.label, KIT_ENABLED);
  } else {
    ln.buttons[LB_UPDATE] = ui_rect_t{};
  }
}

static float row_button(int code, const char *label, float x) {
  float w = CL_SetupWidth(look.fonts[2], label).w + 0.02667f;
  ln.buttons[code] = ui_rect_t{x, 0.05333f, w, 0.03f};
  CL_LauncherButton(code, label, CL_LauncherButtonEnabled(code) ? KIT_ENABLED : 0);
  return w;
}

static void draw_right_area() {
  CL_SetupFill(0xff1b1716, COLUMN, 0.03333f, pw() - COLUMN, 0.56667f);
  float x = 0.29333f;
  if (ln.editor_present) {
    x += row_button(LB_EDITOR, "Editor", x) + 0.00667f;
  } else {
    ln.buttons[LB_EDITOR] = ui_rect_t{};
  }
  x += row_button(LB_FOLDER, "Change Folder", x) + 0.02f;
  float width = pw() - 0.02667f - x;
  if (width > 0) {
    if (ln.install.ok) {
      char description[160], fitted[256];
      WC3Data_Describe(&ln.install, description, sizeof(description));
      CL_SetupDraw(3, description, x, 0.05333f, width, KIT_WHITE, KIT_ALIGN_RIGHT, false);
      const char *path = CL_SetupFit(look.fonts[4], ln.install.path, fitted, sizeof(fitted), width);
      CL_SetupDraw(4, path, x, 0.06917f, width, KIT_DIM, KIT_ALIGN_RIGHT, false);
    } else {
      CL_SetupDraw(3, "No Warcraft III folder chosen", x, 0.06f, width, KIT_RED, KIT_ALIGN_RIGHT, false);
    }
  }

  ui_rect_t panel{0.29333f, 0.09667f, pw() - 0.32f, 0};
  bool art = CL_SkinHasArt();
  float text_width = panel.w - 0.04667f < 0.53333f ? panel.w - 0.04667f : 0.53333f;
  float news_top = art ? 0.245f : 0.12f;
  float h = CL_LauncherNews(false, news_top, text_width) + 0.04667f + (art ? 0.125f : 0);
  panel.h = h < 0.16667f ? 0.16667f : h > 0.47667f ? 0.47667f : h;
  CL_SetupPanel(panel, 2);
  if (art) {
    CL_SkinArt(ui_rect_t{panel.x, panel.y, panel.w, 0.125f});
    CL_SetupFill(CL_SkinAccent(), panel.x, panel.y + 0.125f, panel.w, 0.00167f);
  }
  CL_LauncherNews(true, news_top, text_width);
}

static void draw_settings() {
  ui_rect_t panel{pw() / 2 - 0.23f, 0.14f, 0.46f, 0.3f};
  CL_SetupPanel(panel, 0);
  float title = CL_SetupDraw(1, "Settings", panel.x, 0.18f, panel.w, KIT_WHITE, KIT_ALIGN_CENTRE, false);
  float y0 = title + 0.2f;
  bool on[2] = {Cvar_Integer("cl_launcher", 1) == 0, Cvar_Integer("cl_launcher_music", 1) != 0};
  for (int i = 0; i < 2; i++) {
    ui_rect_t row{panel.x + 0.04f, y0 + i * 0.036f, 0.38f, 0.032f};
    ln.settings_rects[i] = row;
    if (ln.settings_hover == i) CL_SetupHighlight(row, false);
    if (ln.settings_focus == i) CL_SetupHighlight(row, true);
    CL_SetupDraw(3, launcher_setting_names[i], row.x + 0.01f, row.y + 0.009f, row.w - 0.02f, KIT_DIM, KIT_ALIGN_LEFT,
                 false);
    CL_SetupDraw(3, on[i] ? "On" : "Off", row.x, row.y + 0.009f, row.w - 0.01f, KIT_WHITE, KIT_ALIGN_RIGHT, false);
  }
  CL_SetupDrawIn(4,
               "With Start the game directly on, the next start opens the main menu at once; -launcher shows this "
               "page again. The game's display (window or borderless) is in its Options, Video.",
               panel.x + 0.04f, y0 + 0.082f, 0.38f, 0.371f - (y0 + 0.082f), KIT_DIM);
  ln.settings_rects[2] = ui_rect_t{panel.x + 0.16f, 0.375f, 0.14f, 0.03f};
  CL_SetupButton(ln.settings_rects[2], "Done",
                 KIT_ENABLED | (ln.settings_focus == 2 ? KIT_FOCUSED : 0) | (ln.settings_hover == 2 ? KIT_HOVERED : 0));
}

// Glyphs of the window buttons, 0.00833 across at the centre.
static void draw_glyph(int i, ui_rect_t r, uint32_t color, bool maximized) {
  const float s = 0.00833f, u = look.unit;
  float cx = r.x + r.w / 2, cy = r.y + r.h / 2, left = cx - s / 2, top = cy - s / 2;
  if (i == 0) {
    int dots = static_cast<int>(s / u + 0.5f);
    for (int k = 0; k <= dots; k++) {
      float d = dots ? s * k / dots : 0;
      CL_SetupFill(color, left + d - u / 2, top + d - u / 2, u, u);
      CL_SetupFill(color, left + s - d - u / 2, top + d - u / 2, u, u);
    }
  } else if (i == 1) {
    if (maximized) {
      const float o = 0.00167f;
      CL_SetupFrame(ui_rect_t{left + o, top - o, s, s}, color, u);
      CL_SetupFill(KIT_DARK, left, top, s, s);
    }
    CL_SetupFrame(ui_rect_t{left, top, s, s}, color, u);
  } else {
    CL_SetupFill(color, left, cy, s, u);
  }
}

static void draw_title_bar() {
  CL_SetupFill(KIT_DARK, 0, 0, pw(), TITLE_BAR);
  CL_SetupDraw(2, "Gorvane", 0.01333f, 0.00833f, 0.3f, KIT_DIM, KIT_ALIGN_LEFT, false);
  bool maximized = re.WindowState && re.WindowState() == 1;
  static const char *const tips[3] = {"Close", "Maximize", "Minimize"};
  for (int i = 0; i < 3; i++) {
    ui_rect_t r{pw() - (i + 1) * 0.03833f, 0, 0.03833f, TITLE_BAR};
    ln.title_buttons[i] = r;
    bool hovered = ln.title_hover == i;
    if (hovered) CL_SetupFill(i == 0 ? 0xff2626dc : 0x18ffffff, r.x, r.y, r.w, r.h);
    draw_glyph(i, r, hovered ? KIT_WHITE : KIT_DIM, maximized);
  }
  if (ln.title_hover >= 0 && ln.title_hover < 3)
    CL_LauncherTip(ln.title_buttons[ln.title_hover],
                   ln.title_hover == 1 && maximized ? "Restore" : tips[ln.title_hover], false);
}

void CL_LauncherDraw() {
  CL_SetupBackground(pw(), 0.6f);
  update_status_t status;
  CL_UpdateStatus(&status);
  launcher_update_view_t view;
  CL_LauncherUpdateView(&status, &view);
  ln.update_button_shown = view.action != 0;
  draw_left_column(view);
  draw_right_area();
  if (status_tip.text[0]) CL_LauncherTip(status_tip.anchor, status_tip.text, true);
  if (!ln.page_active) CL_SetupFill(0x96000000, 0, 0, pw(), 0.6f);
  if (!CL_SetupDrawPage() && ln.settings_open) draw_settings();
  draw_title_bar();
  if (re.DrawPanel) {
    ui_panel_t caption{};
    caption.rect = ui_rect_t{0, 0, (pw() - 0.115f) / look.unit, TITLE_BAR / look.unit};
    caption.kind = 1;
    caption.radius = 6.0f;
    re.DrawPanel(&caption);
  }
}
