// lanpeer: a LAN player of our own, written from the wire protocol alone
// (the engine's message and channel code, none of its client). Its state and
// the server-message reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/api/protocol.h"
#include "common/net/net.h"

namespace lanpeer {

struct frame_t {
  bool valid = false;
  int32_t number = -1;
  int32_t time = -1;  // server time, ms
  std::map<int32_t, entity_state_t> entities;
};

// One row of the host's svc_lobby_setup.
struct lobby_row_t {
  uint8_t visible = 0, occupied = 0, client = 255, map_player = 255;
  uint8_t type = 0, race = 0, team = 0, color = 0, difficulty = 0, handicap = 0;
  std::string name;
};

struct lobby_view_t {
  uint32_t setups = 0;  // svc_lobby_setup messages received
  std::string map, map_name;
  uint32_t speed = 0, slot_count = 0, my_slot = 255, revision = 0;
  std::vector<lobby_row_t> slots;
};

struct chat_line_t {
  bool own;  // the host says this player said it
  std::string text;
};

// A map download from the host, by the client's rules: "getmap" from the
// bytes it has, the pieces taken only in order, a new request when a burst
// is done or 250 ms went by without one, and from 0 again when the whole
// file's CRC-32 is not the host's.
struct mapxfer_t {
  bool active = false;
  bool complete = false;
  bool refused = false;  // the host cannot send it
  std::string map;       // the lobby's name for it
  std::string path;      // where the finished file goes
  std::string data;      // what has come, in order
  bool started = false;  // size and CRC kept from the first piece
  uint32_t size = 0, host_crc = 0, crc = 0, next_mark = 0;
  double last_request = 0;
  uint32_t last_tens = 0;
  uint32_t requests = 0, restarts = 0, pieces = 0;
  // Faults of the link, for tests: the n-th piece to arrive (from 1) is
  // dropped, or has a byte changed, once.
  uint32_t drop_piece = 0, flip_piece = 0;
  std::vector<std::string> log;
};

struct peer_t {
  netadr_t server{};
  netchan_t *channel = nullptr;
  bool connected = false;     // "client_connect" came
  bool disconnected = false;  // svc_disconnect came
  std::string disconnect_reason;  // what the server said with it, if anything
  uint32_t attempt = 0;
  bool quiet = false;
  bool auto_mirror = true;  // send every svc_mirror text back
  // What the server has sent.
  std::vector<std::string> configstrings = std::vector<std::string>(MAX_CONFIGSTRINGS);
  uint32_t configstring_count = 0;  // svc_configstring records received
  std::map<int32_t, entity_state_t> baselines;
  uint32_t baseline_count = 0;
  std::vector<std::string> mirrors;  // every svc_mirror text, in order
  bool precache = false;
  uint32_t loading_total = 0, loading_received = 0;
  std::vector<std::string> console;  // svc_console_print texts
  uint32_t frames = 0;               // svc_frame received
  int32_t last_frame = -1;
  int32_t last_delta = -1;
  std::vector<int32_t> deltas;  // the delta frame of each svc_frame, in order
  uint32_t bad_deltas = 0;
  frame_t history[UPDATE_BACKUP];
  std::map<int32_t, entity_state_t> entities;  // the newest frame's
  float view[2] = {0, 0};                       // the player state's view origin
  uint32_t unknown_opcodes = 0;
  std::vector<double> frame_times;  // arrival of each svc_frame, ms
  int32_t last_time = -1;
  std::vector<uint32_t> loading_chunks;  // length of each svc_loading_screen chunk
  bool loading_ok = false;               // the chunks inflated to a loading layout
  std::string loading_layout;            // what they inflated to
  // Rejoin credentials (svc_rejoin) and the refusal of a rejoin.
  std::string rejoin_game, rejoin_token, rejoin_name;
  std::string rejected;
  std::string info_reply;
  std::vector<std::string> out_of_band;  // every out-of-band text, in order
  std::vector<std::string> mapdata;      // every "mapdata" datagram as it came, after the -1
  uint64_t bytes_received = 0;
  uint32_t fresh_connects = 0;  // "client_connect" without an attempt: a map started
  lobby_view_t lobby;
  std::vector<chat_line_t> chat;
  mapxfer_t download;
  double (*clock)() = nullptr;  // the download's clock; NowMs when unset
};

double NowMs();
// Reads one message of the server; false when it had to stop early.
bool ParseServerMessage(peer_t *peer, sizebuf_t *message);
// An out-of-band packet of the server. "client_connect" without an attempt
// (a new map for a player already in) starts the channel and the sign-on
// afresh; with one, only the answer to the attempt in progress counts.
void HandleOutOfBand(peer_t *peer, const sizebuf_t *message);

// The map download (lanpeer_mapxfer.cpp).
void MapXferStart(peer_t *peer, const std::string &map, const std::string &path);
void MapXferPacket(peer_t *peer, const sizebuf_t *message);  // one "mapdata" datagram
void MapXferFrame(peer_t *peer);                              // asks again after 250 ms
// "mapready" for a copy of the map the player has.
void MapXferReady(peer_t *peer, const std::string &map, const std::string &bytes);
uint32_t MapXferCrc(const std::string &bytes);
// A client command into the channel's next message.
void SendText(peer_t *peer, const char *text);

}  // namespace lanpeer
