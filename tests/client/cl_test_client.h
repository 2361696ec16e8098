// The client brought up in the test program as the program brings it up
// (off screen, the stand-in renderer recording), message builders for
// server messages, and a small UDP server that speaks the sequenced
// channel from the engine's own server socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/net/net.h"

namespace gvn_test {

// CL_Init once per program; every call leaves the client disconnected with
// a cleared world and an empty command buffer.
void StartClient();

// Bytes of a server message, written with the engine's own writers.
class Message {
 public:
  Message() : storage_(MAX_MSGLEN) { SZ_Init(&buffer_, storage_.data(), MAX_MSGLEN); }
  sizebuf_t *buf() { return &buffer_; }
  Message &Byte(int value) { return MSG_WriteByte(&buffer_, value), *this; }
  Message &Short(int value) { return MSG_WriteShort(&buffer_, value), *this; }
  Message &Long(int32_t value) { return MSG_WriteLong(&buffer_, value), *this; }
  Message &Float(float value) { return MSG_WriteFloat(&buffer_, value), *this; }
  Message &String(const char *text) { return MSG_WriteString(&buffer_, text), *this; }
  Message &Bytes(const void *bytes, uint32_t length) { return MSG_Write(&buffer_, bytes, length), *this; }
  Message &Pos(float x, float y, float z) {
    float p[3] = {x, y, z};
    return MSG_WritePos(&buffer_, p), *this;
  }
  uint32_t size() const { return buffer_.cursize; }
  std::vector<uint8_t> bytes() const { return {storage_.begin(), storage_.begin() + buffer_.cursize}; }
  // Runs the client's parser over the message; returns where it stopped.
  uint32_t Parse();

 private:
  std::vector<uint8_t> storage_;
  sizebuf_t buffer_;
};

// Everything a sign-on gives before the map is read: the map's name, the
// loading layout and "precache".
void WriteSignOn(Message &m, const char *map);

// An entity state with a model at a point.
entity_state_t Unit(int number, uint16_t model, float x, float y);

// A snapshot: svc_frame (no extras), svc_playerinfo (an empty state unless
// given), svc_packet_entities from `from` (its states by number) to `to`.
void WriteSnapshot(Message &message, int32_t frame, int32_t delta, const std::vector<entity_state_t> &from,
                   const std::vector<entity_state_t> &to, const player_state_t &player = player_state_t{});

// The user commands (clc_user_command texts) in a client message.
std::vector<std::string> UserCommands(const uint8_t *data, uint32_t size);
// The clc_input records in a client message.
std::vector<input_event_t> InputRecords(const uint8_t *data, uint32_t size);
// What the client sent over the loopback since the last call: its user
// commands and its clc_input records, in order each.
struct Sent {
  std::vector<std::string> commands;
  std::vector<input_event_t> inputs;
};
Sent LoopbackSent();
// The user commands the client has sent to the local server over the
// loopback since the last call, those starting with the prefix.
std::vector<std::string> LoopbackCommands(const char *prefix = "");

// A server on 127.0.0.1 at a free port: the engine's server socket and a
// sequenced channel to the one client that connects.
class FakeServer {
 public:
  FakeServer();
  ~FakeServer();
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Reads what the client sent: out-of-band texts and the user commands of
  // accepted channel packets.
  void Pump();
  // Pump until a connect arrived, then answer it.
  bool AcceptConnect(uint32_t *attempt = nullptr);
  void Send(Message &message);
  const std::vector<std::string> &commands() const { return commands_; }
  const std::vector<std::string> &out_of_band() const { return out_of_band_; }
  netchan_t &channel() { return *channel_; }

 private:
  uint16_t port_ = 0;
  netchan_t *channel_;
  bool connected_ = false;
  std::vector<std::string> commands_;
  std::vector<std::string> out_of_band_;
};

// The recorded renderer calls (every frame, the open one last) whose text
// starts with the prefix.
std::vector<std::string> RecordedCalls(const char *prefix);

// Runs client frames of msec until `done` holds or `frames` frames ran.
template <typename Done>
bool RunFrames(int frames, int msec, Done done) {
  for (int i = 0; i < frames; i++) {
    if (done()) return true;
    CL_FramePrepare(msec);
  }
  return done();
}

}  // namespace gvn_test
