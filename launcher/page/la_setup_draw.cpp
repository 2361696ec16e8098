// What the setup page draws over the launcher page: the dialog with the
// found folders (or the steps to get the game), its notice and buttons, and
// the built-in folder browser.
#include <cstdio>
#include <cstring>

#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "launcher/page/la_local.h"

static const char *const labels[4] = {"Select", "Choose Folder...", "Search Again", "Back"};
static const char *const browse_labels[4] = {"Use This Folder", "Home", "SD Card / USB", "Back"};
static const struct {
  const char *title, *text;
} steps[3] = {
    {"Battle.net", "Install Warcraft III and choose the classic version. Its folder is usually \"Warcraft III (Legacy)\"."},
    {"CD", "Install from the discs, or copy an installed Warcraft III folder to this computer."},
    {"Steam Deck", "Put that folder on the SD card or in Games in your home folder, then choose Search Again."},
};

// The focused row's mark: a frame just inside it.
static void mark(ui_rect_t r) {
  constexpr float t = 0.00167f;
  CL_SetupFrame(ui_rect_t{r.x + t, r.y + t, r.w - 2 * t, r.h - 2 * t}, 0xffffdcbf, t);
}

// Four buttons across the dialog's bottom; the rectangles land in `rects`.
// They share the width equally while every label fits its share; where one
// would not (small windows, wide fonts), each is as wide as its label and
// they share what is left, so no label is cut that the row has room for.
static void draw_buttons(ui_rect_t dialog, ui_rect_t panel, const char *const names[4], ui_rect_t rects[4],
                         int first_index, int focus, int hover, uint32_t enabled_mask) {
  constexpr float gap = 0.008f, margin = 0.016f;
  float room = panel.w - 3 * gap, y = dialog.y + dialog.h - 0.035f - 0.031f;
  float need[4], needed = 0, widest = 0;
  for (int j = 0; j < 4; j++) {
    // The first button is primary while it is enabled: measured so, it
    // keeps its width when it turns on or off.
    need[j] = CL_SetupLabelWidth(names[j], j == 0 ? KIT_PRIMARY : 0) + margin;
    needed += need[j];
    widest = need[j] > widest ? need[j] : widest;
  }
  bool equal = widest <= room / 4 || needed > room;
  float x = panel.x;
  for (int j = 0; j < 4; j++) {
    float w = equal ? room / 4 : need[j] + (room - needed) / 4;
    rects[j] = ui_rect_t{x, y, w, 0.031f};
    x += w + gap;
    uint32_t flags = (enabled_mask >> j & 1) ? KIT_ENABLED : 0;
    if (j == 0 && flags) flags |= KIT_PRIMARY;
    if (focus == first_index + j) flags |= KIT_FOCUSED;
    if (hover == first_index + j) flags |= KIT_HOVERED;
    CL_SetupButton(rects[j], names[j], flags);
  }
}

static float buttons_top(ui_rect_t dialog) { return dialog.y + dialog.h - 0.035f - 0.031f; }

static void draw_found(ui_rect_t panel) {
  int rows = CL_SetupRowCount();
  for (int i = 0; i < rows; i++) {
    const wc3data_install_t &f = setup.found[i];
    ui_rect_t row{panel.x + 0.008f, panel.y + 0.01f + i * 0.05f, panel.w - 0.016f, 0.046f};
    setup.rows[i] = row;
    bool selected = setup.selected == i;
    if (selected) CL_SetupFill(0x1a12d3fc, row.x, row.y, row.w, row.h);
    if (setup.hover == i) CL_SetupHighlight(row, false);
    if (setup.focus == i) mark(row);
    const char *side = f.ok ? (f.note[0] ? "check" : f.label) : "cannot play";
    uint32_t side_color = f.ok ? (f.note[0] ? KIT_AMBER : KIT_DIM) : KIT_RED;
    float side_w = CL_SetupWidth(look.fonts[4], side).w;
    CL_SetupDraw(4, side, row.x, row.y + 0.017f, row.w - 0.012f, side_color, KIT_ALIGN_RIGHT, false);
    float text_w = row.w - 0.024f - side_w - 0.01f;
    char description[160], fitted[256];
    WC3Data_Describe(&f, description, sizeof(description));
    uint32_t color = !f.ok ? KIT_GREY : selected ? KIT_AMBER : KIT_WHITE;
    CL_SetupDraw(3, description, row.x + 0.012f, row.y + 0.007f, text_w, color, KIT_ALIGN_LEFT, false);
    CL_SetupDraw(4, CL_SetupFit(look.fonts[4], f.path, fitted, sizeof(fitted), text_w), row.x + 0.012f,
                 row.y + 0.027f, text_w, KIT_DIM, KIT_ALIGN_LEFT, false);
  }
  for (int i = rows; i < SETUP_ROWS; i++) setup.rows[i] = ui_rect_t{};
  if (setup.count > SETUP_ROWS) {
    char more[32];
    snprintf(more, sizeof(more), "and %u more", setup.count - SETUP_ROWS);
    CL_SetupDraw(4, more, panel.x, panel.y + panel.h - 0.022f, panel.w - 0.012f, KIT_DIM, KIT_ALIGN_RIGHT, false);
  }
}

// The steps stay inside the panel: each text is cut where the panel ends,
// and a step with no room left is not drawn.
static void draw_steps(ui_rect_t panel) {
  float x = panel.x + 0.016f, width = panel.w - 0.032f;
  float y = panel.y + 0.016f, bottom = panel.y + panel.h - 0.008f;
  y += CL_SetupDrawIn(3, "This game needs the folder that contains War3.mpq. War3x.mpq in it adds The Frozen Throne.",
                      x, y, width, bottom - y, KIT_WHITE);
  y += 0.014f;
  // The titles' column is 0.1 wide, or wider where a title needs it (a wide
  // theme font): "Steam Deck" run into "Put that..." reads as one word.
  constexpr float title_gap = 0.008f;
  float column = 0.1f;
  for (const auto &step : steps) {
    float w = CL_SetupWidth(look.fonts[2], step.title).w + title_gap;
    column = w > column ? w : column;
  }
  for (const auto &step : steps) {
    if (bottom - y < CL_SetupMeasure(look.fonts[3], "X", width)) break;
    CL_SetupDraw(2, step.title, x, y, column - title_gap, KIT_WHITE, KIT_ALIGN_LEFT, false);
    y += CL_SetupDrawIn(3, step.text, x + column, y, width - column, bottom - y, KIT_WHITE) + 0.01f;
  }
}

static void draw_notice(ui_rect_t panel) {
  const char *text = nullptr;
  uint32_t color = KIT_WHITE;
  if (setup.notice[0]) {
    text = setup.notice;
    color = setup.notice_error ? KIT_RED : KIT_WHITE;
  } else if (setup.focus >= 0 && setup.focus < CL_SetupRowCount()) {
    const wc3data_install_t &f = setup.found[setup.focus];
    if (f.note[0]) {
      text = f.note;
      color = f.ok ? KIT_AMBER : KIT_RED;
    } else if (f.reforged) {
      text = "This is Warcraft III: Reforged. Gorvane needs the classic files: in Battle.net, install the classic "
             "version.";
      color = KIT_RED;
    }
  }
  if (text) CL_SetupDrawIn(4, text, panel.x, panel.y + panel.h + 0.008f, panel.w, 0.05f - 0.012f, color);
}

static void draw_setup() {
  float y;
  ui_rect_t dialog = CL_SetupDialog(setup.count ? "Select Warcraft III" : "Warcraft III Not Found",
                                    "Gorvane plays your own copy of Warcraft III.", KIT_DIM, &y);
  ui_rect_t panel{dialog.x + 0.035f, y, dialog.w - 0.07f, buttons_top(dialog) - 0.05f - y};
  CL_SetupPanel(panel, 1);
  if (setup.count)
    draw_found(panel);
  else
    draw_steps(panel);
  draw_notice(panel);
  int rows = CL_SetupRowCount();
  bool can_select = setup.selected >= 0 && setup.selected < rows && setup.found[setup.selected].ok;
  const char *names[4] = {labels[0], labels[1], labels[2], setup.has_folder ? labels[3] : "Quit"};
  draw_buttons(dialog, panel, names, setup.buttons, rows, setup.focus, setup.hover, can_select ? 0xf : 0xe);
}

static void draw_browser() {
  char fitted[256];
  float y;
  ui_rect_t dialog = CL_SetupDialog("Choose Warcraft III Folder",
                                    CL_SetupFit(look.fonts[4], browse.path, fitted, sizeof(fitted), 0.58f),
                                    browse.current_warcraft ? KIT_AMBER : KIT_DIM, &y);
  ui_rect_t panel{dialog.x + 0.035f, y, dialog.w - 0.07f, buttons_top(dialog) - 0.04f - y};
  CL_SetupPanel(panel, 1);
  int n = static_cast<int>((panel.h - 0.02f) / 0.029f);
  n = n < 1 ? 1 : n > BROWSE_ROWS ? BROWSE_ROWS : n;
  browse.visible_rows = n;
  int items = static_cast<int>(browse.count) + 1;  // the up row and the entries
  if (browse.focus < items) {
    if (browse.focus < browse.first_visible) browse.first_visible = browse.focus;
    if (browse.focus >= browse.first_visible + n) browse.first_visible = browse.focus - n + 1;
  }
  if (browse.first_visible > items - n) browse.first_visible = items - n;
  if (browse.first_visible < 0) browse.first_visible = 0;
  for (int k = 0; k < BROWSE_ROWS; k++) {
    int item = browse.first_visible + k;
    if (k >= n || item >= items) {
      browse.rows[k] = ui_rect_t{};
      continue;
    }
    ui_rect_t row{panel.x + 0.008f, panel.y + 0.01f + k * 0.029f, panel.w - 0.016f, 0.027f};
    browse.rows[k] = row;
    if (browse.focus == item) mark(row);
    float text_y = row.y + 0.007f;
    if (item == 0) {
      CL_SetupDraw(3, "..  (up one folder)", row.x + 0.012f, text_y, row.w - 0.024f, KIT_DIM, KIT_ALIGN_LEFT, false);
      continue;
    }
    bool warcraft = browse.warcraft[item - 1], reforged = browse.reforged[item - 1];
    const char *side = warcraft ? "Warcraft III" : reforged ? "Reforged: cannot play" : "";
    float side_w = *side ? CL_SetupWidth(look.fonts[4], side).w + 0.01f : 0;
    if (*side)
      CL_SetupDraw(4, side, row.x, text_y + 0.001f, row.w - 0.012f, warcraft ? KIT_AMBER : KIT_RED, KIT_ALIGN_RIGHT,
                   false);
    float name_w = row.w - 0.024f - side_w;
    CL_SetupDraw(3, CL_SetupFit(look.fonts[3], browse.entries[item - 1], fitted, sizeof(fitted), name_w),
                 row.x + 0.012f, text_y, name_w, warcraft ? KIT_AMBER : KIT_WHITE, KIT_ALIGN_LEFT, false);
  }
  CL_SetupDrawIn(4,
               browse.current_warcraft
                   ? "Warcraft III is in this folder: choose Use This Folder to play it."
                   : "Open the folder that contains War3.mpq. Folders that have it are marked Warcraft III.",
               panel.x, panel.y + panel.h + 0.008f, panel.w, 0.04f - 0.012f, browse.current_warcraft ? KIT_AMBER : KIT_DIM);
  draw_buttons(dialog, panel, browse_labels, browse.buttons, static_cast<int>(browse.count) + 1, browse.focus, -1,
               browse.current_warcraft ? 0xf : 0xe);
}

bool CL_SetupDrawPage() {
  if (!setup.open) return false;
  if (browse.open)
    draw_browser();
  else
    draw_setup();
  return true;
}
