// The console drawn over the top half of the screen: a title, the last
// lines written and the input line with a blinking cursor, in the
// renderer's 8-pixel character cells scaled to the drawable.
#include <cstring>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"

static const char con_title[] = "Veldmark Console";

// Draws a text from cell column 1; bytes of a multi-byte UTF-8 character
// take one cell shown as '?', since the glyph set holds only ASCII.
static void draw_text(const char *text, size_t length, float y, float scale, float width) {
  float cell = 8.0f * scale;
  float x = cell;
  for (size_t i = 0; i < length && x < width; i = IN_Utf8Forward(text, i, length), x += cell) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    re.DrawChar(c < 128 ? c : '?', x, y, scale);
  }
}

void CON_DrawConsole() {
  if (cls.key_dest != key_console || !re.DrawableSize || !re.ScreenRect || !re.DrawChar || !re.FillRect) return;
  uint64_t size = re.DrawableSize();
  int w = static_cast<int>(size & 0xffffffffu), h = static_cast<int>(size >> 32);
  ui_rect_t rect = re.ScreenRect();
  if (h <= 0 || !(rect.w > 0.0f) || !(rect.h > 0.0f)) return;
  int scale = w / 640 < h / 480 ? w / 640 : h / 480;
  if (scale < 1) scale = 1;
  int line_height = 8 * scale;
  int height = h / 2 > 120 * scale ? h / 2 : 120 * scale;
  int visible = height / line_height - 4;
  if (visible < 1) visible = 1;
  float s = static_cast<float>(scale);

  float part = static_cast<float>(height) / static_cast<float>(h) * rect.h;
  re.FillRect(ui_rect_t{rect.x, rect.y, rect.w, part}, 0xdc000000);
  float bar = 2.0f * s / static_cast<float>(h) * rect.h;
  re.FillRect(ui_rect_t{rect.x, rect.y + part - bar, rect.w, bar}, 0xdc50a0b4);

  float width = static_cast<float>(w);
  for (size_t i = 0; i < sizeof(con_title) - 1; i++)
    re.DrawChar(static_cast<unsigned char>(con_title[i]) + 128, 8.0f * s * static_cast<float>(i + 1), 8.0f * s, s);

  uint32_t count = CON_LineCount();
  uint32_t shown = static_cast<uint32_t>(visible) < 256 ? static_cast<uint32_t>(visible) : 256;
  uint32_t first = count > shown ? count - shown : 0;
  for (uint32_t n = first; n < count; n++) {
    const char *line = CON_Line(n);
    draw_text(line, strlen(line), static_cast<float>(16 * scale + static_cast<int>(n - first) * line_height), s, width);
  }

  char text[300];
  const char *input_line = CON_InputLine();
  size_t cursor = CON_Cursor();
  size_t length = strlen(input_line);
  text[0] = ']';
  memcpy(text + 1, input_line, cursor);
  size_t used = 1 + cursor;
  if ((CL_RealTime() / 350) & 1) text[used++] = '_';
  memcpy(text + used, input_line + cursor, length - cursor);
  used += length - cursor;
  // A line wider than the screen scrolls: the characters before the
  // cursor that do not fit are left out, so the cursor stays in view.
  size_t cells = static_cast<size_t>(w / line_height) > 1 ? static_cast<size_t>(w / line_height) - 1 : 1;
  size_t cursor_cell = IN_Utf8Count(text, 1 + cursor);
  size_t start = 0;
  for (size_t skip = cursor_cell >= cells ? cursor_cell - cells + 1 : 0; skip > 0; skip--)
    start = IN_Utf8Forward(text, start, used);
  draw_text(text + start, used - start, static_cast<float>(height - 2 * line_height), s, width);
}
