// The match server: its records (svs outlives maps, sv belongs to one map,
// client_t is one peer), and every entry the engine, the game module and the
// server's own files call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "common/api/game_api.h"
#include "common/api/protocol.h"
#include "common/net/net.h"

// ---------------------------------------------------------------------------
// Records

enum server_state_t : uint32_t { SS_DEAD = 0, SS_LOBBY = 1, SS_LOADING = 2, SS_GAME = 3 };
enum sv_client_state_t : uint32_t {
  SV_CLIENT_FREE = 0,
  SV_CLIENT_ZOMBIE = 1,
  SV_CLIENT_CONNECTED = 2,
  SV_CLIENT_SPAWNED = 3,
};

// How far a connected client has come through the sign-on; each command of
// the sequence is taken only after the one before it.
enum sv_signon_t : uint32_t {
  SIGNON_NONE = 0,           // connected, "new" not yet asked
  SIGNON_NEW = 1,            // loading screen sent, config strings may be asked
  SIGNON_CONFIGSTRINGS = 2,  // every config string sent, baselines may be asked
  SIGNON_BASELINES = 3,      // every baseline sent, "begin" may come
};

// How much of the loading screen a connection has been sent.
enum sv_loading_sent_t : uint8_t { LOADING_NOT_SENT = 0, LOADING_PART_SENT = 1, LOADING_SENT = 2 };

constexpr int SV_ACK_RING = 64;
constexpr int SV_MAX_CANDIDATES = 2048;
constexpr uint32_t SV_ZOMBIE_MS = 2000;
constexpr uint32_t SV_LOBBY_TIMEOUT_MS = 45000;
constexpr uint32_t SV_GAME_TIMEOUT_MS = 20000;
constexpr uint32_t SV_FRAME_MS = 100;
constexpr uint32_t SV_KEEPALIVE_MS = 1000;
constexpr uint32_t SV_UDP_PAYLOAD_SEQUENCED = 1392;
constexpr uint32_t SV_UDP_PAYLOAD = 1400;
constexpr int SV_MAX_COMMAND_TEXT = 2047;
constexpr int SV_MAX_ARGS = 64;
constexpr int SV_MAX_ARG_CHARS = 1023;
// How long a client still signing on may take over one step ("new" to the
// loading that ends in "begin"; in a lobby, "new"), and over the whole
// sign-on, both counted from its first connect; the cvars
// sv_signon_step_ms and sv_signon_total_ms change them. A client that has
// loaded and waits for its player to go on ("loading 100") is bounded by
// SV_READY_WAIT_MS instead (the cvar sv_ready_wait_ms): long enough for a
// person to come back to the screen.
constexpr uint32_t SV_SIGNON_STEP_MS = 15000;
constexpr uint32_t SV_SIGNON_TOTAL_MS = 60000;
constexpr uint32_t SV_READY_WAIT_MS = 600000;
// A lobby member unheard from this long holds no start: a client sends a
// packet every frame, so one this quiet is gone or stopped (the lobby's
// own time-out drops it later).
constexpr uint32_t SV_LOBBY_QUIET_MS = 5000;

struct client_frame_t {
  player_state_t ps;  // owns its strings (MSG_CopyPlayerState)
  uint32_t num_entities;
  uint32_t first_entity;  // running index into the client-entity ring
  uint32_t frame_number;  // sv.framenum when it was built
  uint8_t valid;
  // Running index into the state ring from which its entities' states lie:
  // the first state of the pass that built it.
  uint32_t first_state;
};

// One entity of a client's frame, a record of the client-entity ring: its
// number, the pass tag of its state (SV_TagCopy: the state every player
// of the pass shares, or that state with the viewer's mark; 0 for a state
// of the player's own), and the state's record in the state ring. Players
// given the same state of an edict in a pass refer to one record of it, so
// a frame costs 12 bytes an entity instead of a copy of the state.
struct sv_entity_ref_t {
  int32_t number;
  uint32_t tag;
  uint32_t state;  // index into svs.client_states
};
static_assert(sizeof(sv_entity_ref_t) == 12);

struct sv_ack_t {
  uint32_t sequence;  // channel sequence the frame went out in
  uint32_t frame_number;
  uint32_t frame_slot;
  uint32_t frames_built;
};

struct client_t {
  client_frame_t frames[UPDATE_BACKUP];
  netchan_t netchan;  // remote address first
  uint32_t state;     // sv_client_state_t
  edict_t *edict;     // into the game's edicts, null until assigned
  int32_t lastframe;  // acknowledged frame number, -1 = none
  uint32_t frames_built;
  uint32_t acked_slot;
  uint32_t acked_built;
  sv_ack_t acks[SV_ACK_RING];
  uint32_t next_send_time;  // rate
  uint32_t player;          // map player, LOBBY_NONE = none
  uint32_t lobby_slot;      // LOBBY_NONE = none
  uint32_t zombie_time;
  uint32_t last_message_time;
  uint32_t connect_attempt;
  char userinfo[256];
  char name[80];
  char map[256];  // the map the client has
  uint32_t download_percent;
  uint32_t loading_percent;
  // Beside the record proper: the sign-on stage, and the config strings
  // changed during the game that this client has not been sent yet.
  uint32_t signon;  // sv_signon_t
  // Each part of the sign-on is sent once: a reply resumes only from where
  // the last one stopped. A client that is not yet in the game counts as
  // active only while it moves on (times on the svs clock).
  uint32_t signon_next;      // the continuation the last reply named
  uint32_t signon_started;   // the connection began (a reconnect continues it)
  uint32_t signon_progress;  // its last step
  uint32_t signon_ready_since;  // it said it has loaded and waits for its player, then
  uint8_t signon_ready;
  uint8_t signon_repeat_told;
  uint16_t signon_refusals_told;  // a bit for each step and reason it was refused for
  uint8_t signon_moved;  // it has taken a step since it connected
  // The loading screen goes once a connection: not yet, part of it (the
  // rest from loading_at, when the reliable bytes leave room), or whole.
  uint8_t loading_sent;  // sv_loading_sent_t
  uint32_t loading_at;
  uint8_t cs_pending[(MAX_CONFIGSTRINGS + 7) / 8];
};

struct lobby_t {
  uint8_t active;
  char map[256];
  char map_name[80];
  uint32_t speed;
  uint32_t slot_count;
  uint32_t revision;
  uint32_t max_slots;
  lobby_slot_t slots[MAX_LOBBY_SLOTS];
};

struct rejoin_slot_t {
  uint64_t token;
  char name[80];
  uint32_t lobby_slot;
  uint32_t client;  // record index, LOBBY_NONE = none
  uint32_t drop_time;
  uint8_t held;
  uint8_t given_up;
};

struct sv_rejoin_t {
  uint64_t game_id;
  rejoin_slot_t slots[MAX_PLAYERS];
};

struct server_static_t {
  client_t clients[MAX_SV_CLIENTS];
  lobby_t lobby;
  sv_rejoin_t rejoin;
  sv_entity_ref_t *client_entities;  // the ring the frames' entities lie in
  uint8_t initialized;
  uint32_t numclients;  // highest used record + 1
  uint32_t num_client_entities;
  uint32_t next_client_entities;
  // The states those entities refer to, a ring of its own with a running
  // index (and the record it is at, to spare a division a state).
  entity_state_t *client_states;
  uint32_t num_client_states;
  uint32_t next_client_state;
  uint32_t client_state_at;
  uint32_t realtime;  // ms given to every server frame
};

struct server_t {
  uint32_t state;  // server_state_t
  char configstrings[MAX_CONFIGSTRINGS][CONFIGSTRING_SIZE];
  char sound_aliases[MAX_SOUNDS][CONFIGSTRING_SIZE];
  uint8_t configstring_sent[MAX_CONFIGSTRINGS];
  uint32_t framenum;
  uint32_t time;  // ms of game time
  uint8_t paused;
  uint32_t next_frame_time;  // on the svs realtime clock
  uint32_t hold_accumulator;
  uint8_t holding;
  uint8_t all_loaded;
  uint32_t load_wait_start;  // 0 = not waiting
  uint32_t next_keepalive;
  uint16_t loading_pool_counts[3];  // models, images, fonts
  entity_state_t *baselines;
  sizebuf_t loading_layout;  // compressed, over a heap block
  sizebuf_t write;           // the game's write buffer
};

extern server_static_t svs;
extern server_t sv;
extern game_api_t *ge;

extern char sv_external_map[256];
extern uint8_t sv_external_map_pending;
extern uint8_t sv_external_quit_pending;
extern uint8_t sv_deferred_pause_cvar;
extern uint8_t sv_deferred_pause_value;
extern thread_local uint8_t sv_frame_worker;

// ---------------------------------------------------------------------------
// Lifecycle and frame (sv_main.cpp, sv_frame.cpp)

void SV_Init();
bool SV_InitGame();
void SV_Map(const char *map);
// The game's UDP port, opened when it is not (nothing to open in online
// mode); false, with the line, when it cannot be bound.
bool SV_EnsureServerPort();
void SV_Shutdown();
void SV_Frame(int msec);
void SV_FrameWorker(int msec);
void SV_FrameInternal(int msec, bool main_thread);
// One datagram that came in: out of band, or on a client's channel.
void SV_ReadPacket(netadr_t from, sizebuf_t *message);
void SV_RunGameFrame();
bool SV_HoldForLoadingPlayers();
bool SV_IsActive();
bool SV_HasExternalControl();
bool SV_NeedsFrame();
bool SV_LocalClientReadyForWorker();
bool SV_ProcessPendingRequests();
uint32_t SV_GetTime();
void SV_SetGameTime(uint32_t ms);
void SV_SetPaused(bool paused);
void SV_ApplyDeferredPauseCvar();
bool PF_RequestExternalTransition(int kind, const char *map);
// Milliseconds until the server next has something to do on its own (a game
// frame, a keepalive, a held frame's messages); the dedicated loop sleeps at
// most this long when no packet or console line arrives first.
uint32_t SV_MillisecondsUntilDue();

// ---------------------------------------------------------------------------
// The game module (sv_game.cpp)

void SV_InitGameProgs();
// The entry the server binds through; tests put a module of their own here.
typedef game_api_t *(*sv_game_entry_t)(game_import_t *import);
void SV_SetGameEntry(sv_game_entry_t entry);
bool SV_GameTableUsable();
// num_edicts within 0 .. max_edicts; inline, as the snapshot loops ask for
// it and for each edict once a player and entity.
inline int32_t SV_NumEdicts() {
  if (!ge || !ge->edicts) return 0;
  int32_t n = ge->num_edicts;
  if (n < 0) return 0;
  return n > ge->max_edicts ? ge->max_edicts : n;
}
uint32_t SV_MaxClients();  // max_clients within 0 .. 28 and max_edicts
inline edict_t *SV_EdictNum(int32_t number) {
  if (!ge || !ge->edicts || number < 0 || number >= ge->max_edicts) return nullptr;
  if (ge->edict_size < static_cast<int32_t>(sizeof(edict_t))) return nullptr;
  return reinterpret_cast<edict_t *>(static_cast<uint8_t *>(ge->edicts) +
                                     static_cast<size_t>(number) * static_cast<size_t>(ge->edict_size));
}
int32_t SV_NumForEdict(const edict_t *edict);  // -1 for a pointer outside the edicts
game_client_t *SV_GameClient(const edict_t *edict);
// The edict of a map player a person may play; null for any other number.
edict_t *SV_EdictForPlayer(uint32_t player);
bool SV_PlayerSeat(uint32_t player);
uint32_t SV_SeatCount();  // the players a person may play in this map
void SV_GameShutdown();

// ---------------------------------------------------------------------------
// Config strings and media pools (sv_configstrings.cpp)

void SV_SetConfigString(int index, const void *data, uint32_t length);
void PF_Configstring(int index, const char *text);
void PF_Confignstring(int index, const char *text, uint32_t length);
const char *PF_GetConfigstring(int index);
int PF_RegisterMedia(const media_request_t *request);
int SV_FindIndex(const char *name, int start, int size);
int SV_ModelIndex(const char *name);
int SV_ImageIndex(const char *name);
int SV_SoundIndex(const char *name);
int SV_SoundIndexAlias(const char *name, const char *alias);
int SV_FontIndex(const char *name, uint32_t size);
bool SV_ConfigStringEmpty(int index);
uint32_t SV_ConfigStringWireSize(int index);
void SV_WriteConfigString(client_t *client, sizebuf_t *message, int index);
void SV_QueuePendingConfigStrings();
void SV_QueuePendingConfigStringsFor(client_t *client);
void SV_MarkConfigStringPending(int index);

// ---------------------------------------------------------------------------
// Client messages and sign-on (sv_parse.cpp, sv_signon.cpp)

void SV_ParseClientMessage(sizebuf_t *message, client_t *client);
void SV_ExecuteUserCommand(client_t *client, sizebuf_t *message);
// Splits a command text into at most SV_MAX_ARGS arguments; false when the
// text does not tokenize (the command is then dropped).
struct sv_args_t {
  int argc;
  const char *argv[SV_MAX_ARGS + 1];
  char storage[SV_MAX_ARGS][SV_MAX_ARG_CHARS + 1];
};
bool SV_TokenizeCommand(const char *text, sv_args_t *args);

typedef void (*sv_ucmd_t)(client_t *client, int argc, const char *const *argv);
struct sv_ucmd_row_t {
  const char *name;
  sv_ucmd_t function;
};
extern const sv_ucmd_row_t sv_ucmds[];

void SV_New_f(client_t *client, int argc, const char *const *argv);
void SV_Configstrings_f(client_t *client, int argc, const char *const *argv);
void SV_Baselines_f(client_t *client, int argc, const char *const *argv);
void SV_PlayerInfo_f(client_t *client, int argc, const char *const *argv);
void SV_Begin_f(client_t *client, int argc, const char *const *argv);
void SV_NoDelta_f(client_t *client, int argc, const char *const *argv);
void SV_Disconnect_f(client_t *client, int argc, const char *const *argv);
void SV_Loading_f(client_t *client, int argc, const char *const *argv);
bool SV_SignonStart(const char *command, int argc, const char *const *argv, uint32_t limit, uint32_t *start);
uint32_t SV_ReplyBudget(client_t *client, uint32_t largest);
// A new connection starts its sign-on from the beginning, now.
void SV_SignonReset(client_t *client);
// A reconnect of a client not in the game starts the sequence again, on
// the allowance it has left.
void SV_SignonRestart(client_t *client);
// A connected client over UDP that has stopped moving through its sign-on
// (null when it still is): how, for the log, and what it is told.
struct sv_stall_t {
  const char *log;
  const char *told;
  bool spent;  // it used up its sign-on allowance (not a wait for its player)
};
const sv_stall_t *SV_SignonStalled(const client_t *client);
// A connected client that the game's clock waits for: one over UDP only
// once it has taken a step and while it goes on taking them.
bool SV_SignonLoading(const client_t *client);

// What clients may cost the server (sv_budget.cpp): a packet is handled
// between SV_BudgetBegin (false: its record's share of the server's time,
// or all records' together, is used up, and the packet is dropped) and
// SV_BudgetEnd; SV_BudgetSpent tells a long message to stop. Commands for
// the game take a turn each.
bool SV_BudgetBegin(const client_t *client);
bool SV_BudgetSpent(const client_t *client);
void SV_BudgetEnd(const client_t *client);
bool SV_TakeCommandTurn(const client_t *client);
void SV_BudgetReset();  // a new server: no record has used anything

// What one player makes everyone receive (sv_talk.cpp): false when its
// line is dropped for coming too fast, the player told once a run. Reports
// of a finished download count apart from progress, so a download that had
// to start over still ends with its "has the map".
enum sv_talk_t : uint32_t { TALK_CHAT = 0, TALK_PROGRESS = 1, TALK_READY = 2, TALK_KINDS = 3 };
bool SV_MayTalk(client_t *client, sv_talk_t kind);
void SV_TalkReset();  // a new server: everyone may talk

// ---------------------------------------------------------------------------
// Admission, connectionless packets and drops (sv_connect.cpp, sv_drop.cpp)

void SV_ConnectionlessPacket(netadr_t from, sizebuf_t *message);
void SV_DirectConnect(netadr_t from, const char *userinfo, uint32_t attempt);
// A free client record taken for a peer at from: cleared, connected, its
// channel set up and counted in numclients; null when all are taken.
client_t *SV_OpenClientRecord(netadr_t from, const char *userinfo, uint32_t attempt);
void SV_ClientConnect();
void SV_ReplyConnect(client_t *client);
// "client_reject" with the reason, to the attempt of a peer turned away.
void SV_RejectConnect(netadr_t to, uint32_t attempt, const char *reason);
// Gives a record that has no map player the first free seat; false when
// every seat is taken or held.
bool SV_SeatClient(client_t *client);
void SV_ReplyInfo(netadr_t to);
void SV_UserinfoValue(const char *userinfo, const char *key, char *out, size_t size);
void SV_UserinfoName(const char *userinfo, char *out, size_t size);
void SV_DropClient(client_t *client);
void SV_DropClientNotify(client_t *client, bool notify);
// A drop the client is told the reason of, with its svc_disconnect.
void SV_DropClientWithReason(client_t *client, const char *reason);
void SV_ReapZombieClients();
client_t *SV_FindClientByAddr(netadr_t address);
void SV_ClearClient(client_t *client);
void SV_ShrinkNumClients();
uint32_t SV_ClientIndex(const client_t *client);
bool SV_ClientIsLoopback(const client_t *client);
bool SV_ClientInUse(const client_t *client);  // connected or spawned
void SV_SetupWriteBuffer();
void SV_TransmitClient(client_t *client);

// Rejoin holds (sv_rejoin.cpp).
void SV_RejoinReset(bool draw_game_id);
// The rejoin path of "connect"; true when it took the packet.
bool SV_RejoinConnect(netadr_t from, const char *userinfo, uint32_t attempt);
uint64_t SV_RejoinRandom();
void SV_RejoinBegin(client_t *client);
void SV_RejoinDrop(client_t *client);
// A player's own "disconnect": the drop gives its seat up at once.
void SV_RejoinLeave(client_t *client);
void SV_RejoinFrame();
uint32_t SV_RejoinHeldCount();
// A seat kept for its player: held after a drop, or taken by a rejoin.
bool SV_RejoinSeatReserved(uint32_t player);
// A given-up seat taken by someone new forgets the player it had.
void SV_RejoinReleaseSeat(uint32_t player);
// Tests: forget every address's connect count.
void SV_ResetConnectRates();
// An address whose connection was dropped for a stalled sign-on gets no
// new record until a whole sign-on allowance has passed.
void SV_RememberStalledSignon(netadr_t from);

// ---------------------------------------------------------------------------
// Snapshots, rate and the loading screen (sv_snapshot.cpp, sv_loading.cpp)

void SV_CreateBaseline();
void SV_SendClientMessages();
void SV_SendClientDatagram(client_t *client);
void SV_BuildClientFrame(client_t *client);
void SV_WriteFrameToClient(client_t *client, sizebuf_t *message);
void SV_AcknowledgeFrames(client_t *client);
void SV_ResetDeltaBase(client_t *client);
void SV_FreeClientFrames(client_t *client);
bool SV_BuildLoadingScreen();
// The loading screen to a client, once a connection; what the reliable
// bytes waiting leave no room for goes on in the message pass
// (SV_ContinueLoadingScreen).
void SV_SendLoadingScreen(client_t *client);
void SV_ContinueLoadingScreen(client_t *client);
void SV_PublishLoadingProgress();
void SV_FreeLoadingLayout();
void SV_FreeBaselines();
// The client-entity ring and the state ring, sized for max_clients; false
// (and said) when there is no memory for them.
bool SV_AllocClientEntities(uint32_t max_clients);
void SV_FreeClientEntities();
// Puts a state into the state ring and gives its record.
inline uint32_t SV_PushClientState(const entity_state_t *state) {
  uint32_t at = svs.client_state_at;
  svs.client_states[at] = *state;
  svs.next_client_state++;
  svs.client_state_at = at + 1 == svs.num_client_states ? 0 : at + 1;
  return at;
}
// MSG_WriteDeltaEntity with the bytes of a delta kept by entity, so players
// sent the same change of the same entity share its encoding.
bool SV_WriteEntityDelta(sizebuf_t *message, const entity_state_t *from, const entity_state_t *to, bool always);
void SV_FreeEntityMemos();
// Sharing by tag: a snapshot pass starts with SV_BeginEntityPass (edicts may
// have changed since the last), which gives the pass's tag. The first time
// a pass sees an edict its state goes into the state ring (SV_PassState
// gives that record, null without the memos). A player's copy of it refers
// to that record with the pass's tag when it is that state (the same for
// every player the game did not customize it for), or that state marked as
// the player's own; else it is a record of its own, tag 0. Records of one
// tag and number hold the same bytes, so a delta between two tags is
// encoded once and written for every player that needs it.
uint32_t SV_BeginEntityPass();
const entity_state_t *SV_PassState(int32_t number, const entity_state_t *state);
constexpr uint32_t SV_TAG_MARKED = 1;
// A state is copied and compared in the same pieces: sixteen bytes at a
// time and the last eight alone. A load that spans two stores of the copy
// just made waits for both to reach the cache; one that matches a store is
// served from it at once.
constexpr size_t SV_STATE_WHOLE = sizeof(entity_state_t) / 16 * 16;
static_assert(sizeof(entity_state_t) - SV_STATE_WHOLE == 8);
inline void SV_CopyState(entity_state_t *to, const entity_state_t *from) {
  auto *out = reinterpret_cast<uint8_t *>(to);
  const auto *in = reinterpret_cast<const uint8_t *>(from);
#pragma GCC unroll 8
  for (size_t k = 0; k < SV_STATE_WHOLE; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k)));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + SV_STATE_WHOLE),
                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + SV_STATE_WHOLE)));
}
// The tag of a player's copy of the pass's state, before the viewer's mark
// is added to it (marked): 0 when the game changed it. It runs once a
// player and entity, so it is a straight line of loads in SV_CopyState's
// pieces, and no early way out.
inline uint32_t SV_TagCopy(uint32_t pass_tag, const entity_state_t *pass_state, const entity_state_t *copy,
                           bool marked) {
  const auto *a = reinterpret_cast<const uint8_t *>(pass_state);
  const auto *b = reinterpret_cast<const uint8_t *>(copy);
  auto chunk = [&](size_t k) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k)));
  };
  // The upper halves of the last piece load as zeros on both sides.
  __m128i same = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + SV_STATE_WHOLE)),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + SV_STATE_WHOLE)));
#pragma GCC unroll 8
  for (size_t k = 0; k < SV_STATE_WHOLE; k += 16) same = _mm_and_si128(same, chunk(k));
  // Marking a state that has the mark already changes nothing.
  uint32_t variant = marked && !(pass_state->renderfx & 1) ? SV_TAG_MARKED : 0;
  return _mm_movemask_epi8(same) == 0xffff ? pass_tag | variant : 0;
}
// The state a frame's entity stands for: its record, or a copy of it with
// the mark added in scratch when its tag says so.
const entity_state_t *SV_EntityState(const sv_entity_ref_t *entity, entity_state_t *scratch);
bool SV_WriteTaggedDelta(sizebuf_t *message, const sv_entity_ref_t *from, const sv_entity_ref_t *to);
// A newcomer from its baseline (always written).
void SV_WriteTaggedAddition(sizebuf_t *message, const entity_state_t *baseline, const sv_entity_ref_t *to);
// The changes of the running pass from the last, end to end: every player
// whose base is the last pass is sent most of them, in number order, so a
// stretch of entities given them goes out as one copy of the stretch's
// bytes. An edict's entry is where its change lies; its change serves a
// pair of states both marked too when renderfx is the same in both (the
// mark is then in neither delta).
struct sv_pass_entry_t {
  uint32_t pass;  // the pass it is of
  uint32_t index;
};
struct sv_pass_changes_t {
  uint32_t from, to;  // the tags of the last pass and this one (0: none)
  int32_t count;      // of edicts the entries are by number
  const sv_pass_entry_t *entry;  // by edict number
  const uint32_t *offset;        // by index: its bytes start; the next's end them
  const uint8_t *marked_too;     // by index
  const uint8_t *bytes;
};
sv_pass_changes_t SV_PassChanges();
// The index of the change of the running pass that is the delta between
// two frame entities, when there is one.
inline bool SV_PassChangeOf(const sv_pass_changes_t &changes, const sv_entity_ref_t *from, const sv_entity_ref_t *to,
                            uint32_t *index) {
  uint32_t variant = to->tag & SV_TAG_MARKED;
  if ((to->tag ^ variant) != changes.to || from->tag != (changes.from | variant) || !changes.to) return false;
  int32_t number = to->number;
  if (number < 0 || number >= changes.count) return false;
  const sv_pass_entry_t &entry = changes.entry[number];
  if (entry.pass != changes.to || (variant && !changes.marked_too[entry.index])) return false;
  *index = entry.index;
  return true;
}
// The changes first to last - 1 into a message, as SV_WriteTaggedDelta
// would write each.
void SV_WritePassChanges(sizebuf_t *message, const sv_pass_changes_t &changes, uint32_t first, uint32_t last);

// ---------------------------------------------------------------------------
// Output relay for the game module (sv_relay.cpp)

void PF_Write(int kind, const void *value);
void PF_Unicast(edict_t *edict);
void PF_Multicast();
void SV_StartSoundPolicy(const float *origin, edict_t *entity, uint32_t flags, int sound, const sound_policy_t *policy,
                         float volume, float attenuation, float offset);
void SV_MinimapPing(edict_t *entity, const float *position, uint32_t colour, uint32_t flags, float duration);
client_t *SV_ClientForEntityRecipient(edict_t *entity);

// ---------------------------------------------------------------------------
// Area grid (sv_world.cpp)

void SV_ClearWorld();
void SV_LinkEntity(edict_t *edict);
void SV_UnlinkEntity(edict_t *edict);
int SV_AreaEdicts(const float *rect, edict_t **list, int max, area_filter_t filter);

// ---------------------------------------------------------------------------
// Lobby (sv_lobby.cpp, sv_lobby_cmds.cpp, sv_lobby_apply.cpp)

bool SV_BeginLobby(const char *map, bool local);
void SV_LobbyInit(const char *map);
void SV_LobbyClientInit(client_t *client, const char *userinfo);
void SV_LobbySetConfig(uint32_t speed, uint32_t slots, const char *name);
void SV_LobbySetSlot(uint32_t row, const lobby_slot_t *record);
bool SV_LobbyAssignClient(uint32_t client, bool prefer_player);
bool SV_LobbyAssignClientToSlot(uint32_t client, uint32_t slot);
void SV_LobbyRemoveClient(uint32_t client);
bool SV_LobbyHoldsSlot(const client_t *client);
void SV_LobbyBroadcastSetup();
void SV_LobbyWriteSetup(client_t *client);
void SV_LobbyUpdateWaiting();
bool SV_LobbyMapsReady();
void SV_LobbySanitizeText(const char *text, char *out, size_t size);
void SV_LobbyBroadcastChatFrom(uint32_t from, const char *name, const char *text);
void SV_MapTransferAnnounce(const client_t *client, const char *text);
void PF_ApplyLobbySettings(map_info_t *info);
void SV_LobbySayClient_f(client_t *client, int argc, const char *const *argv);
void SV_MapReady_f(client_t *client, int argc, const char *const *argv);
void SV_MapProgress_f(client_t *client, int argc, const char *const *argv);
void SV_StartLobby_f();
void SV_LobbyConfig_f();
void SV_LobbySlot_f();
void SV_LobbySay_f();
void SV_LobbyDrop_f();

// ---------------------------------------------------------------------------
// Map transfer (sv_mapxfer.cpp)

// What the map transfer may send, in bytes a second (the cvars
// sv_mapxfer_client_rate and sv_mapxfer_total_rate): each player's budget
// fetches an 8 MB map in under 3 s on a LAN; the server's keeps many
// downloads at once below a 100 Mbit/s uplink.
constexpr int SV_MAPXFER_CLIENT_RATE = 3000000;
constexpr int SV_MAPXFER_TOTAL_RATE = 6000000;

bool SV_MapTransferLoad();
uint32_t SV_MapTransferCrc();
void SV_MapTransferReset();
void SV_MapTransferRequest(netadr_t from, uint32_t offset);
// Every server frame: the requests that waited for their budget.
void SV_MapTransferFrame();
// Milliseconds until a waiting request can be served; UINT32_MAX for none.
uint32_t SV_MapTransferDue();
// Tests: every budget full again and no request waiting.
void SV_MapTransferForgetBudgets();

// ---------------------------------------------------------------------------
// Sessions and saves (sv_session.cpp, sv_save.cpp)

constexpr uint32_t SV_SESSION_PRESENTATIONS = 16;
extern session_request_t sv_session_transition;  // kind 0: none pending
extern session_request_t sv_session_presentation[SV_SESSION_PRESENTATIONS];
extern uint32_t sv_session_presentation_count;

void PF_RequestSession(uint32_t kind, const char *name);
bool SV_TakeSessionTransition(session_request_t *out);
bool SV_TakeSessionPresentation(session_request_t *out);
void SV_ClearSessionRequests();
bool SV_ExecuteSessionTransition(const session_request_t *request, void (*prepare)(const char *map));
bool SV_ProcessDedicatedSession();
bool SV_SavePath(const char *name, char *path);  // path holds 256 bytes
bool SV_SaveNamed(const char *name);
void SV_SaveGame_f();
bool SV_GetSaveMap(const char *name, char *out, size_t size);
bool SV_GetScriptSaveMap(const char *name, char *out, size_t size);
bool SV_LoadGame(const char *name, const char *map);
bool SV_LoadScriptGame(const char *name, const char *map);
bool SV_RestoreSaveFile(const char *path, const char *name, const char *map, int phase);
