// The demo's layouts: the loading screen (layer 12) and the heads-up
// display, authored for each player as layer 5: a panel with the minimap,
// a portrait of the first unit the orders go to, the selection grid with
// health bars, a health bar, the command card, a message box with the last
// order's outcome, a tooltip and the food count. The HUD is sent again
// whenever what it shows changes.
#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"
#include "modules/game/g_ui.h"

namespace {

constexpr int FT_BACKDROP = 1, FT_LOADINGBAR = 44, FT_SIMPLESTATUSBAR = 23, FT_TEXT = 27, FT_COMMANDBUTTON = 35,
              FT_PORTRAIT = 36, FT_MESSAGEQUEUE = 39, FT_MULTISELECT = 40, FT_TOOLTIP = 41, FT_MINIMAP = 42,
              FT_TEXTURE = 31;
constexpr uint32_t FF_COOLDOWN = 0x200, FF_ACTIVE = 0x800, FF_BLINK = 0x4000, FF_QUEUEABLE = 0x40000,
                   FF_HEALTH_COLOR = 0x2000000;
constexpr int HUD_LAYER = 5;
constexpr int GRID_CELLS = 12;

// Media of the HUD, registered once a map.
struct hud_media_t {
  char map[256];
  int panel, edge, bar, highlight, tooltip, font;
  int buttons[5];  // move, stop, scatter, halt, cancel
};
hud_media_t media;

struct icon_row_t {
  const char type[5];
  const char *name;
  const char *icon;
};
const icon_row_t icons[] = {
    {"hpea", "Peasant", "BTNPeasant"},     {"hfoo", "Footman", "BTNFootman"},
    {"Hpal", "Paladin", "BTNHeroPaladin"}, {"htow", "Town Hall", "BTNTownHall"},
    {"hhou", "Farm", "BTNFarm"},           {"opeo", "Peon", "BTNPeon"},
    {"ogru", "Grunt", "BTNGrunt"},         {"ogre", "Great Hall", "BTNGreatHall"},
    {"ngol", "Gold Mine", "BTNGoldMine"},
};

int32_t code(const char (&text)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
                              static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]));
}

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
  const char *names[5] = {"BTNMove", "BTNStop", "BTNScatter", "BTNHoldPosition", "BTNCancel"};
  for (int i = 0; i < 5; i++) media.buttons[i] = image(names[i]);
}

const icon_row_t *icon_for(int32_t type_id) {
  for (const icon_row_t &row : icons)
    if (code(row.type) == type_id) return &row;
  return nullptr;
}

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
          float height, uint8_t stat = 0, const char *tooltip = nullptr) {
  ui_frame_t frame = place(number, FT_TEXT, x, y, w, h);
  frame.color = color;
  frame.text = value;
  frame.stat = stat;
  frame.tooltip = tooltip;
  payload_t font;
  font.font(0, align, media.font, height);
  send(frame, &font);
}

// The units the orders of a player go to: the chosen ones, else all of
// the player's.
uint32_t order_targets(int32_t slot, g_edict_t **out, uint32_t max) {
  const g_client_t &client = game.clients[slot];
  uint32_t count = 0;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts && count < max; i++) {
    g_edict_t *unit = &game.edicts[i];
    if (unit->kind != G_UNIT || unit->e.s.player != slot) continue;
    bool chosen = client.selected == 0;
    for (uint32_t k = 0; k < client.selected && !chosen; k++) chosen = client.selection[k] == static_cast<uint32_t>(i);
    if (chosen) out[count++] = unit;
  }
  return count;
}

uint32_t health_of(const g_edict_t *unit) { return (static_cast<uint32_t>(unit->e.s.stats) >> 8) & 0xff; }

// A button of the 4 x 3 command card. Its text is what a right click sends.
void command_button(uint32_t number, int column, int row, int icon, const char *onclick, char hotkey,
                    const char *tooltip, uint32_t flags, float value = 0.0f, const payload_t *payload = nullptr) {
  ui_frame_t frame =
      place(number, FT_COMMANDBUTTON | flags, 0.6175f + 0.0434f * column, 0.466f + 0.044f * row, 0.04f, 0.04f);
  char explain[64];
  snprintf(explain, sizeof(explain), "explain %s", onclick[0] == '+' ? onclick + 1 : onclick);
  frame.text = explain;
  frame.value = value;
  frame.tex.index[0] = static_cast<uint16_t>(icon);
  frame.onclick = onclick;
  frame.hotkey = static_cast<uint8_t>(hotkey);
  frame.tooltip = tooltip;
  frame.stat = 255;
  send(frame, payload);
}

void end_layout() {
  int32_t end = 0;
  game.gi.Write(WRITE_LONG, &end);
  int zero = 0;
  game.gi.Write(WRITE_SHORT, &zero);
}

void write_hud(int32_t slot) {
  g_client_t &client = game.clients[slot];
  g_edict_t *targets[GRID_CELLS];
  static g_edict_t *everyone[G_DEFAULT_EDICTS];
  uint32_t count = order_targets(slot, targets, GRID_CELLS);
  uint32_t total = order_targets(slot, everyone, G_DEFAULT_EDICTS);
  int byte = svc_layout;
  game.gi.Write(WRITE_BYTE, &byte);
  byte = HUD_LAYER;
  game.gi.Write(WRITE_BYTE, &byte);

  // The panel and the minimap.
  // A texture, drawn before the bars and the other frames.
  ui_frame_t panel = place(1, FT_TEXTURE, 0.0f, 0.43f, 0.8f, 0.17f);
  panel.tex.index[0] = static_cast<uint16_t>(media.panel);
  send(panel);
  send(place(2, FT_MINIMAP, 0.01f, 0.44f, 0.15f, 0.15f));

  // The first unit: portrait, name and health.
  if (count) {
    const g_edict_t *first = targets[0];
    ui_frame_t portrait = place(3, FT_PORTRAIT, 0.17f, 0.445f, 0.09f, 0.1f);
    portrait.tex.index[0] = first->e.s.model;
    send(portrait);
    const icon_row_t *row = icon_for(first->type_id);
    text(4, 0.17f, 0.55f, 0.09f, 0.018f, row ? row->name : "Unit", 0xff40d0ffu, 0x11, 0.013f);
    ui_frame_t health = place(5, FT_SIMPLESTATUSBAR | FF_HEALTH_COLOR, 0.17f, 0.572f, 0.09f, 0.012f);
    health.tex.index[0] = static_cast<uint16_t>(media.bar);
    health.value = static_cast<float>(health_of(first)) / 255.0f;
    health.tooltip = "Health of the first unit";
    send(health);
  }

  // The selection grid: 6 columns of portrait cells with health bars.
  payload_t grid;
  grid.u16(0, static_cast<uint16_t>(media.bar));
  grid.u16(2, 0);
  grid.u16(4, static_cast<uint16_t>(media.highlight));
  grid.f32(8, 0.04f);
  grid.f32(12, 0.062f);
  grid.u16(16, 6);
  grid.u16(18, static_cast<uint16_t>(count));
  for (uint32_t i = 0; i < count; i++) {
    const icon_row_t *row = icon_for(targets[i]->type_id);
    grid.u16(20 + 6 * i, static_cast<uint16_t>(image(row ? row->icon : "BTNSelectUnit")));
    grid.u16(22 + 6 * i, static_cast<uint16_t>(G_EdictIndex(targets[i])));
    grid.u8(24 + 6 * i, i == 0 ? 1 : 0);
    grid.u8(25 + 6 * i, 0);
  }
  if (count) send(place(6, FT_MULTISELECT, 0.28f, 0.448f, 0.032f, 0.032f), &grid);
  char label[96];
  if (client.selected)
    snprintf(label, sizeof(label), "%u selected", total);
  else
    snprintf(label, sizeof(label), "All %u units (none selected)", total);
  text(7, 0.275f, 0.576f, 0.25f, 0.018f, label, 0xffd0d0d0u, 0x10, 0.011f);

  // The command card.
  uint32_t now = G_Now();
  command_button(10, 0, 0, media.buttons[0], "move 0 0", 'M', "Move to the centre of the map [M]", FF_QUEUEABLE);
  // Stop pulses for two seconds after it was given; scatter cools down
  // for five.
  bool stopped_lately = client.stop_time && now - client.stop_time < 2000;
  command_button(11, 1, 0, media.buttons[1], "stop", 'S', "Stop: the units stand where they are [S]",
                 stopped_lately ? FF_BLINK : 0, static_cast<float>(client.stop_time + 2000));
  payload_t cooldown;
  cooldown.u32(0, client.scatter_time);
  cooldown.u32(4, client.scatter_time + G_SCATTER_COOLDOWN_MS);
  command_button(12, 2, 0, media.buttons[2], "scatter", 'C', "Scatter: each unit walks somewhere near [C]",
                 client.scatter_time ? FF_COOLDOWN : 0, 0.0f, client.scatter_time ? &cooldown : nullptr);
  command_button(13, 3, 0, media.buttons[3], "+halt", 'H', "Halt: no unit moves while this is held [H]",
                 client.halted ? FF_ACTIVE : 0);
  command_button(14, 3, 2, media.buttons[4], "button CmdCancel", 0, "Cancel: clear the selection [Esc]", 0);

  // The message box and the tooltip above the command card.
  ui_frame_t box = place(20, FT_MESSAGEQUEUE, 0.01f, 0.01f, 0.34f, 0.11f);
  box.text = "Orders";
  box.tooltip = client.note[0] ? client.note : "Click a command or press its key.";
  payload_t box_art;
  box_art.u16(6, static_cast<uint16_t>(media.font));
  box_art.u16(8, static_cast<uint16_t>(media.font));
  box_art.u8(10, 2);
  box_art.u8(11, 0);
  send(box, &box_art);
  ui_frame_t tooltip = place(21, FT_TOOLTIP, 0.55f, 0.30f, 0.24f, 0.12f);
  // The frame's colour tints the background and colours the text.
  tooltip.color = 0xffe8f4ffu;
  payload_t tooltip_art;
  tooltip_art.backdrop(0, media.edge, media.tooltip, 0.005f);
  tooltip_art.font(36, 0x00, media.font, 0.012f);
  send(tooltip, &tooltip_art);

  // Food: the units against the cap, from the player's stats.
  text(22, 0.64f, 0.008f, 0.06f, 0.02f, "Food", 0xff40d0ffu, 0x12, 0.013f);
  text(23, 0.70f, 0.008f, 0.09f, 0.02f, "", 0xffffffffu, 0x10, 0.013f, 5, "Units / food cap");

  end_layout();
  game.gi.Unicast(&game.edicts[slot + 1].e);
}

uint32_t own_units(int32_t slot) {
  uint32_t count = 0;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++)
    if (game.edicts[i].kind == G_UNIT && game.edicts[i].e.s.player == slot) count++;
  return count;
}

}  // namespace

int G_UiImage(const char *name) { return image(name); }

int G_UiFont() {
  register_hud_media();
  return media.font;
}

void G_HudShow(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || !game.clients[slot].begun || !game.gi.Write || !game.gi.Unicast) return;
  register_hud_media();
  player_state_t &ps = game.clients[slot].base.ps;
  ps.stats[4] = 24;
  ps.stats[5] = static_cast<int32_t>(own_units(slot));
  write_hud(slot);
}

void G_HudNote(int32_t slot, const char *text) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return;
  snprintf(game.clients[slot].note, sizeof(game.clients[slot].note), "%s", text);
  G_HudShow(slot);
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
  int byte = svc_layout;
  game.gi.Write(WRITE_BYTE, &byte);
  byte = LAYER_LOADING;
  game.gi.Write(WRITE_BYTE, &byte);
  ui_frame_t background = place(1, FT_TEXTURE, 0.0f, 0.0f, 0.8f, 0.6f);
  background.tex.index[0] = static_cast<uint16_t>(image("LoadingBackground"));
  send(background);
  ui_frame_t panel = place(2, FT_BACKDROP, 0.15f, 0.4f, 0.5f, 0.12f);
  panel.color = 0xffc0c0c0u;
  payload_t panel_art;
  panel_art.backdrop(0, media.edge, media.panel, 0.01f);
  send(panel, &panel_art);
  const char *base = map;
  for (const char *p = map; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  char title[300];
  snprintf(title, sizeof(title), "Loading %s", base);
  text(3, 0.15f, 0.415f, 0.5f, 0.03f, title, 0xff40d0ffu, 0x11, 0.02f, 248, "Press any key to continue");
  ui_frame_t bar = place(4, FT_LOADINGBAR, 0.18f, 0.47f, 0.44f, 0.018f);
  bar.tex.index[0] = static_cast<uint16_t>(media.bar);
  bar.color = 0xff14a0f5u;
  send(bar);
  end_layout();
  return true;
}
