#include "tests/client/cl_test_client.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include <zlib.h>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "modules/renderer/r_record.h"
#include "support/core_init.h"
#include "tests/common/net/net_test_socket.h"

namespace gvn_test {

void WriteSignOn(Message &m, const char *map) {
  m.Byte(svc_configstring).Short(CS_MAP).String(map);
  Message layout;
  layout.Byte(LAYER_LOADING);
  ui_frame_t frame{};
  frame.number = 1;
  MSG_WriteDeltaUIFrame(layout.buf(), nullptr, &frame, true);
  layout.Byte(0).Long(0).Short(0);
  std::vector<uint8_t> raw = layout.bytes();
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), raw.size(), 9);
  m.Byte(svc_loading_screen).Long(static_cast<int32_t>(size)).Long(0).Long(static_cast<int32_t>(size));
  m.Bytes(packed.data(), static_cast<uint32_t>(size));
  m.Byte(svc_mirror).String("precache");
}

void StartClient() {
  static bool started = false;
  if (!started) {
    started = true;
    InitCore();
    Cvar_Set("r_window", "0");
    Cvar_Set("scr_showfps", "0");
    NET_Init();
    CL_Init();
    Cbuf_Execute();
  }
  CL_Disconnect(nullptr, false);
  CL_ClearState();
  CL_RestartRefresh();  // as a new connection does: no begin sent yet
  cls.state = CLS_DISCONNECTED;
  cls.netchan.remote = NET_LoopbackAdr();
  cl_last_packet_time = 0;
  CL_LANClear();
  Cbuf_Execute();
  NET_ClearLoopRings();
}

std::vector<std::string> RecordedCalls(const char *prefix) {
  std::vector<std::string> calls;
  for (int frame = 0; frame <= R_RecordFrameCount(); frame++)
    for (int i = 0; i < R_RecordCallCount(frame); i++) {
      const char *call = R_RecordCall(frame, i, nullptr);
      if (strncmp(call, prefix, strlen(prefix)) == 0) calls.emplace_back(call);
    }
  return calls;
}

uint32_t Message::Parse() {
  sizebuf_t copy = buffer_;
  copy.readcount = 0;
  CL_ParseServerMessage(&copy);
  return copy.readcount;
}

entity_state_t Unit(int number, uint16_t model, float x, float y) {
  entity_state_t state{};
  state.number = number;
  state.model = model;
  state.origin[0] = x;
  state.origin[1] = y;
  state.scale = 1.0f;
  state.radius = 32.0f;
  return state;
}

void WriteSnapshot(Message &message, int32_t frame, int32_t delta, const std::vector<entity_state_t> &from,
                   const std::vector<entity_state_t> &to, const player_state_t &player) {
  message.Byte(svc_frame).Long(frame).Long(frame * 100).Long(delta).Short(0);
  message.Byte(svc_playerinfo);
  MSG_WriteDeltaPlayerState(message.buf(), nullptr, &player);
  message.Byte(svc_packet_entities);
  size_t i = 0, j = 0;
  while (i < from.size() || j < to.size()) {
    if (j < to.size() && (i == from.size() || to[j].number < from[i].number)) {
      MSG_WriteDeltaEntity(message.buf(), nullptr, &to[j++], true);
    } else if (i < from.size() && (j == to.size() || from[i].number < to[j].number)) {
      message.Long(static_cast<int32_t>(0x80000000u)).Short(from[i++].number);
    } else {
      MSG_WriteDeltaEntity(message.buf(), &from[i++], &to[j++], false);
    }
  }
  message.Long(0).Short(0);
}

static void read_client_message(const uint8_t *data, uint32_t size, Sent *sent) {
  sizebuf_t message;
  SZ_Init(&message, const_cast<uint8_t *>(data), size);
  message.cursize = size;
  while (MSG_Remaining(&message)) {
    int opcode = MSG_ReadByte(&message);
    if (opcode == clc_user_command) {
      const void *end = memchr(data + message.readcount, 0, size - message.readcount);
      if (!end) break;
      size_t length = static_cast<const uint8_t *>(end) - (data + message.readcount);
      sent->commands.emplace_back(reinterpret_cast<const char *>(data + message.readcount), length);
      message.readcount += static_cast<uint32_t>(length) + 1;
    } else if (opcode == clc_input) {
      input_event_t event;
      if (!MSG_ReadInput(&message, &event)) break;
      sent->inputs.push_back(event);
    } else {
      break;
    }
  }
}

std::vector<std::string> UserCommands(const uint8_t *data, uint32_t size) {
  Sent sent;
  read_client_message(data, size, &sent);
  return sent.commands;
}

std::vector<input_event_t> InputRecords(const uint8_t *data, uint32_t size) {
  Sent sent;
  read_client_message(data, size, &sent);
  return sent.inputs;
}

Sent LoopbackSent() {
  static uint8_t storage[MAX_MSGLEN];
  Sent sent;
  sizebuf_t message;
  netadr_t from;
  for (;;) {
    SZ_Init(&message, storage, sizeof(storage));
    if (!NET_GetLoopPacket(NET_SOURCE_SERVER, &from, &message)) return sent;
    read_client_message(message.data, message.cursize, &sent);
  }
}

std::vector<std::string> LoopbackCommands(const char *prefix) {
  static uint8_t storage[MAX_MSGLEN];
  std::vector<std::string> commands;
  sizebuf_t message;
  netadr_t from;
  for (;;) {
    SZ_Init(&message, storage, sizeof(storage));
    if (!NET_GetLoopPacket(NET_SOURCE_SERVER, &from, &message)) return commands;
    for (const std::string &command : UserCommands(message.data, message.cursize))
      if (command.rfind(prefix, 0) == 0) commands.push_back(command);
  }
}

FakeServer::FakeServer() : channel_(new netchan_t{}) {
  port_ = FreeUdpPort();
  Cvar_Set("game_port", std::to_string(port_).c_str());
  NET_ConfigSource(NET_SOURCE_SERVER, true);
}

FakeServer::~FakeServer() {
  NET_ConfigSource(NET_SOURCE_SERVER, false);
  delete channel_;
}

void FakeServer::Pump() {
  static uint8_t storage[MAX_MSGLEN];
  sizebuf_t message;
  netadr_t from;
  for (;;) {
    SZ_Init(&message, storage, sizeof(storage));
    if (!NET_GetPacket(NET_SOURCE_SERVER, &from, &message)) return;
    if (Netchan_IsOutOfBand(&message)) {
      out_of_band_.emplace_back(reinterpret_cast<const char *>(message.data + 4), message.cursize - 4);
      if (!connected_ && out_of_band_.back().rfind("connect ", 0) == 0) {
        Netchan_Setup(channel_, from);
        connected_ = true;
      }
      continue;
    }
    if (!connected_ || !NET_CompareAdr(&from, &channel_->remote) || !Netchan_Process(channel_, &message)) continue;
    for (const std::string &command :
         UserCommands(message.data + message.readcount, message.cursize - message.readcount))
      commands_.push_back(command);
  }
}

bool FakeServer::AcceptConnect(uint32_t *attempt) {
  for (int i = 0; i < 200 && !connected_; i++) {
    Pump();
    if (!connected_) usleep(1000);
  }
  if (!connected_) return false;
  unsigned value = 0;
  sscanf(out_of_band_.back().c_str(), "connect %*d %u", &value);
  if (attempt) *attempt = value;
  Netchan_OutOfBandPrint(NET_SOURCE_SERVER, channel_->remote, "client_connect %d %u", PROTOCOL_VERSION, value);
  return true;
}

void FakeServer::Send(Message &message) {
  sizebuf_t *out = Netchan_Message(channel_);
  MSG_Write(out, message.bytes().data(), message.size());
  Netchan_Transmit(NET_SOURCE_SERVER, channel_);
}

}  // namespace gvn_test
