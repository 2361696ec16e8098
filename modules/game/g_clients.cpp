// Players: their edicts and views, what they type or click ("say",
// "select", "selectrect", "move", "units", "ping", the click orders
// "smart", "smartpoint" and "point", and the HUD's orders
// "stop", "scatter", "+halt"/"-halt", "focus", "explain" and the command
// card's "button CmdMove", "CmdStop", "CmdScatter", "CmdCancel"), what their client reports, and the console text the script
// shows them.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/game/g_local.h"

namespace {
// The player an edict of the engine's stands for, or -1.
int32_t player_of(const edict_t *edict) {
  if (!edict || !game.edicts) return -1;
  auto *g = reinterpret_cast<const g_edict_t *>(edict);
  int32_t number = G_EdictIndex(g);
  if (number < 1 || number > G_MAX_CLIENTS || g != &game.edicts[number]) return -1;
  return number - 1;
}

void print_to(int32_t slot, const char *text) {
  g_client_t &client = game.clients[slot];
  if (!client.begun) return;
  G_WriteByte(svc_console_print);
  char line[1024];
  snprintf(line, sizeof(line), "%s", text);
  game.gi.Write(WRITE_STRING, line);
  game.gi.Unicast(&game.edicts[slot + 1].e);
}

bool parse_float(const char *text, float *out) {
  char *end = nullptr;
  float value = strtof(text, &end);
  if (!*text || *end || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

void command_say(int32_t slot, int argc, const char *const *argv) {
  char line[1024];
  const char *name = G_PlayerName(slot);
  int length = name ? snprintf(line, sizeof(line), "%s:", name) : snprintf(line, sizeof(line), "Player %d:", slot + 1);
  for (int i = 1; i < argc && length < static_cast<int>(sizeof(line)); i++)
    length += snprintf(line + length, sizeof(line) - static_cast<size_t>(length), " %s", argv[i]);
  G_PrintToAll(line);
}

// A unit of the game named by a command's number, or null.
g_edict_t *unit_named(const char *text) {
  char *end = nullptr;
  long number = strtol(text, &end, 10);
  if (end == text || *end || number <= G_MAX_CLIENTS || number >= game.api.num_edicts) return nullptr;
  g_edict_t *unit = G_EdictNum(static_cast<int32_t>(number));
  return unit && unit->kind == G_UNIT ? unit : nullptr;
}

bool selection_holds(const g_client_t &client, uint32_t number, uint32_t *at) {
  for (uint32_t k = 0; k < client.selected; k++)
    if (client.selection[k] == number) {
      if (at) *at = k;
      return true;
    }
  return false;
}

// "select <unit>... [queue]": the player's own units named become the
// selection; queued, each one named joins it, or leaves it when it is in
// it already. Another player's unit (or a neutral one) named alone is
// shown, not selected: nobody orders it. Other words ("sametype") and
// numbers that name no unit are passed over.
void command_select(int32_t slot, int argc, const char *const *argv) {
  g_client_t &client = game.clients[slot];
  bool queued = false;
  for (int i = 1; i < argc; i++) queued = queued || strcmp(argv[i], "queue") == 0;
  if (!queued) client.selected = 0;
  client.inspected = 0;
  g_edict_t *foreign = nullptr;
  int named = 0;
  for (int i = 1; i < argc; i++) {
    g_edict_t *unit = unit_named(argv[i]);
    if (!unit) continue;
    named++;
    uint32_t number = static_cast<uint32_t>(G_EdictIndex(unit)), at;
    if (unit->e.s.player != slot) {
      foreign = unit;
    } else if (queued && selection_holds(client, number, &at)) {
      memmove(client.selection + at, client.selection + at + 1, (client.selected - at - 1) * sizeof(uint32_t));
      client.selected--;
    } else if (!selection_holds(client, number, nullptr) && client.selected < G_SELECTION) {
      client.selection[client.selected++] = number;
    }
  }
  if (!queued && !client.selected && named == 1 && foreign)
    client.inspected = static_cast<uint32_t>(G_EdictIndex(foreign));
  G_SelectionChanged(slot);
}

bool is_unit(edict_t *edict) { return reinterpret_cast<g_edict_t *>(edict)->kind == G_UNIT; }

bool parse_rect(int argc, const char *const *argv, float *rect) {
  if (argc < 5) return false;
  for (int i = 0; i < 4; i++)
    if (!parse_float(argv[i + 1], &rect[i])) return false;
  return true;
}

// The units whose bounds touch a rectangle, as the server's area grid finds
// them.
int units_in(const float *rect, edict_t **list, int max) {
  return game.gi.AreaEdicts ? game.gi.AreaEdicts(rect, list, max, is_unit) : 0;
}

// Chooses the player's own units in a rectangle.
void command_select_rect(int32_t slot, int argc, const char *const *argv) {
  float rect[4];
  if (!parse_rect(argc, argv, rect)) {
    print_to(slot, "usage: selectrect <x0> <y0> <x1> <y1>");
    return;
  }
  edict_t *found[256];
  int count = units_in(rect, found, 256);
  g_client_t &client = game.clients[slot];
  client.selected = 0;
  client.inspected = 0;
  for (int i = 0; i < count && client.selected < G_SELECTION; i++)
    if (found[i]->s.player == slot) client.selection[client.selected++] = static_cast<uint32_t>(found[i]->s.number);
  G_SelectionChanged(slot);
  char line[64];
  snprintf(line, sizeof(line), "%u units selected", client.selected);
  print_to(slot, line);
}

// Tells the player every unit in a rectangle as the game holds it now: a
// head line with the game time and the count, then lines of
// "number x y model owner" records separated by ';'.
void command_units(int32_t slot, int argc, const char *const *argv) {
  float rect[4];
  if (!parse_rect(argc, argv, rect)) {
    print_to(slot, "usage: units <x0> <y0> <x1> <y1>");
    return;
  }
  static edict_t *found[G_DEFAULT_EDICTS];
  int count = units_in(rect, found, G_DEFAULT_EDICTS);
  char line[1024];
  snprintf(line, sizeof(line), "units t=%u n=%d", G_Now(), count);
  print_to(slot, line);
  size_t length = 0;
  line[0] = 0;
  for (int i = 0; i < count; i++) {
    const entity_state_t &s = found[i]->s;
    char entry[96];
    int n = snprintf(entry, sizeof(entry), "%d %.9g %.9g %u %u;", s.number, static_cast<double>(s.origin[0]),
                     static_cast<double>(s.origin[1]), s.model, s.player);
    if (length + static_cast<size_t>(n) >= sizeof(line)) {
      print_to(slot, line);
      length = 0;
    }
    memcpy(line + length, entry, static_cast<size_t>(n) + 1);
    length += static_cast<size_t>(n);
  }
  if (length) print_to(slot, line);
}

// The units an order of the player goes to: the selected ones; with none
// selected an order moves nothing.
template <typename Order>
int for_each_target(int32_t slot, Order order) {
  static g_edict_t *units[G_SELECTION];
  uint32_t count = G_SelectedUnits(slot, units, G_SELECTION);
  for (uint32_t i = 0; i < count; i++) order(units[i]);
  return static_cast<int>(count);
}

// The outcome of an order: in the console and in the HUD's message box.
void report(int32_t slot, const char *line, uint32_t subject = G_SUBJECT_NONE) {
  print_to(slot, line);
  G_HudNote(slot, line, subject);
}

// The selected units walk to a point, each to a place of its own there;
// false (and a word to the player) when none is selected, or only
// buildings are.
bool move_selection(int32_t slot, float x, float y, int *moved) {
  static g_edict_t *units[G_SELECTION];
  uint32_t count = G_SelectedUnits(slot, units, G_SELECTION);
  if (!count) {
    report(slot, "No units selected", G_SUBJECT_SELECTION);
    return false;
  }
  *moved = static_cast<int>(G_OrderGroupMove(units, count, x, y));
  if (!*moved) {
    report(slot, "Buildings stay where they stand");
    return false;
  }
  return true;
}

// "move <x> <y> [queue]": a queued move is taken as a plain one.
void command_move(int32_t slot, int argc, const char *const *argv) {
  float x, y;
  if (argc < 3 || !parse_float(argv[1], &x) || !parse_float(argv[2], &y)) {
    print_to(slot, "usage: move <x> <y>");
    return;
  }
  int moved;
  if (!move_selection(slot, x, y, &moved)) return;
  bool queued = argc > 3 && strcmp(argv[3], "queue") == 0;
  char line[96];
  snprintf(line, sizeof(line), "%d units move to (%.0f, %.0f)%s", moved, x, y, queued ? " (queued)" : "");
  report(slot, line);
  if (game.gi.MinimapPing) {
    float at[2] = {x, y};
    game.gi.MinimapPing(&game.edicts[slot + 1].e, at, 0xff40ff40u, 0, 3.0f);
  }
}

// The orders of a right click ("smartpoint x y", "smart <unit> [x y]"):
// the selected units walk to the point, or to the unit; with nothing
// selected nothing moves.
void command_point_order(int32_t slot, int argc, const char *const *argv) {
  if (!game.clients[slot].selected) return;
  bool on_unit = strcmp(argv[0], "smart") == 0;
  int at = on_unit ? 2 : 1;
  float x, y;
  if (argc <= at + 1 || !parse_float(argv[at], &x) || !parse_float(argv[at + 1], &y)) {
    g_edict_t *target = on_unit && argc > 1 ? G_EdictNum(static_cast<int32_t>(strtol(argv[1], nullptr, 10))) : nullptr;
    if (!target || target->kind != G_UNIT) return;
    x = target->e.s.origin[0];
    y = target->e.s.origin[1];
  }
  int moved;
  if (!move_selection(slot, x, y, &moved)) return;
  char line[96];
  snprintf(line, sizeof(line), "%d units move to (%.0f, %.0f)", moved, x, y);
  report(slot, line);
}

void command_stop(int32_t slot) {
  int stopped = for_each_target(slot, [](g_edict_t *unit) {
    unit->moving = false;
    unit->wander = false;
  });
  game.clients[slot].stop_time = G_Now();
  char line[64];
  snprintf(line, sizeof(line), "%d units stop", stopped);
  report(slot, line);
}

void command_scatter(int32_t slot) {
  g_client_t &client = game.clients[slot];
  uint32_t now = G_Now();
  if (client.scatter_time && now - client.scatter_time < G_SCATTER_COOLDOWN_MS) {
    report(slot, "Scatter is not ready yet");
    return;
  }
  client.scatter_time = now;
  int moved = 0;
  for_each_target(slot, [&moved](g_edict_t *unit) {
    if (!G_UnitMoves(unit)) return;
    const float *at = unit->e.s.origin;
    G_OrderMove(unit, at[0] + (G_RandomUnit() - 0.5f) * 1024.0f, at[1] + (G_RandomUnit() - 0.5f) * 1024.0f);
    moved++;
  });
  char line[64];
  snprintf(line, sizeof(line), "%d units scatter", moved);
  report(slot, line);
}

void command_halt(int32_t slot, bool on) {
  if (game.clients[slot].halted == on) return;
  game.clients[slot].halted = on;
  report(slot, on ? "Halt: the units hold still" : "Halt released");
}

// "focus <unit>": the selection grid's click chooses that unit alone.
void command_focus(int32_t slot, int argc, const char *const *argv) {
  g_client_t &client = game.clients[slot];
  long number = argc > 1 ? strtol(argv[1], nullptr, 10) : 0;
  g_edict_t *unit = G_EdictNum(static_cast<int32_t>(number));
  if (!unit || unit->kind != G_UNIT || unit->e.s.player != slot) return;
  client.selection[0] = static_cast<uint32_t>(number);
  client.selected = 1;
  client.inspected = 0;
  G_SelectionChanged(slot);
  report(slot, "One unit selected", G_SUBJECT_SELECTION);
}

// "button <name> [queue]": the command card's buttons by name.
void command_card_button(int32_t slot, int argc, const char *const *argv) {
  const char *name = argv[1];
  if (strcmp(name, "CmdCancel") == 0) {
    game.clients[slot].selected = 0;
    game.clients[slot].inspected = 0;
    G_SelectionChanged(slot);
    report(slot, "Selection cleared", G_SUBJECT_SELECTION);
  } else if (strcmp(name, "CmdMove") == 0) {
    const char *move[4] = {"move", "0", "0", argc > 2 ? argv[2] : ""};
    command_move(slot, argc > 2 ? 4 : 3, move);
  } else if (strcmp(name, "CmdStop") == 0) {
    command_stop(slot);
  } else if (strcmp(name, "CmdScatter") == 0) {
    command_scatter(slot);
  }
}

void command_explain(int32_t slot, int argc, const char *const *argv) {
  static const char *const texts[][2] = {
      {"move", "Move sends the units to the centre of the map."},
      {"stop", "Stop makes the units stand where they are."},
      {"scatter", "Scatter sends each unit somewhere near; then it cools down."},
      {"halt", "Halt keeps every unit still while its button is held."},
      {"cancel", "Cancel clears the selection."},
  };
  const char *name = argc > 1 ? argv[1] : "";
  for (const auto &row : texts)
    if (strcmp(name, row[0]) == 0) report(slot, row[1]);
}
}  // namespace

g_player_t *G_PlayerFromHandle(void *handle) {
  auto at = reinterpret_cast<uintptr_t>(handle), first = reinterpret_cast<uintptr_t>(game.players);
  if (at < first || at >= first + sizeof(game.players) || (at - first) % sizeof(g_player_t) != 0) return nullptr;
  return static_cast<g_player_t *>(handle);
}

// Texts for players also go to a dedicated server's log, once per text and
// frame, so it shows what its script says. A listen server's own client
// already writes them to the same terminal, so it logs nothing twice.
void G_PrintToPlayer(int32_t slot, const char *text, float seconds) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || !text) return;
  static char last[256];
  static uint32_t last_time = UINT32_MAX;
  if (G_CvarInt("dedicated", 0, INT_MIN, INT_MAX) != 0 &&
      (last_time != G_Now() || strncmp(last, text, sizeof(last) - 1) != 0)) {
    printf("%s\n", text);
    fflush(stdout);
    snprintf(last, sizeof(last), "%s", text);
    last_time = G_Now();
  }
  print_to(slot, text);
  G_HudMessage(slot, text, seconds);
}

void G_PrintToAll(const char *text) {
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) G_PrintToPlayer(slot, text);
}

void G_TellPlayer(int32_t slot, const char *text) {
  if (slot >= 0 && slot < G_MAX_CLIENTS && text) print_to(slot, text);
}

void G_PrintAboutPlayer(int32_t slot, const char *what) {
  char line[160];
  const char *name = G_PlayerName(slot);
  if (name)
    snprintf(line, sizeof(line), "%s %s", name, what);
  else
    snprintf(line, sizeof(line), "Player %d %s", slot + 1, what);
  G_PrintToAll(line);
}

// A person may play any player but the map's neutral ones, unless the
// lobby made one of those a human player.
edict_t *G_EdictForPlayer(uint32_t player) {
  if (!game.edicts || player >= G_MAX_CLIENTS) return nullptr;
  const map_player_t &info = game.info.players[player];
  bool lobby_human = info.lobby_applied && info.type == 1;
  if (static_cast<int32_t>(player) >= game.first_neutral && !lobby_human) return nullptr;
  return &game.edicts[player + 1].e;
}

void G_ClientBegin(edict_t *edict) {
  int32_t slot = player_of(edict);
  if (slot < 0) return;
  g_client_t &client = game.clients[slot];
  client.begun = true;
  client.selected = client.inspected = 0;
  client.halted = false;
  client.stop_time = client.scatter_time = 0;
  client.message_count = 0;
  G_SelectionChanged(slot);
  G_PrintAboutPlayer(slot, "entered the game.");
  G_HudShow(slot);
  G_WindowsShow(slot);
}

void G_ClientDisconnect(edict_t *edict) {
  int32_t slot = player_of(edict);
  if (slot < 0) return;
  G_PauseLeave(slot);
  if (!game.clients[slot].begun) return;
  game.clients[slot].begun = false;
  game.clients[slot].halted = false;
  game.clients[slot].selected = game.clients[slot].inspected = 0;
  G_SelectionChanged(slot);
  G_PrintAboutPlayer(slot, "left the game.");
}

void G_ClientCommand(edict_t *edict, int argc, const char *const *argv) {
  int32_t slot = player_of(edict);
  if (slot < 0 || argc < 1 || !argv || !argv[0]) return;
  if (strcmp(argv[0], "say") == 0) {
    command_say(slot, argc, argv);
  } else if (strcmp(argv[0], "select") == 0) {
    command_select(slot, argc, argv);
    G_HudShow(slot);
  } else if (strcmp(argv[0], "move") == 0) {
    command_move(slot, argc, argv);
  } else if (strcmp(argv[0], "smartpoint") == 0 || strcmp(argv[0], "smart") == 0) {
    command_point_order(slot, argc, argv);
  } else if (strcmp(argv[0], "point") == 0) {
    // A left click on the ground: an order only while the player picks a
    // target, which this game never asks for (it sets no targeting byte),
    // so the selection stays and nothing moves.
  } else if (strcmp(argv[0], "orderqueuerelease") == 0 || strcmp(argv[0], "attack") == 0) {
    // No order queue and no combat in this stand-in: nothing to do.
  } else if (strcmp(argv[0], "stop") == 0) {
    command_stop(slot);
  } else if (strcmp(argv[0], "scatter") == 0) {
    command_scatter(slot);
  } else if (strcmp(argv[0], "+halt") == 0 || strcmp(argv[0], "-halt") == 0) {
    command_halt(slot, argv[0][0] == '+');
  } else if (strcmp(argv[0], "focus") == 0) {
    command_focus(slot, argc, argv);
  } else if (strcmp(argv[0], "explain") == 0) {
    command_explain(slot, argc, argv);
  } else if (strcmp(argv[0], "button") == 0 && argc > 1) {
    command_card_button(slot, argc, argv);
  } else if (strcmp(argv[0], "selectrect") == 0) {
    command_select_rect(slot, argc, argv);
    G_HudShow(slot);
  } else if (strcmp(argv[0], "units") == 0) {
    command_units(slot, argc, argv);
  } else if (G_WindowCommand(slot, argc, argv)) {
    // a command of the demo's windows
  } else if (G_SoundNotice(slot, argc, argv)) {
    // what the player's client heard of a sound or of the music
  } else if (strcmp(argv[0], "ping") == 0) {
    char line[64];
    snprintf(line, sizeof(line), "pong %u", G_Now());
    print_to(slot, line);
  } else {
    char line[128];
    snprintf(line, sizeof(line), "Unknown command \"%.64s\"", argv[0]);
    print_to(slot, line);
  }
}

// The player's camera is theirs to move and turn: the game takes the
// target and the view as asked (the server has checked both are finite).
void G_ClientInput(edict_t *edict, const input_event_t *input) {
  int32_t slot = player_of(edict);
  if (slot < 0 || !input) return;
  player_state_t &ps = game.clients[slot].base.ps;
  if (input->kind == INPUT_CAMERA_TARGET) {
    ps.vieworigin[0] = input->camera_target.x;
    ps.vieworigin[1] = input->camera_target.y;
  } else if (input->kind == INPUT_VIEW) {
    for (int i = 0; i < 3; i++) ps.viewangles[i] = input->view.values[i];
    ps.distance[0] = input->view.values[3];
  }
}

// The snapshot extras: a flags word with no weather, effects, tints or
// terrain mask.
uint32_t G_WriteClientDatagram(edict_t *, uint8_t *buffer, uint32_t size) {
  if (!buffer || size < 2) return 0;
  buffer[0] = 0;
  buffer[1] = 0;
  return 2;
}
