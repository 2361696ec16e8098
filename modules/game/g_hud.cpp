// The demo's layouts: the loading screen (layer 12) and the heads-up
// display, authored for each player as layer 5: a panel with the minimap,
// the portrait, name and health of the first selected unit, the selection
// grid with health bars, the command card of the selected units, a message
// box with the texts of the last seconds (order outcomes, chat, the
// script's texts), a tooltip and the food count. The HUD is sent again
// whenever what it shows changes, and when a message runs out.
#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"
#include "modules/game/g_ui.h"

namespace {

constexpr int GRID_CELLS = 12;
// The message box's body font: a small one, about a hundredth of the
// canvas high.
constexpr uint32_t MESSAGE_FONT_SIZE = 10;

// The frames of the HUD layer, by number.
enum hud_frame_t : uint32_t {
  HUD_PANEL = 1,
  HUD_MINIMAP = 2,
  HUD_PORTRAIT_BACK = 3,
  HUD_PORTRAIT = 4,
  HUD_UNIT_NAME = 5,
  HUD_UNIT_HEALTH = 6,
  HUD_GRID = 7,
  HUD_GRID_LABEL = 8,
  HUD_BUTTON_MOVE = 10,
  HUD_BUTTON_STOP = 11,
  HUD_BUTTON_SCATTER = 12,
  HUD_BUTTON_HALT = 13,
  HUD_BUTTON_CANCEL = 14,
  HUD_MESSAGES = 20,
  HUD_TOOLTIP = 21,
  HUD_FOOD_LABEL = 22,
  HUD_FOOD = 23,
};

// The frames of the loading screen.
enum loading_frame_t : uint32_t {
  LOADING_PICTURE = 1,
  LOADING_PANEL = 2,
  LOADING_TITLE = 3,
  LOADING_BAR = 4,
};

// Media of the HUD, registered once a map.
struct hud_media_t {
  char map[256];
  int panel, edge, bar, highlight, tooltip, font, message_font;
  int buttons[5];  // move, stop, scatter, halt, cancel
};
hud_media_t media;

int register_media(uint32_t kind, const char *name, uint32_t font_size = 0) {
  media_request_t request{};
  request.kind = kind;
  request.name = name;
  if (kind == MEDIA_FONT) request.font_size = font_size;
  return game.gi.RegisterMedia ? game.gi.RegisterMedia(&request) : 0;
}

int image(const char *name) {
  char path[128];
  snprintf(path, sizeof(path), "UI\\Demo\\%s.tga", name);
  return register_media(MEDIA_IMAGE, path);
}

void register_hud_media() {
  if (strcmp(media.map, game.map) == 0) return;
  snprintf(media.map, sizeof(media.map), "%s", game.map);
  media.panel = image("Panel");
  media.edge = image("PanelEdge");
  media.bar = image("BarFill");
  media.highlight = image("Highlight");
  media.tooltip = image("TooltipBackground");
  media.font = register_media(MEDIA_FONT, "Fonts\\FRIZQT__.TTF", 12);
  media.message_font = register_media(MEDIA_FONT, "Fonts\\FRIZQT__.TTF", MESSAGE_FONT_SIZE);
  const char *names[5] = {"BTNMove", "BTNStop", "BTNScatter", "BTNHoldPosition", "BTNCancel"};
  for (int i = 0; i < 5; i++) media.buttons[i] = image(names[i]);
}

const char *unit_name(const g_edict_t *unit) { return G_UnitType(unit->type_id)->name; }

ui_frame_t place(uint32_t number, uint32_t type, float x, float y, float w, float h) {
  return G_UiPlace(number, type, x, y, w, h);
}

void send(ui_frame_t frame, const payload_t *payload = nullptr) {
  if (payload) {
    frame.payload = payload->bytes;
    frame.payloadLength = payload->length;
  }
  game.gi.Write(WRITE_UI_FRAME, &frame);
}

void text(uint32_t number, float x, float y, float w, float h, const char *value, uint32_t color, uint8_t align,
          float height, uint8_t stat = STAT_TEXT, const char *tooltip = nullptr) {
  ui_frame_t frame = place(number, FT_TEXT, x, y, w, h);
  frame.color = color;
  frame.text = value;
  frame.stat = stat;
  frame.tooltip = tooltip;
  payload_t font(G_UiFontSpec(align, media.font, height));
  send(frame, &font);
}

uint32_t health_of(const g_edict_t *unit) { return (static_cast<uint32_t>(unit->e.s.stats) >> 8) & 0xff; }

// A button of the 4 x 3 command card. Its text is what a right click sends
// ("explain" and the button's name); "button" commands also stand in the
// controller's radial menu.
void command_button(uint32_t number, int column, int row, int icon, const char *name, const char *onclick, char hotkey,
                    const char *tooltip, uint32_t flags, float value = 0.0f, const payload_t *payload = nullptr) {
  ui_frame_t frame =
      place(number, FT_COMMANDBUTTON | flags, 0.6175f + 0.0434f * column, 0.466f + 0.044f * row, 0.04f, 0.04f);
  char explain[64];
  snprintf(explain, sizeof(explain), "explain %s", name);
  frame.text = explain;
  frame.value = value;
  frame.tex.index[0] = static_cast<uint16_t>(icon);
  frame.onclick = onclick;
  frame.hotkey = static_cast<uint8_t>(hotkey);
  frame.tooltip = tooltip;
  frame.stat = STAT_NO_ABILITY;
  send(frame, payload);
}

void end_layout() {
  int32_t end = 0;
  game.gi.Write(WRITE_LONG, &end);
  int zero = 0;
  game.gi.Write(WRITE_SHORT, &zero);
}

void begin_layout(uint32_t layer) {
  int byte = svc_layout;
  game.gi.Write(WRITE_BYTE, &byte);
  byte = static_cast<int>(layer);
  game.gi.Write(WRITE_BYTE, &byte);
}

// The portrait, name and health of one unit, over the portrait's backdrop.
void unit_card(const g_edict_t *unit) {
  ui_frame_t portrait = place(HUD_PORTRAIT, FT_PORTRAIT, 0.17f, 0.445f, 0.09f, 0.1f);
  portrait.tex.index[0] = unit->e.s.model;
  send(portrait);
  text(HUD_UNIT_NAME, 0.17f, 0.55f, 0.09f, 0.018f, unit_name(unit), 0xff40d0ffu, G_ALIGN_CENTER, 0.013f);
  ui_frame_t health = place(HUD_UNIT_HEALTH, FT_SIMPLESTATUSBAR | FF_HEALTH_COLOR, 0.17f, 0.572f, 0.09f, 0.012f);
  health.tex.index[0] = static_cast<uint16_t>(media.bar);
  health.value = static_cast<float>(health_of(unit)) / 255.0f;
  health.tooltip = "Health";
  send(health);
}

// The selection grid: 6 columns of portrait cells with health bars, the
// first cell (the unit the card shows) highlighted.
void selection_grid(g_edict_t *const *units, uint32_t count) {
  ui_multiselect_payload_t header{};
  header.health_image = static_cast<uint16_t>(media.bar);
  header.highlight_image = static_cast<uint16_t>(media.highlight);
  header.step_x = 0.04f;
  header.step_y = 0.062f;
  header.columns = 6;
  header.count = static_cast<uint16_t>(count);
  payload_t grid(header);
  for (uint32_t i = 0; i < count; i++) {
    ui_multiselect_cell_t cell{};
    cell.portrait = static_cast<uint16_t>(image(G_UnitType(units[i]->type_id)->icon));
    cell.entity = static_cast<uint16_t>(G_EdictIndex(units[i]));
    cell.flags = i == 0 ? MULTISELECT_HIGHLIGHTED : 0;
    grid.put(sizeof(header) + sizeof(cell) * i, cell);
  }
  send(place(HUD_GRID, FT_MULTISELECT, 0.28f, 0.448f, 0.032f, 0.032f), &grid);
}

void command_card(const g_client_t &client) {
  uint32_t now = G_Now();
  command_button(HUD_BUTTON_MOVE, 0, 0, media.buttons[0], "move", "button CmdMove", 'M',
                 "Move to the centre of the map [M]", FF_QUEUEABLE);
  // Stop pulses for two seconds after it was given; scatter cools down
  // for five.
  bool stopped_lately = client.stop_time && now - client.stop_time < 2000;
  command_button(HUD_BUTTON_STOP, 1, 0, media.buttons[1], "stop", "button CmdStop", 'S',
                 "Stop: the units stand where they are [S]", stopped_lately ? FF_BLINK : 0,
                 static_cast<float>(client.stop_time + 2000));
  ui_cooldown_payload_t cooldown{client.scatter_time, client.scatter_time + G_SCATTER_COOLDOWN_MS};
  payload_t cooling(cooldown);
  command_button(HUD_BUTTON_SCATTER, 2, 0, media.buttons[2], "scatter", "button CmdScatter", 'C',
                 "Scatter: each unit walks somewhere near [C]", client.scatter_time ? FF_COOLDOWN : 0, 0.0f,
                 client.scatter_time ? &cooling : nullptr);
  command_button(HUD_BUTTON_HALT, 3, 0, media.buttons[3], "halt", "+halt", 'H',
                 "Halt: no unit moves while this is held [H]", client.halted ? FF_ACTIVE : 0);
  command_button(HUD_BUTTON_CANCEL, 3, 2, media.buttons[4], "cancel", "button CmdCancel", 0,
                 "Cancel: clear the selection [Esc]", 0);
}

// What a unit of another player is and whose, as the others see it.
void owned_label(const g_edict_t *unit, char *out, size_t size) {
  int32_t owner = unit->e.s.player;
  if (owner >= game.first_neutral)
    snprintf(out, size, "%s (neutral)", unit_name(unit));
  else if (const char *name = G_PlayerName(owner))
    snprintf(out, size, "%s of %s", unit_name(unit), name);
  else
    snprintf(out, size, "%s of Player %d", unit_name(unit), owner + 1);
}

// The texts of the last seconds, oldest first; no box while there is none.
void message_box(const g_client_t &client) {
  if (!client.message_count) return;
  char lines[G_MESSAGES * (G_MESSAGE_CHARS + 1)];
  size_t length = 0;
  lines[0] = 0;
  for (uint32_t i = 0; i < client.message_count; i++)
    length += static_cast<size_t>(
        snprintf(lines + length, sizeof(lines) - length, "%s%s", i ? "\n" : "", client.messages[i].text));
  // At the top left, over the far ground, clear of the units the camera
  // looks at; as high as its lines need (the body is the box less 0.09 of
  // margins, its lines as wide as the box less 0.12).
  constexpr float width = 0.5f, line = MESSAGE_FONT_SIZE / 1000.0f;
  const uint32_t per_line = static_cast<uint32_t>((width - 0.12f) / (line * 0.75f));
  uint32_t rows = 0;
  for (uint32_t i = 0; i < client.message_count; i++)
    rows += 1 + static_cast<uint32_t>(strlen(client.messages[i].text)) / per_line;
  ui_frame_t box = place(HUD_MESSAGES, FT_MESSAGEQUEUE, 0.01f, 0.01f, width, 0.095f + line * rows);
  box.text = "Messages";
  box.tooltip = lines;
  ui_messagequeue_payload_t art{};
  art.title_font = static_cast<uint16_t>(media.font);
  art.body_font = static_cast<uint16_t>(media.message_font);
  art.flags = MESSAGEQUEUE_PANEL;
  payload_t payload(art);
  send(box, &payload);
}

void write_hud(int32_t slot) {
  g_client_t &client = game.clients[slot];
  g_edict_t *chosen[GRID_CELLS];
  uint32_t shown = G_SelectedUnits(slot, chosen, GRID_CELLS);
  begin_layout(LAYOUT_LAYER_MAIN_HUD);

  // The panel and the minimap; the panel is a texture, drawn before the
  // bars and the other frames. The minimap leaves the panel's bottom edge
  // free for the frame counter.
  ui_frame_t panel = place(HUD_PANEL, FT_TEXTURE, 0.0f, 0.43f, 0.8f, 0.17f);
  panel.tex.index[0] = static_cast<uint16_t>(media.panel);
  send(panel);
  send(place(HUD_MINIMAP, FT_MINIMAP, 0.01f, 0.435f, 0.14f, 0.14f));

  // The unit card: the portrait's backdrop always, so that with nothing
  // selected the portrait stands empty.
  ui_frame_t back = place(HUD_PORTRAIT_BACK, FT_BACKDROP, 0.17f, 0.445f, 0.09f, 0.1f);
  back.color = 0xff141008u;
  payload_t back_art(G_UiBackdrop(media.edge, 0, 0.004f));
  send(back, &back_art);
  char label[96];
  const g_edict_t *inspected = G_EdictNum(static_cast<int32_t>(client.inspected));
  if (shown) {
    unit_card(chosen[0]);
    selection_grid(chosen, shown);
    snprintf(label, sizeof(label), "%u selected", client.selected);
    command_card(client);
  } else if (client.inspected && inspected && inspected->kind == G_UNIT) {
    // Another player's unit: what it is and whose, and no orders.
    unit_card(inspected);
    owned_label(inspected, label, sizeof(label));
  } else {
    snprintf(label, sizeof(label), "Nothing selected");
  }
  text(HUD_GRID_LABEL, 0.275f, 0.576f, 0.3f, 0.018f, label, 0xffd0d0d0u, G_ALIGN_LEFT, 0.011f);

  message_box(client);
  ui_frame_t tooltip = place(HUD_TOOLTIP, FT_TOOLTIP, 0.55f, 0.30f, 0.24f, 0.12f);
  // The frame's colour tints the background and colours the text.
  tooltip.color = 0xffe8f4ffu;
  ui_nametag_payload_t tooltip_art{};
  tooltip_art.backdrop = G_UiBackdrop(media.edge, media.tooltip, 0.005f);
  tooltip_art.font = G_UiFontSpec(UI_FontAlign(UI_ALIGN_START, UI_ALIGN_START), media.font, 0.012f);
  payload_t tooltip_payload(tooltip_art);
  send(tooltip, &tooltip_payload);

  // Food: the units against the cap, from the player's stats; the label
  // ends a little before the value begins.
  text(HUD_FOOD_LABEL, 0.62f, 0.008f, 0.07f, 0.02f, "Food", 0xff40d0ffu, G_ALIGN_RIGHT, 0.013f);
  text(HUD_FOOD, 0.70f, 0.008f, 0.09f, 0.02f, "", 0xffffffffu, G_ALIGN_LEFT, 0.013f, STAT_FOOD, "Units / food cap");

  end_layout();
  game.gi.Unicast(&game.edicts[slot + 1].e);
}

uint32_t own_units(int32_t slot) {
  uint32_t count = 0;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++)
    if (game.edicts[i].kind == G_UNIT && game.edicts[i].e.s.player == slot) count++;
  return count;
}

// A message stays this long: a script's own time when it gives one (held
// to a few seconds either way), else the usual time.
uint32_t message_ms(float seconds) {
  if (!(seconds >= 0.0f)) return G_MESSAGE_MS;
  float ms = seconds * 1000.0f;
  return ms < G_MESSAGE_MIN_MS ? G_MESSAGE_MIN_MS : ms > G_MESSAGE_MAX_MS ? G_MESSAGE_MAX_MS : static_cast<uint32_t>(ms);
}

// Drops the messages on a subject (none for G_SUBJECT_NONE); true when any
// went.
bool drop_subject(g_client_t &client, uint32_t subject) {
  if (subject == G_SUBJECT_NONE) return false;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < client.message_count; i++)
    if (client.messages[i].subject != subject) client.messages[kept++] = client.messages[i];
  bool dropped = kept != client.message_count;
  client.message_count = kept;
  return dropped;
}

// A text for the box, on a subject (the one before it on that subject goes).
void add_message(int32_t slot, const char *text, uint32_t ms, uint32_t subject) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || !text || !*text) return;
  g_client_t &client = game.clients[slot];
  if (!client.begun) return;
  drop_subject(client, subject);
  // The oldest gives way when the box is full.
  if (client.message_count == G_MESSAGES) {
    memmove(client.messages, client.messages + 1, sizeof(client.messages[0]) * (G_MESSAGES - 1));
    client.message_count--;
  }
  g_message_t &message = client.messages[client.message_count++];
  snprintf(message.text, sizeof(message.text), "%s", text);
  message.until = G_Now() + ms;
  message.subject = subject;
  G_HudShow(slot);
}

}  // namespace

int G_UiImage(const char *name) { return image(name); }

int G_UiFont() {
  register_hud_media();
  return media.font;
}

uint32_t G_SelectedUnits(int32_t slot, g_edict_t **out, uint32_t max) {
  const g_client_t &client = game.clients[slot];
  uint32_t count = 0;
  for (uint32_t k = 0; k < client.selected && count < max; k++) {
    g_edict_t *unit = G_EdictNum(static_cast<int32_t>(client.selection[k]));
    if (unit && unit->kind == G_UNIT && unit->e.s.player == slot) out[count++] = unit;
  }
  return count;
}

void G_HudShow(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || !game.clients[slot].begun || !game.gi.Write || !game.gi.Unicast) return;
  register_hud_media();
  player_state_t &ps = game.clients[slot].base.ps;
  ps.stats[4] = 24;
  ps.stats[5] = static_cast<int32_t>(own_units(slot));
  write_hud(slot);
}

void G_HudMessage(int32_t slot, const char *text, float seconds) {
  add_message(slot, text, message_ms(seconds), G_SUBJECT_NONE);
}

void G_HudNote(int32_t slot, const char *text, uint32_t subject) { add_message(slot, text, G_NOTE_MS, subject); }

void G_HudForget(int32_t slot, uint32_t subject) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || subject == G_SUBJECT_NONE) return;
  if (drop_subject(game.clients[slot], subject)) G_HudShow(slot);
}

void G_HudFrame() {
  uint32_t now = G_Now();
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) {
    g_client_t &client = game.clients[slot];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < client.message_count; i++)
      if (static_cast<int32_t>(client.messages[i].until - now) > 0) client.messages[kept++] = client.messages[i];
    if (kept == client.message_count) continue;
    client.message_count = kept;
    G_HudShow(slot);
  }
}

// The loading screen: a picture over the whole scene, a panel with the
// map's name (or, once loaded and waiting, the prompt to go on) and the
// loading bar.
bool G_LoadingPresentation(const char *map) {
  if (!game.gi.Write) return false;
  // Every map starts with empty media pools: register again.
  media.map[0] = 0;
  snprintf(game.map, sizeof(game.map), "%s", map);
  register_hud_media();
  begin_layout(LAYOUT_LAYER_LOADING);
  ui_frame_t background = place(LOADING_PICTURE, FT_TEXTURE, 0.0f, 0.0f, 0.8f, 0.6f);
  background.tex.index[0] = static_cast<uint16_t>(image("LoadingBackground"));
  send(background);
  ui_frame_t panel = place(LOADING_PANEL, FT_BACKDROP, 0.15f, 0.4f, 0.5f, 0.12f);
  panel.color = 0xffc0c0c0u;
  payload_t panel_art(G_UiBackdrop(media.edge, media.panel, 0.01f));
  send(panel, &panel_art);
  const char *base = map;
  for (const char *p = map; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  char title[300];
  snprintf(title, sizeof(title), "Loading %s", base);
  text(LOADING_TITLE, 0.15f, 0.415f, 0.5f, 0.03f, title, 0xff40d0ffu, G_ALIGN_CENTER, 0.02f, STAT_LOADING_PROMPT,
       "Press any key to continue");
  ui_frame_t bar = place(LOADING_BAR, FT_LOADINGBAR, 0.18f, 0.47f, 0.44f, 0.018f);
  bar.tex.index[0] = static_cast<uint16_t>(media.bar);
  bar.color = 0xff14a0f5u;
  send(bar);
  end_layout();
  return true;
}
