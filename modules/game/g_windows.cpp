// The demo's client windows: a small menu strip at the top right whose
// Settings button starts a settings transaction on the client, and the
// settings page it opens: the sound volume on a slider and the music on a
// check box (both the client's own settings), a greeting typed into a text
// field and a difficulty chosen from a list, sent back when accepted.
#include <cstdio>
#include <cstring>
#include <string>

#include "modules/game/g_local.h"
#include "modules/game/g_ui.h"

namespace {

constexpr uint32_t MENU_WINDOW = 1, SETTINGS_WINDOW = 2;

// What each player kept with OK; the settings page opens with it.
struct kept_settings_t {
  bool kept;
  uint16_t difficulty;  // the row of the list
  char greeting[41];
};
kept_settings_t kept_settings[G_MAX_CLIENTS];
const char *const DIFFICULTIES[] = {"easy", "normal", "hard"};

// One window message in the making: its frames refer to strings by their
// offsets in the table sent after them.
struct window_writer_t {
  std::string table = std::string(1, '\0');

  const char *string(const char *text) {
    uintptr_t offset = table.size();
    table.append(text);
    table.push_back('\0');
    return reinterpret_cast<const char *>(offset);
  }
  void begin(uint32_t id, uint32_t klass, uint32_t flags) {
    G_WriteByte(svc_window);
    G_WriteByte(WINDOW_OPEN);
    for (uint32_t value : {id, klass, flags}) {
      int32_t v = static_cast<int32_t>(value);
      game.gi.Write(WRITE_LONG, &v);
    }
  }
  void frame(ui_frame_t frame, const payload_t *payload = nullptr) {
    if (payload) {
      frame.payload = payload->bytes;
      frame.payloadLength = payload->length;
    }
    game.gi.Write(WRITE_UI_WINDOW_FRAME, &frame);
  }
  void label(uint32_t number, uint32_t parent, float x, float y, float w, float h, const char *text, uint8_t align,
             float height, uint32_t color = 0xffe0e0e0u) {
    ui_frame_t f = G_UiPlace(number, FT_TEXT, x, y, w, h);
    f.parent = static_cast<uint16_t>(parent);
    f.text = string(text);
    f.color = color;
    payload_t font(G_UiFontSpec(align, G_UiFont(), height));
    frame(f, &font);
  }
  void button(uint32_t number, float x, float y, float w, float h, const char *text, const char *onclick,
              char hotkey = 0) {
    ui_frame_t f = G_UiPlace(number, FT_GLUETEXTBUTTON, x, y, w, h);
    f.parent = 1;
    f.onclick = string(onclick);
    f.hotkey = static_cast<uint8_t>(hotkey);
    f.color = 0xffd8d0c0u;
    ui_button_payload_t art{};
    art.normal = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("ButtonFace"), 0.004f);
    art.pressed = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("ButtonPressed"), 0.004f);
    art.disabled = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.004f);
    art.hover = G_UiHighlight(G_UiImage("Highlight"), 1);
    payload_t payload(art);
    // A pressed button's text moves a little right and down.
    payload.put(GLUE_PRESS_OFFSET, ui_glue_press_offset_t{0.001f, 0.001f});
    frame(f, &payload);
    label(number + 1, number, x, y, w, h, text, G_ALIGN_CENTER, 0.014f, 0xff90d8f0u);
  }
  void end() {
    int32_t zero = 0;
    game.gi.Write(WRITE_LONG, &zero);
    int short_zero = 0;
    game.gi.Write(WRITE_SHORT, &short_zero);
    int32_t length = static_cast<int32_t>(table.size());
    game.gi.Write(WRITE_LONG, &length);
    write_raw_t raw{table.data(), static_cast<uint32_t>(table.size())};
    game.gi.Write(WRITE_RAW, &raw);
  }
};

void body(window_writer_t &w, float x, float y, float width, float height) {
  ui_frame_t f = G_UiPlace(1, FT_BACKDROP, x, y, width, height);
  f.color = 0xfff0f0f0u;
  payload_t art(G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Panel"), 0.006f));
  w.frame(f, &art);
}

void send_to(int32_t slot) { game.gi.Unicast(G_EdictForPlayer(static_cast<uint32_t>(slot))); }

void close_window(int32_t slot, uint32_t id) {
  G_WriteByte(svc_window);
  G_WriteByte(WINDOW_CLOSE);
  int32_t v = static_cast<int32_t>(id);
  game.gi.Write(WRITE_LONG, &v);
  send_to(slot);
}

void open_settings(int32_t slot) {
  const kept_settings_t &kept = kept_settings[slot];
  window_writer_t w;
  w.begin(SETTINGS_WINDOW, SETTINGS_WINDOW, WINDOW_MODAL | WINDOW_DRAGGABLE);
  const float x = 0.2f, y = 0.1f, width = 0.4f, left = x + 0.02f, field = x + 0.17f, field_w = 0.21f;
  body(w, x, y, width, 0.36f);
  w.label(2, 1, x, y + 0.01f, width, 0.035f, "Settings", G_ALIGN_CENTER, 0.022f, 0xff40d0ffu);

  w.label(3, 1, left, 0.165f, 0.15f, 0.024f, "Sound volume", G_ALIGN_LEFT, 0.015f);
  ui_frame_t slider = G_UiPlace(4, FT_SLIDER, field, 0.167f, field_w, 0.02f);
  slider.parent = 1;
  slider.onclick = w.string("local_cvar_slider s_volume");
  ui_scrollbar_payload_t slider_art{};
  slider_art.track = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.004f);
  slider_art.thumb = G_UiBackdrop(0, G_UiImage("SliderThumb"), 0.0f);
  payload_t slider_payload(slider_art);
  w.frame(slider, &slider_payload);

  w.label(5, 1, left, 0.205f, 0.15f, 0.024f, "Music", G_ALIGN_LEFT, 0.015f);
  ui_frame_t check = G_UiPlace(6, FT_CHECKBOX, field, 0.205f, 0.024f, 0.024f);
  check.parent = 1;
  check.onclick = w.string("local_cvar_checkbox s_music");
  ui_button_payload_t check_art{};
  check_art.normal = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.003f);
  check_art.pressed = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("ButtonPressed"), 0.003f);
  check_art.disabled = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.003f);
  check_art.hover = G_UiHighlight(G_UiImage("Highlight"), 1);
  check_art.ticked = check_art.disabled_ticked = G_UiHighlight(G_UiImage("CheckMark"), 1);
  payload_t check_payload(check_art);
  w.frame(check, &check_payload);

  w.label(7, 1, left, 0.245f, 0.15f, 0.026f, "Greeting", G_ALIGN_LEFT, 0.015f);
  ui_frame_t edit = G_UiPlace(8, FT_EDITBOX, field, 0.245f, field_w, 0.026f);
  edit.parent = 1;
  ui_editbox_payload_t edit_art{};
  edit_art.backdrop = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.003f);
  edit_art.font = static_cast<uint16_t>(G_UiFont());
  edit_art.border = 0.005f;
  edit_art.text_color = 0xffffffffu;
  edit_art.max_chars = 40;
  snprintf(edit_art.id, sizeof(edit_art.id), "greeting");
  payload_t edit_payload(edit_art);
  w.frame(edit, &edit_payload);
  w.label(9, 8, field, 0.245f, field_w, 0.026f, kept.kept ? kept.greeting : "Hello", G_ALIGN_LEFT, 0.015f);

  w.label(10, 1, left, 0.29f, 0.15f, 0.024f, "Difficulty", G_ALIGN_LEFT, 0.015f);
  ui_frame_t list = G_UiPlace(11, FT_LISTBOX, field, 0.29f, field_w, 0.08f);
  list.parent = 1;
  list.text = w.string("Easy\teasy\nNormal\tnormal\nHard\thard");
  list.color = 0xffe0e0e0u;
  ui_listbox_payload_t list_art{};
  list_art.backdrop = G_UiBackdrop(G_UiImage("PanelEdge"), G_UiImage("Field"), 0.003f);
  list_art.font = static_cast<uint16_t>(G_UiFont());
  list_art.inset = 0.004f;
  list_art.row_height = 0.022f;
  list_art.selected = kept.kept ? kept.difficulty : 1;
  snprintf(list_art.id, sizeof(list_art.id), "difficulty");
  payload_t list_payload(list_art);
  w.frame(list, &list_payload);

  w.button(12, x + 0.07f, 0.405f, 0.11f, 0.036f, "OK",
           "local_cvar_accept_command settings_done {difficulty} \"{greeting}\"");
  w.button(14, x + 0.22f, 0.405f, 0.11f, 0.036f, "Cancel", "local_cvar_cancel_command settings_cancel");
  w.end();
  send_to(slot);
}

}  // namespace

void G_WindowsShow(int32_t slot) {
  if (!game.gi.Write || !game.gi.Unicast) return;
  window_writer_t w;
  // Escape stays the game's (it clears the selection): the strip stays.
  w.begin(MENU_WINDOW, MENU_WINDOW, WINDOW_KEEP_ON_ESCAPE);
  body(w, 0.61f, 0.035f, 0.18f, 0.045f);
  w.button(2, 0.62f, 0.04f, 0.16f, 0.035f, "Settings [O]", "local_cvar_begin_command settings", 'O');
  w.end();
  send_to(slot);
}

bool G_WindowCommand(int32_t slot, int argc, const char *const *argv) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return false;
  if (strcmp(argv[0], "settings") == 0) {
    open_settings(slot);
    G_HudNote(slot, "Settings opened", G_SUBJECT_SETTINGS);
  } else if (strcmp(argv[0], "settings_done") == 0) {
    kept_settings_t &kept = kept_settings[slot];
    kept.kept = true;
    kept.difficulty = 1;
    for (uint16_t row = 0; row < 3; row++)
      if (argc > 1 && strcmp(argv[1], DIFFICULTIES[row]) == 0) kept.difficulty = row;
    snprintf(kept.greeting, sizeof(kept.greeting), "%s", argc > 2 ? argv[2] : "");
    char note[128];
    snprintf(note, sizeof(note), "Settings kept: %.20s, greeting \"%.40s\"", argc > 1 ? argv[1] : "",
             argc > 2 ? argv[2] : "");
    close_window(slot, SETTINGS_WINDOW);
    G_HudForget(slot, G_SUBJECT_SETTINGS);
    G_PrintToPlayer(slot, note);
  } else if (strcmp(argv[0], "settings_cancel") == 0) {
    close_window(slot, SETTINGS_WINDOW);
    G_HudForget(slot, G_SUBJECT_SETTINGS);
    G_PrintToPlayer(slot, "Settings cancelled");
  } else if (strcmp(argv[0], "pause") == 0) {
    // A modal window holds the game while it is open; "pause 0" says none
    // is open any more (Escape closes one on the client alone).
    bool held = argc > 1 && strcmp(argv[1], "1") == 0;
    if (!held) G_HudForget(slot, G_SUBJECT_SETTINGS);
    G_PauseCommand(slot, held);
  } else {
    return false;
  }
  return true;
}
