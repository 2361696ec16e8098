// The server frame: packets in, time-outs, the module's hooks, game frames
// every 100 ms of server time (or stepped, or held), then messages out.
#include <cstdio>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
// One frame reads at most this many datagrams, and for at most this long
// (of the wall clock: on a busy machine the server may get less of it than
// it asks), so a flood cannot keep the frame from ever ending nor hold back
// the players' snapshots; the rest wait in the socket for the next frame.
constexpr int MAX_PACKETS_PER_FRAME = 8192;
constexpr double SV_PACKETS_FRAME_MS = 20;

uint8_t packet_storage[MAX_MSGLEN];

bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

void read_packets() {
  sizebuf_t message;
  SZ_Init(&message, packet_storage, sizeof(packet_storage));
  netadr_t from{};
  double start = Com_MonotonicMilliseconds();
  for (int count = 0; count < MAX_PACKETS_PER_FRAME; count++) {
    if (count % 16 == 15 && Com_MonotonicMilliseconds() - start >= SV_PACKETS_FRAME_MS) break;
    SZ_Clear(&message);
    message.readcount = 0;
    if (!NET_GetPacket(NET_SOURCE_SERVER, &from, &message)) break;
    SV_ReadPacket(from, &message);
  }
}

// Sequenced clients that have gone quiet are dropped, in every state a
// record can be in. A client still signing on (in a game, or a lobby member
// that has not asked for the lobby yet) is judged by its progress through
// the sign-on, not by what it sends: acknowledgements alone keep no record,
// so silent peers cannot fill the server or its lobby, nor hold the start.
void check_timeouts() {
  bool lobby = sv.state == SS_LOBBY;
  if (!lobby && sv.state != SS_GAME && sv.state != SS_LOADING) return;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    uint32_t limit;
    if (client->state == SV_CLIENT_SPAWNED)
      limit = lobby ? SV_LOBBY_TIMEOUT_MS : SV_GAME_TIMEOUT_MS;
    else if (client->state == SV_CLIENT_CONNECTED)
      limit = SV_LOBBY_TIMEOUT_MS;
    else
      continue;
    if (!Netchan_IsSequenced(&client->netchan)) continue;
    if (const sv_stall_t *stalled = SV_SignonStalled(client)) {
      fprintf(stderr, "SV_CheckTimeouts: %s client %u (%s) timed out: it %s\n", lobby ? "lobby" : "game", i,
              NET_AdrToString(&client->netchan.remote), stalled->log);
      if (stalled->spent) SV_RememberStalledSignon(client->netchan.remote);
      SV_DropClientWithReason(client, stalled->told);
      continue;
    }
    if (svs.realtime - client->last_message_time <= limit) continue;
    fprintf(stderr, "SV_CheckTimeouts: %s client %u (%s) timed out\n", lobby ? "lobby" : "game", i,
            NET_AdrToString(&client->netchan.remote));
    SV_DropClient(client);
  }
}

void run_stepped(uint32_t steps) {
  uint32_t count = 0;
  if (sv.state == SS_GAME && !sv.paused) {
    while (count < steps) {
      SV_RunGameFrame();
      count++;
      if (!ge) return;
      if (sv.paused || sv_external_map_pending || sv_external_quit_pending) break;
      if (ge->KeepStepping && !ge->KeepStepping()) break;
    }
  }
  if (ge && ge->FramesStepped) ge->FramesStepped(count);
  if (svs.initialized) SV_SendClientMessages();
}
}  // namespace

void SV_ReadPacket(netadr_t from, sizebuf_t *message) {
  if (Netchan_IsOutOfBand(message)) {
    SV_ConnectionlessPacket(from, message);
    return;
  }
  client_t *client = SV_FindClientByAddr(from);
  if (!client || !SV_ClientInUse(client) || !SV_BudgetBegin(client)) return;
  if (Netchan_IsSequenced(&client->netchan)) {
    if (!Netchan_Process(&client->netchan, message)) {
      SV_BudgetEnd(client);
      return;
    }
    SV_AcknowledgeFrames(client);
  } else {
    message->readcount = 0;
  }
  client->last_message_time = svs.realtime;
  SV_ParseClientMessage(message, client);
  SV_BudgetEnd(client);
}

void SV_RunGameFrame() {
  sv.framenum++;
  sv.time += SV_FRAME_MS;
  if (ge && ge->RunFrame) ge->RunFrame();
}

// Time since the wait began (which is stamped 1 when the clock reads 0).
static uint32_t load_wait_elapsed() {
  return before(svs.realtime, sv.load_wait_start) ? 0 : svs.realtime - sv.load_wait_start;
}

bool SV_HoldForLoadingPlayers() {
  sv.holding = 0;
  bool any_remote = false, any_spawned = false, any_connected = false;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    const client_t *client = &svs.clients[i];
    // Only peers moving through their sign-on are waited for: one that has
    // only connected, or has stopped, holds nothing.
    if (client->state != SV_CLIENT_SPAWNED && !SV_SignonLoading(client)) continue;
    if (!SV_ClientIsLoopback(client)) any_remote = true;
    if (client->state == SV_CLIENT_SPAWNED)
      any_spawned = true;
    else
      any_connected = true;
  }
  if (!any_spawned && !any_connected) return false;
  if (!any_spawned && any_connected) {
    if (Cvar_Integer("sv_wait_for_begin", 0) != 0) {
      sv.holding = 1;
      return true;
    }
    if (sv.all_loaded) return false;
  } else {
    if (sv.all_loaded) return false;
    if (!any_connected) {
      if (any_spawned) {
        sv.all_loaded = 1;
        if (sv.load_wait_start)
          fprintf(stderr, "SV_HoldForLoadingPlayers: every player has loaded after %u ms; the game starts\n",
                  load_wait_elapsed());
      }
      return false;
    }
  }
  if (!any_remote) return false;
  if (!sv.load_wait_start) sv.load_wait_start = svs.realtime ? svs.realtime : 1;
  int limit = Cvar_Integer("sv_load_wait_ms", 300000);
  if (limit <= 0 || load_wait_elapsed() < static_cast<uint32_t>(limit)) {
    sv.holding = 1;
    return true;
  }
  fprintf(stderr, "SV_HoldForLoadingPlayers: starting after %u ms without every player loaded\n",
          static_cast<uint32_t>(limit));
  sv.all_loaded = 1;
  return false;
}

void SV_FrameInternal(int msec, bool main_thread) {
  if (Cvar_Integer("online_mode", 0) != 0 && SV_IsActive()) {
    fprintf(stderr, "Internet host lost its online session: %s\n", "Internet play requires an EOS-enabled build.");
    SV_Shutdown();
    return;
  }
  svs.realtime += static_cast<uint32_t>(msec > 0 ? msec : 0);
  SV_ReapZombieClients();
  read_packets();
  SV_MapTransferFrame();
  Com_FlushRefusals();
  check_timeouts();
  if (sv.state == SS_LOBBY || sv.state == SS_GAME) SV_RejoinFrame();

  uint32_t steps = ge && ge->FramesToStep ? ge->FramesToStep() : 0;
  if (main_thread && SV_ProcessPendingRequests()) return;
  bool hold = ge && ge->HoldFrames && ge->HoldFrames();

  if (steps > 0) {
    run_stepped(steps);
    return;
  }
  if (sv.state == SS_LOBBY) {
    SV_SendClientMessages();
    return;
  }
  if (sv.paused || hold) {
    sv.hold_accumulator += static_cast<uint32_t>(msec > 0 ? msec : 0);
    if (sv.hold_accumulator < SV_FRAME_MS) return;
    sv.hold_accumulator %= SV_FRAME_MS;
    SV_SendClientMessages();
    return;
  }
  if (sv.state != SS_GAME) return;
  // While players load the game's clock stands, but the schedule does not:
  // the players already in get their message pass every 100 ms, not on
  // every packet that wakes the server.
  bool holding = SV_HoldForLoadingPlayers();
  if (before(svs.realtime, sv.next_frame_time)) return;
  if (svs.realtime - sv.next_frame_time > SV_FRAME_MS) sv.next_frame_time = svs.realtime;
  if (!holding) SV_RunGameFrame();
  sv.next_frame_time += SV_FRAME_MS;
  SV_SendClientMessages();
}

void SV_Frame(int msec) { SV_FrameInternal(msec, true); }

void SV_FrameWorker(int msec) {
  sv_frame_worker = 1;
  SV_FrameInternal(msec, false);
  sv_frame_worker = 0;
}

uint32_t SV_MillisecondsUntilDue() {
  if (!SV_NeedsFrame()) return SV_FRAME_MS;
  if (ge && ge->FramesToStep && ge->FramesToStep() > 0) return 0;
  if (sv_external_map_pending || sv_external_quit_pending) return 0;
  uint32_t wait = SV_FRAME_MS;
  if (sv.state == SS_GAME && !sv.paused) {
    wait = before(svs.realtime, sv.next_frame_time) ? sv.next_frame_time - svs.realtime : 0;
  } else if (sv.state == SS_GAME) {
    wait = SV_FRAME_MS - sv.hold_accumulator % SV_FRAME_MS;
  }
  if (sv.state == SS_LOBBY || sv.holding) {
    uint32_t keepalive = before(svs.realtime, sv.next_keepalive) ? sv.next_keepalive - svs.realtime : 0;
    if (keepalive < wait) wait = keepalive;
  }
  uint32_t transfer = SV_MapTransferDue();
  if (transfer < wait) wait = transfer ? transfer : 1;
  return wait > SV_FRAME_MS ? SV_FRAME_MS : wait;
}
