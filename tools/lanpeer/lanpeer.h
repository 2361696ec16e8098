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

struct peer_t {
  netadr_t server{};
  netchan_t *channel = nullptr;
  bool connected = false;     // "client_connect" came
  bool disconnected = false;  // svc_disconnect came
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
  uint64_t bytes_received = 0;
};

double NowMs();
// Reads one message of the server; false when it had to stop early.
bool ParseServerMessage(peer_t *peer, sizebuf_t *message);
// An out-of-band packet of the server. "client_connect" without an attempt
// (a new map for a player already in) starts the channel and the sign-on
// afresh; with one, only the answer to the attempt in progress counts.
void HandleOutOfBand(peer_t *peer, const sizebuf_t *message);

}  // namespace lanpeer
