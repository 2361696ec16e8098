// The client's reading of server messages: a stream of messages as a
// server sends them (each a 16-bit length and its bytes; the first byte of
// the input picks the client's state), each read by CL_ParseServerMessage
// from a heap buffer of exactly its size, out-of-band ones by
// CL_ConnectionlessPacket. The world's lists must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_client.h"

namespace {

bool start() {
  fuzz_init_core();
  // What a message makes the client write (the rejoin file) goes to a
  // folder of the run's own, never the checkout's.
  fuzz_home("cl_parse");
  fuzz_start_client();
  return true;
}

void set_state(uint8_t mode) {
  static const connstate_t states[4] = {CLS_DISCONNECTED, CLS_CONNECTING, CLS_CONNECTED, CLS_ACTIVE};
  cls.state = states[mode & 3];
  netadr_t remote = NET_LoopbackAdr();
  if (mode & 4) {
    remote.type = ADDR_IP;
    remote.ip[0] = 127;
    remote.ip[3] = 1;
    remote.port = 0x1234;
  }
  cls.netchan.remote = remote;
  cl.prepared = (mode & 8) ? 1 : 0;
  cl.precache = (mode & 16) ? 1 : 0;
  cl.playerstate.client_ui_state = (mode & 32) ? 1 : 0;
}

void check_lists() {
  fuzz_check(cl.num_active <= MAX_CL_ENTITIES && cl.num_modelless <= MAX_CL_ENTITIES);
  for (uint32_t i = 0; i < cl.num_active; i++) {
    uint32_t number = cl.active_entities[i];
    fuzz_check(number < MAX_CL_ENTITIES && cl.active_slot[number] == i + 1 && cl.entities[number].current.model);
  }
  for (uint32_t i = 0; i < cl.num_modelless; i++) {
    uint32_t number = cl.modelless_entities[i];
    fuzz_check(number < MAX_CL_ENTITIES && cl.modelless_slot[number] == i + 1 && !cl.entities[number].current.model);
  }
  fuzz_check(cl.selection_count <= MAX_SELECTION);
  fuzz_check(cl.minimap_recent_count <= MINIMAP_RECENT);
  fuzz_check(!cl.loading_payload.data || cl.loading_payload.cursize <= cl.loading_payload.maxsize);
}

void reset() {
  CL_ClearState();
  cls.state = CLS_DISCONNECTED;
  cls.plaque_time = 0;
  cls.netchan.remote = NET_LoopbackAdr();
  CL_LANClear();
  Cbuf_Execute();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = start();
  (void)ready;
  if (size < 1) return 0;
  set_state(data[0]);
  size_t at = 1;
  while (at < size) {
    size_t length = size - at;
    if (length >= 2) {
      size_t stated = data[at] | data[at + 1] << 8;
      at += 2;
      length = stated < size - at ? stated : size - at;
    } else {
      at = size;
      break;
    }
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    sizebuf_t message;
    SZ_Init(&message, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
    message.cursize = message.maxsize;
    if (Netchan_IsOutOfBand(&message))
      CL_ConnectionlessPacket(cls.netchan.remote, &message);
    else
      CL_ParseServerMessage(&message);
    fuzz_check(message.readcount <= message.cursize);
    check_lists();
  }
  reset();
  return 0;
}
