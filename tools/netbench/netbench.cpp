// Delta encoding of a frame of 2048 entities of which a quarter changed
// (bytes written, nanoseconds per entity to write and to read), and the
// channel's throughput for 64 KiB messages: reliable over the loopback (the
// reliable queue holds 16 KiB, so a message goes as four blocks), whole in
// the unreliable message over the loopback, and reliable over UDP on
// 127.0.0.1 with fragments and acknowledgements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/net/msg.h"
#include "common/net/net.h"

namespace {

constexpr int ENTITIES = 2048;
constexpr uint32_t MESSAGE = 65536;

struct Frame {
  std::vector<entity_state_t> from, to;
  Frame() : from(ENTITIES), to(ENTITIES) {
    for (int i = 0; i < ENTITIES; i++) {
      entity_state_t &e = from[i];
      e.number = i;
      e.class_id = 1000 + i % 50;
      e.origin[0] = static_cast<float>(i % 64) * 128.0f;
      e.origin[1] = static_cast<float>(i / 64) * 128.0f;
      e.origin[2] = 10.0f;
      e.angle = static_cast<float>(i % 360) * 0.0174533f;
      e.scale = 1.0f;
      e.radius = 32.0f;
      e.model = static_cast<uint16_t>(32 + i % 200);
      e.player = static_cast<uint8_t>(i % 12);
      e.frame = i * 3;
      to[i] = e;
      if (i % 4 == 0) {  // a unit on the move
        to[i].origin[0] += 4.5f;
        to[i].origin[1] -= 2.25f;
        to[i].angle += 0.1f;
        to[i].frame += 1;
      }
    }
  }
};

void BM_EntityDeltaWrite(benchmark::State &state) {
  Frame frame;
  std::vector<uint8_t> storage(MAX_MSGLEN);
  sizebuf_t buffer;
  SZ_Init(&buffer, storage.data(), MAX_MSGLEN);
  for (auto _ : state) {
    SZ_Clear(&buffer);
    for (int i = 0; i < ENTITIES; i++) MSG_WriteDeltaEntity(&buffer, &frame.from[i], &frame.to[i], false);
    benchmark::DoNotOptimize(storage.data());
  }
  state.counters["bytes_per_frame"] = buffer.cursize;
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * ENTITIES,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntityDeltaWrite);

void BM_EntityDeltaRead(benchmark::State &state) {
  Frame frame;
  std::vector<uint8_t> storage(MAX_MSGLEN);
  sizebuf_t buffer;
  SZ_Init(&buffer, storage.data(), MAX_MSGLEN);
  for (int i = 0; i < ENTITIES; i++) MSG_WriteDeltaEntity(&buffer, &frame.from[i], &frame.to[i], false);
  std::vector<entity_state_t> result(frame.from);
  for (auto _ : state) {
    buffer.readcount = 0;
    result = frame.from;  // unchanged entities keep their base, as in a client's frame
    while (buffer.readcount < buffer.cursize) {
      uint32_t mask;
      int number = MSG_ReadEntityBits(&buffer, &mask);
      MSG_ReadDeltaEntity(&buffer, &result[number], number, mask);
    }
    benchmark::DoNotOptimize(result.data());
  }
  if (memcmp(result.data(), frame.to.data(), sizeof(entity_state_t) * ENTITIES) != 0) {
    // Angles are quantised; compare the fields that travel exactly.
    for (int i = 0; i < ENTITIES; i++)
      if (result[i].frame != frame.to[i].frame || result[i].origin[0] != frame.to[i].origin[0]) {
        state.SkipWithError("the frame did not read back");
        break;
      }
  }
  state.counters["bytes_per_frame"] = buffer.cursize;
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * ENTITIES,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntityDeltaRead);

struct Receiver {
  std::vector<uint8_t> storage = std::vector<uint8_t>(MAX_MSGLEN);
  sizebuf_t message{};
  Receiver() { SZ_Init(&message, storage.data(), MAX_MSGLEN); }
};

void BM_LoopbackReliable64K(benchmark::State &state) {
  NET_Init();
  auto channel = std::make_unique<netchan_t>();
  Netchan_Setup(channel.get(), NET_LoopbackAdr());
  std::vector<uint8_t> payload(MESSAGE, 0x5a);
  Receiver in;
  netadr_t from;
  uint64_t received = 0;
  for (auto _ : state) {
    for (uint32_t at = 0; at < MESSAGE; at += NETCHAN_RELIABLE_SIZE) {
      SZ_Write(Netchan_Reliable(channel.get()), payload.data() + at, NETCHAN_RELIABLE_SIZE);
      Netchan_Transmit(NET_SOURCE_CLIENT, channel.get());
      while (uint32_t length = NET_GetPacket(NET_SOURCE_SERVER, &from, &in.message)) received += length;
    }
  }
  if (received != static_cast<uint64_t>(state.iterations()) * MESSAGE) state.SkipWithError("bytes went missing");
  state.SetBytesProcessed(static_cast<int64_t>(received));
}
BENCHMARK(BM_LoopbackReliable64K);

void BM_LoopbackMessage64K(benchmark::State &state) {
  NET_Init();
  auto channel = std::make_unique<netchan_t>();
  Netchan_Setup(channel.get(), NET_LoopbackAdr());
  std::vector<uint8_t> payload(MESSAGE, 0xa5);
  Receiver in;
  netadr_t from;
  uint64_t received = 0;
  for (auto _ : state) {
    SZ_Write(Netchan_Message(channel.get()), payload.data(), MESSAGE);
    Netchan_Transmit(NET_SOURCE_CLIENT, channel.get());
    while (uint32_t length = NET_GetPacket(NET_SOURCE_SERVER, &from, &in.message)) received += length;
  }
  if (received != static_cast<uint64_t>(state.iterations()) * MESSAGE) state.SkipWithError("bytes went missing");
  state.SetBytesProcessed(static_cast<int64_t>(received));
}
BENCHMARK(BM_LoopbackMessage64K);

// Both ends in this process: the server source on a port of its own, the
// client source on an ephemeral one.
void BM_UdpReliable64K(benchmark::State &state) {
  NET_Init();
  Cvar_Set("game_port", "27999");
  NET_Config(true);
  if (!NET_IsConfigured(NET_SOURCE_SERVER) || !NET_IsConfigured(NET_SOURCE_CLIENT)) {
    state.SkipWithError("no UDP sockets");
    return;
  }
  netadr_t to_server{}, to_client{};
  NET_StringToAdr("127.0.0.1:27999", 0, &to_server);
  NET_StringToAdr(("127.0.0.1:" + std::to_string(NET_SocketPort(NET_SOURCE_CLIENT))).c_str(), 0, &to_client);
  auto client = std::make_unique<netchan_t>();
  auto server = std::make_unique<netchan_t>();
  Netchan_Setup(client.get(), to_server);
  Netchan_Setup(server.get(), to_client);
  std::vector<uint8_t> payload(MESSAGE, 0x3c);
  Receiver in;
  netadr_t from;
  uint64_t received = 0;
  auto drain = [&](int source, netchan_t *channel) {
    uint64_t got = 0;
    while (NET_GetPacket(source, &from, &in.message))
      if (Netchan_Process(channel, &in.message)) got += in.message.cursize - in.message.readcount;
    return got;
  };
  for (auto _ : state) {
    uint64_t goal = received + MESSAGE;
    uint32_t at = 0;
    while (received < goal) {
      if (at < MESSAGE && Netchan_Reliable(client.get())->cursize == 0 && client->reliable_length == 0) {
        SZ_Write(Netchan_Reliable(client.get()), payload.data() + at, NETCHAN_RELIABLE_SIZE);
        at += NETCHAN_RELIABLE_SIZE;
      }
      Netchan_Transmit(NET_SOURCE_CLIENT, client.get());
      received += drain(NET_SOURCE_SERVER, server.get());
      Netchan_Transmit(NET_SOURCE_SERVER, server.get());  // the acknowledgement
      drain(NET_SOURCE_CLIENT, client.get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(received));
  NET_Config(false);
}
BENCHMARK(BM_UdpReliable64K);

}  // namespace

int main(int argc, char **argv) {
  char program[] = "netbench";
  char *args[] = {program, nullptr};
  COM_InitArgv(1, args);
  Cbuf_Init();
  Cvar_Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
