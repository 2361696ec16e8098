// Reading what the server sends: the svc_ messages of the sign-on, the
// snapshots and the game's console texts, and every other message of the
// table read past by its length. An unknown opcode stops the reading of
// that packet, as a real client's would.
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "tools/lanpeer/lanpeer.h"

namespace lanpeer {

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

namespace {
player_state_t player_state;  // the latest, strings owned

void parse_configstring(peer_t *peer, sizebuf_t *message) {
  int index = MSG_ReadShort(message);
  char text[CONFIGSTRING_SIZE] = "";
  if (index == CS_BINARY) {
    MSG_Read(message, text, CONFIGSTRING_SIZE);
    peer->configstrings[CS_BINARY].assign(text, CONFIGSTRING_SIZE);
  } else {
    MSG_ReadString(message, text);
    if (index >= 0 && index < MAX_CONFIGSTRINGS) peer->configstrings[index] = text;
  }
  peer->configstring_count++;
}

void parse_baseline(peer_t *peer, sizebuf_t *message) {
  uint32_t mask;
  int number = MSG_ReadEntityBits(message, &mask);
  entity_state_t state{};
  MSG_ReadDeltaEntity(message, &state, number, mask);
  peer->baselines[number] = state;
  peer->baseline_count++;
}

void parse_mirror(peer_t *peer, sizebuf_t *message) {
  char text[CONFIGSTRING_SIZE];
  MSG_ReadString(message, text);
  peer->mirrors.push_back(text);
  if (strcmp(text, "precache") == 0) {
    peer->precache = true;
    return;
  }
  if (strcmp(text, "begin") == 0 || !peer->auto_mirror) return;
  SendText(peer, text);
}

std::string loading_block;  // chunks of the loading layout so far

// Chunks arrive in order; the whole block inflates to a layout of layer 12
// no larger than a client takes.
bool parse_loading_screen(peer_t *peer, sizebuf_t *message) {
  uint32_t total = static_cast<uint32_t>(MSG_ReadLong(message));
  uint32_t offset = static_cast<uint32_t>(MSG_ReadLong(message));
  uint32_t length = static_cast<uint32_t>(MSG_ReadLong(message));
  if (total < 1 || total > MAX_LOADING_SCREEN || offset >= total || length == 0 || length > total - offset ||
      length > MSG_Remaining(message))
    return false;
  if (offset == 0) loading_block.clear();
  if (loading_block.size() != offset) return false;
  loading_block.append(reinterpret_cast<const char *>(message->data + message->readcount), length);
  message->readcount += length;
  peer->loading_total = total;
  peer->loading_received += length;
  peer->loading_chunks.push_back(length);
  if (loading_block.size() < total) return true;
  std::string layout(MAX_LOADING_SCREEN, '\0');
  uLongf size = layout.size();
  int result = uncompress(reinterpret_cast<Bytef *>(layout.data()), &size,
                          reinterpret_cast<const Bytef *>(loading_block.data()), loading_block.size());
  layout.resize(result == Z_OK ? size : 0);
  peer->loading_ok = result == Z_OK && size > 6 && layout[0] == LAYER_LOADING;
  peer->loading_layout = std::move(layout);
  loading_block.clear();
  return true;
}

bool parse_frame(peer_t *peer, sizebuf_t *message) {
  int32_t number = MSG_ReadLong(message);
  int32_t time = MSG_ReadLong(message);
  int32_t delta = MSG_ReadLong(message);
  // The game's extras: a flags word, then the records it announces.
  int flags = MSG_ReadShort(message) & 0xffff;
  uint32_t weather = static_cast<uint32_t>(flags & 0x1fff);
  if (weather > 256 || MSG_Remaining(message) < weather * 28) return false;
  message->readcount += weather * 28;
  if (flags & 0x2000) {
    uint32_t n = static_cast<uint32_t>(MSG_ReadShort(message)) & 0xffff;
    if (n > 128 || MSG_Remaining(message) < n * 44) return false;
    message->readcount += n * 44;
  }
  if (flags & 0x8000) {
    uint32_t n = static_cast<uint32_t>(MSG_ReadShort(message)) & 0xffff;
    if (MSG_Remaining(message) < n * 6) return false;
    message->readcount += n * 6;
  }
  if (flags & 0x4000) {
    if (MSG_Remaining(message) < 24) return false;
    uint32_t payload = message->data[message->readcount + 8] | message->data[message->readcount + 9] << 8;
    if (MSG_Remaining(message) < 24 + payload) return false;
    message->readcount += 24 + payload;
  }
  peer->frames++;
  peer->last_frame = number;
  peer->last_time = time;
  peer->last_delta = delta;
  peer->deltas.push_back(delta);
  peer->frame_times.push_back(NowMs());
  return true;
}

void parse_playerinfo(peer_t *peer, sizebuf_t *message) {
  uint32_t mask;
  int number = MSG_ReadPlayerBits(message, &mask);
  MSG_ReadDeltaPlayerState(message, &player_state, number, mask);
  peer->view[0] = player_state.vieworigin[0];
  peer->view[1] = player_state.vieworigin[1];
}

void parse_packet_entities(peer_t *peer, sizebuf_t *message) {
  frame_t *base = nullptr;
  if (peer->last_delta >= 0) {
    frame_t &candidate = peer->history[peer->last_delta & UPDATE_MASK];
    if (candidate.valid && candidate.number == peer->last_delta)
      base = &candidate;
    else
      peer->bad_deltas++;
  }
  std::map<int32_t, entity_state_t> entities;
  if (base) entities = base->entities;
  for (;;) {
    uint32_t mask;
    int number = MSG_ReadEntityBits(message, &mask);
    if (!mask && !number) break;
    if (mask & 0x80000000u) {
      entities.erase(number);
      continue;
    }
    entity_state_t state{};
    auto known = entities.find(number);
    if (known != entities.end())
      state = known->second;
    else if (peer->baselines.count(number))
      state = peer->baselines[number];
    MSG_ReadDeltaEntity(message, &state, number, mask);
    entities[number] = state;
  }
  frame_t &frame = peer->history[peer->last_frame & UPDATE_MASK];
  frame.valid = true;
  frame.number = peer->last_frame;
  frame.time = peer->last_time;
  frame.entities = entities;
  peer->entities = std::move(entities);
}

bool parse_layout(sizebuf_t *message) {
  MSG_ReadByte(message);
  for (;;) {
    if (MSG_Remaining(message) < 6) return false;
    uint32_t mask;
    int number = MSG_ReadEntityBits(message, &mask);
    if (!mask && !number) return true;
    ui_frame_t frame{};
    if (!MSG_ReadDeltaUIFrame(message, &frame, number, mask) || MSG_Remaining(message) < 1) return false;
    uint32_t length = static_cast<uint32_t>(MSG_ReadByte(message));
    if (MSG_Remaining(message) < length) return false;
    message->readcount += length;
  }
}

// A window the game opens or closes: read past, as the client would check
// it.
bool parse_window(sizebuf_t *message) {
  if (MSG_Remaining(message) < 5) return false;
  int operation = MSG_ReadByte(message);
  MSG_ReadLong(message);
  if (operation == 1) return true;
  if (operation != 0 || MSG_Remaining(message) < 8) return false;
  message->readcount += 8;
  for (;;) {
    if (MSG_Remaining(message) < 6) return false;
    uint32_t mask;
    int number = MSG_ReadEntityBits(message, &mask);
    if (!mask && !number) break;
    ui_frame_t frame{};
    if (!MSG_ReadDeltaUIWindowFrame(message, &frame, number, mask) || MSG_Remaining(message) < 1) return false;
    uint32_t length = static_cast<uint32_t>(MSG_ReadByte(message));
    if (MSG_Remaining(message) < length) return false;
    message->readcount += length;
  }
  if (MSG_Remaining(message) < 4) return false;
  uint32_t table = static_cast<uint32_t>(MSG_ReadLong(message));
  if (MSG_Remaining(message) < table) return false;
  message->readcount += table;
  return true;
}

void parse_sound(sizebuf_t *message) {
  int flags = MSG_ReadByte(message);
  MSG_ReadShort(message);
  if (flags & SND_VOLUME) MSG_ReadByte(message);
  if (flags & SND_ATTENUATION) MSG_ReadByte(message);
  if (flags & SND_OFFSET) MSG_ReadByte(message);
  if (flags & SND_EXTRA) MSG_ReadShort(message);
  if (flags & SND_POLICY) message->readcount += 20;
  if (flags & SND_ENTITY) message->readcount += 3;
  if (flags & SND_POSITION) message->readcount += 6;
  if (message->readcount > message->cursize) message->readcount = message->cursize;
}

// What the game sends that this player only reads past: each read to its
// end as a client would, so the messages after it are read too. False when
// the payload is cut short or makes no sense (the rest of the packet is
// then given up).
bool fits(const sizebuf_t *message) { return message->readcount <= message->cursize; }

bool skip(sizebuf_t *message, uint32_t bytes) {
  if (MSG_Remaining(message) < bytes) return false;
  message->readcount += bytes;
  return true;
}

void read_text_block(sizebuf_t *message) {
  MSG_ReadString2(message);
  skip(message, 4 + 2 + 4 + 4 + 8);  // colour, font, duration, fade-start, velocity
}

bool parse_temp_entity(sizebuf_t *message) {
  float position[3];
  switch (MSG_ReadByte(message)) {
    case 2:
    case 4:
      MSG_ReadPos(message, position);
      break;
    case 3:
      MSG_ReadPos(message, position);
      skip(message, 6);
      MSG_ReadAngle(message);
      break;
    case 5:
      MSG_ReadPos(message, position);
      read_text_block(message);
      break;
    case 6:
      skip(message, 8);
      break;
    case 7:
      skip(message, 4 + 1 + 32 + 12 + 1);
      break;
    case 8:
      skip(message, 8);
      break;
    case 9:
      break;
    case 10: {
      skip(message, 2 + 4);
      if (MSG_ReadByte(message) != 1) break;  // only a refill carries the rest
      skip(message, 4);
      MSG_ReadPos(message, position);
      skip(message, 4 + 4);
      read_text_block(message);
      skip(message, 1);
      break;
    }
    default:
      return false;
  }
  return fits(message);
}

bool parse_music(sizebuf_t *message) {
  switch (MSG_ReadByte(message)) {
    case MUSIC_PLAYLIST:
      skip(message, 1 + 4 + 4);
      MSG_ReadString2(message);
      break;
    case MUSIC_PLAY:
      skip(message, 1 + 5 * 4);
      MSG_ReadString2(message);
      break;
    case MUSIC_THEMATIC:
      skip(message, 3 * 4);
      MSG_ReadString2(message);
      break;
    case MUSIC_STOP:
      skip(message, 1);
      break;
    case MUSIC_VOLUME:
    case MUSIC_POSITION:
    case MUSIC_THEMATIC_VOLUME:
    case MUSIC_THEMATIC_POSITION:
      skip(message, 4);
      break;
    case MUSIC_CLEAR:
    case MUSIC_RESUME:
    case MUSIC_END_THEMATIC:
      break;
    default:
      return false;  // a client skips the rest of the message
  }
  return fits(message);
}

bool parse_fog(sizebuf_t *message) {
  if (!skip(message, 1 + 5 * 2)) return false;
  message->readcount -= 2;
  uint32_t length = static_cast<uint16_t>(MSG_ReadShort(message));
  return skip(message, length);
}

// The obsolete HUD packet, skipped record by record as a client does.
bool parse_unit_ui(sizebuf_t *message) {
  int count = MSG_ReadByte(message);
  for (int i = 0; i < count && MSG_Remaining(message) > 0; i++) {
    MSG_ReadShort(message);
    const int strings[] = {4, 3, 1};
    const int tails[] = {1, 1, 2};
    for (int group = 0; group < 3; group++) {
      int n = MSG_ReadByte(message);
      for (int k = 0; k < n; k++) {
        for (int j = 0; j < strings[group]; j++) MSG_ReadString2(message);
        skip(message, static_cast<uint32_t>(tails[group]));
      }
    }
  }
  return fits(message);
}

bool parse_counted(sizebuf_t *message, uint32_t header, uint32_t count_at, uint32_t each) {
  if (MSG_Remaining(message) < header) return false;
  uint32_t count = message->data[message->readcount + count_at];
  message->readcount += header;
  return skip(message, count * each);
}

void parse_lobby_setup(peer_t *peer, sizebuf_t *message) {
  lobby_view_t &lobby = peer->lobby;
  lobby.map = MSG_ReadString2(message);
  lobby.map_name = MSG_ReadString2(message);
  lobby.speed = static_cast<uint32_t>(MSG_ReadByte(message));
  lobby.slot_count = static_cast<uint32_t>(MSG_ReadByte(message));
  lobby.my_slot = static_cast<uint32_t>(MSG_ReadByte(message));
  lobby.revision = static_cast<uint32_t>(MSG_ReadLong(message));
  lobby.slots.assign(lobby.slot_count, lobby_row_t{});
  for (lobby_row_t &row : lobby.slots) {
    uint8_t *fields[] = {&row.visible, &row.occupied, &row.client, &row.map_player, &row.type,
                         &row.race,    &row.team,     &row.color,  &row.difficulty, &row.handicap};
    for (uint8_t *field : fields) *field = static_cast<uint8_t>(MSG_ReadByte(message));
    row.name = MSG_ReadString2(message);
  }
  lobby.setups++;
}
}  // namespace

void SendText(peer_t *peer, const char *text) {
  sizebuf_t *message = Netchan_Message(peer->channel);
  MSG_WriteByte(message, clc_user_command);
  MSG_WriteString(message, text);
}

void HandleOutOfBand(peer_t *peer, const sizebuf_t *message) {
  if (message->cursize >= 4 + MAPDATA_HEADER && memcmp(message->data + 4, "mapdata\n", 8) == 0) {
    peer->mapdata.emplace_back(reinterpret_cast<const char *>(message->data) + 4, message->cursize - 4);
    MapXferPacket(peer, message);
    return;
  }
  std::string text(reinterpret_cast<const char *>(message->data) + 4, message->cursize - 4);
  peer->out_of_band.push_back(text);
  int protocol = 0;
  unsigned attempt = 0;
  int fields = sscanf(text.c_str(), "client_connect %d %u", &protocol, &attempt);
  if (fields >= 1 && protocol == PROTOCOL_VERSION) {
    bool fresh = fields == 1 || (attempt == peer->attempt && !peer->connected);
    if (!fresh) return;
    if (fields == 1) peer->fresh_connects++;
    Netchan_Setup(peer->channel, peer->server);
    peer->connected = true;
    peer->precache = false;
  } else if (text.rfind("client_reject ", 0) == 0) {
    unsigned attempt_refused = 0;
    size_t newline = text.find('\n');
    if (sscanf(text.c_str(), "client_reject %d %u", &protocol, &attempt_refused) == 2 &&
        attempt_refused == peer->attempt && newline != std::string::npos)
      peer->rejected = text.substr(newline + 1);
  } else if (text.rfind("info\n", 0) == 0) {
    peer->info_reply = text.substr(5);
  }
}

bool ParseServerMessage(peer_t *peer, sizebuf_t *message) {
  peer->bytes_received += message->cursize;
  while (message->readcount < message->cursize) {
    int opcode = MSG_ReadByte(message);
    switch (opcode) {
      case svc_end:
        return true;
      case svc_configstring:
        parse_configstring(peer, message);
        break;
      case svc_baseline:
        parse_baseline(peer, message);
        break;
      case svc_mirror:
        parse_mirror(peer, message);
        break;
      case svc_loading_screen:
        if (!parse_loading_screen(peer, message)) return false;
        break;
      case svc_frame:
        if (!parse_frame(peer, message)) return false;
        break;
      case svc_playerinfo:
        parse_playerinfo(peer, message);
        break;
      case svc_packet_entities:
        parse_packet_entities(peer, message);
        break;
      case svc_layout:
        if (!parse_layout(message)) return false;
        break;
      case svc_window:
        if (!parse_window(message)) return false;
        break;
      case svc_console_print: {
        const char *text = MSG_ReadString2(message);
        peer->console.push_back(text);
        if (!peer->quiet) printf("console: %s\n", text);
        break;
      }
      case svc_nop:
        break;
      case svc_disconnect:
        peer->disconnected = true;
        if (message->readcount < message->cursize) peer->disconnect_reason = MSG_ReadString2(message);
        if (!peer->quiet && !peer->disconnect_reason.empty())
          printf("disconnected: %s\n", peer->disconnect_reason.c_str());
        return true;
      case svc_sound:
        parse_sound(message);
        break;
      case svc_minimap_ping:
        message->readcount += 17;
        if (message->readcount > message->cursize) message->readcount = message->cursize;
        break;
      case svc_lobby_setup:
        parse_lobby_setup(peer, message);
        break;
      case svc_lobby_chat: {
        bool own = MSG_ReadByte(message) != 0;
        peer->chat.push_back({own, MSG_ReadString2(message)});
        if (!peer->quiet) printf("chat: %s\n", peer->chat.back().text.c_str());
        break;
      }
      case svc_temp_entity:
        if (!parse_temp_entity(message)) return false;
        break;
      case svc_cursor: {
        uint32_t mask;
        int number = MSG_ReadEntityBits(message, &mask);
        entity_state_t cursor{};
        MSG_ReadDeltaEntity(message, &cursor, number, mask);
        break;
      }
      case svc_cursor_splat:
        if (!skip(message, 2 + 4)) return false;
        break;
      case svc_music:
        if (!parse_music(message)) return true;
        break;
      case svc_fog_of_war:
        if (!parse_fog(message)) return false;
        break;
      case svc_unit_ui:
        if (!parse_unit_ui(message)) return false;
        break;
      case svc_ui_window:
        MSG_ReadString2(message);
        if (!skip(message, 1)) return false;
        break;
      case svc_selection:
        if (!parse_counted(message, 1, 0, 4)) return false;
        break;
      case svc_ui_entity_stats:
        if (!parse_counted(message, 2, 1, 5)) return false;
        break;
      case svc_rejoin:
        peer->rejoin_game = MSG_ReadString2(message);
        peer->rejoin_token = MSG_ReadString2(message);
        peer->rejoin_name = MSG_ReadString2(message);
        break;
      default:
        peer->unknown_opcodes++;
        if (!peer->quiet) printf("unknown server message %d\n", opcode);
        return false;
    }
  }
  return true;
}

}  // namespace lanpeer
