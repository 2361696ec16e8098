// Text through the renderer: drawn and measured on a canvas of its own (the
// page scaled by the text scale), one-line widths, and the middle-ellipsis
// fit of long paths, which cuts only between characters.
#include <cstring>
#include <vector>

#include "client/client.h"
#include "launcher/kit/dk_local.h"
#include "launcher/kit/kit.h"
#include "launcher/la_text.h"

// The renderer's horizontal alignments: left, centre, right.
static uint32_t renderer_align(uint32_t align) {
  return align == KIT_ALIGN_CENTRE ? 1u : align == KIT_ALIGN_RIGHT ? 2u : 0u;
}

static ui_text_t measuring_record(r_handle_t font, const char *text, float x, float y, float width, bool wrap) {
  float k = look.text_scale;
  ui_text_t record{};
  record.font = font;
  record.text = text;
  record.rect = ui_rect_t{x * k, y * k, width * k, 1.0f * k};
  record.max_width = width * k;
  record.max_height = 1.0f;
  record.color = KIT_WHITE;
  record.flags = wrap ? static_cast<uint32_t>(UI_TEXT_WRAP) : 0u;
  record.align_h = renderer_align(KIT_ALIGN_LEFT);
  return record;
}

// Byte offsets of the characters of a text (a stray byte counts as one).
static std::vector<size_t> character_starts(const char *text) {
  std::vector<size_t> starts;
  for (size_t i = 0; text[i]; i++)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 || starts.empty() || i - starts.back() >= 4)
      starts.push_back(i);
  return starts;
}

// The longest start of a text, in whole characters and followed by "...",
// that fits (as the test says of its measured size); "..." alone when none
// does. Text is drawn at its measured height: what does not fit is cut.
template <typename Fits>
static const char *cut_to_fit(ui_text_t *record, const char *text, char *buffer, size_t size, Fits fits) {
  std::vector<size_t> starts = character_starts(text);
  auto candidate = [&](size_t characters) {
    size_t bytes = characters < starts.size() ? starts[characters] : strlen(text);
    while (bytes > 0 && text[bytes - 1] == ' ') bytes--;
    LA_Format(buffer, size, "%.*s...", static_cast<int>(bytes < size - 4 ? bytes : size - 4), text);
    record->text = buffer;
    return fits(re.MeasureText(record));
  };
  size_t low = 0, high = starts.size();  // candidate(low) is what is drawn when nothing longer fits
  while (low + 1 < high) {
    size_t middle = (low + high) / 2;
    if (candidate(middle))
      low = middle;
    else
      high = middle;
  }
  candidate(low);
  return buffer;
}

float CL_SetupText(const launcher_text_t *t) {
  if (!t || !t->font || !t->text || !re.MeasureText || !(look.text_scale > 0)) return 0;
  ui_text_t record = measuring_record(t->font, t->text, t->x, t->y, t->width, t->wrap);
  dk_text_canvas();
  ui_size_t measured = re.MeasureText(&record);
  // A line wider than its box, or wrapped text taller than its bound, is
  // cut where it must end: a title over the next column, a label over the
  // edge of its button or steps over the buttons below read as broken.
  static char cut[1024];
  float bound = t->height * look.text_scale;
  if (!t->wrap && record.rect.w > 0 && measured.w > record.rect.w) {
    float width = record.rect.w;
    cut_to_fit(&record, t->text, cut, sizeof(cut), [width](ui_size_t m) { return m.w <= width; });
    measured = re.MeasureText(&record);
  } else if (t->wrap && t->height > 0 && measured.h > bound) {
    cut_to_fit(&record, t->text, cut, sizeof(cut), [bound](ui_size_t m) { return m.h <= bound; });
    measured = re.MeasureText(&record);
  }
  record.rect.h = measured.h;
  record.color = t->color;
  record.align_h = renderer_align(t->align);
  if (re.DrawText && record.text[0]) re.DrawText(&record);
  CL_SceneFDF();
  return measured.h / look.text_scale;
}

float CL_SetupDraw(int font, const char *text, float x, float y, float width, uint32_t color, uint32_t align,
                   bool wrap) {
  if (font < 0 || font >= LOOK_FONTS) return 0;
  launcher_text_t t{look.fonts[font], text, x, y, width, color, align, static_cast<uint8_t>(wrap), 0};
  return CL_SetupText(&t);
}

float CL_SetupDrawIn(int font, const char *text, float x, float y, float width, float height, uint32_t color) {
  if (font < 0 || font >= LOOK_FONTS) return 0;
  launcher_text_t t{look.fonts[font], text, x, y, width, color, KIT_ALIGN_LEFT, 1, height};
  return CL_SetupText(&t);
}

float CL_SetupMeasure(r_handle_t font, const char *text, float width) {
  if (!font || !text || !re.MeasureText || !(look.text_scale > 0)) return 0;
  ui_text_t record = measuring_record(font, text, 0, 0, width, true);
  dk_text_canvas();
  ui_size_t measured = re.MeasureText(&record);
  CL_SceneFDF();
  return measured.h / look.text_scale;
}

ui_size_t CL_SetupWidth(r_handle_t font, const char *text) {
  if (!font || !text || !re.MeasureText || !(look.text_scale > 0)) return ui_size_t{0, 0};
  ui_text_t record = measuring_record(font, text, 0, 0, 1000000.0f / look.text_scale, false);
  ui_size_t measured = re.MeasureText(&record);
  measured.w /= look.text_scale;
  return measured;
}

const char *CL_SetupFit(r_handle_t font, const char *text, char *buffer, size_t size, float width) {
  if (!font || !text || !buffer || strlen(text) >= size) return text;
  size_t bytes = strlen(text);
  std::vector<size_t> starts = character_starts(text);
  auto at = [&](size_t character) { return character < starts.size() ? starts[character] : bytes; };
  memcpy(buffer, text, bytes + 1);
  // Each step keeps one character fewer on each side of the middle.
  size_t n = starts.size(), i = 0;
  while (CL_SetupWidth(font, buffer).w > width && n > 7) {
    i += 2;
    size_t head = (n - 2) / 2;
    size_t head_bytes = at(head), tail = at(i + head);
    LA_Format(buffer, size, "%.*s...%s", static_cast<int>(head_bytes), text, text + tail);
    n -= 2;
  }
  return buffer;
}
