// Snapshots: after every game frame each spawned client gets its player
// state and the entities it may see, as deltas against the last frame it
// acknowledged; the message pass also keeps quiet connections alive.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
constexpr float SV_CULL_DISTANCE = 1500;  // without the game's say, farther is not seen
constexpr float SV_NEAR_DISTANCE = 256;
constexpr float SV_SCREEN_DISTANCE_X = 2048;
constexpr float SV_SCREEN_DISTANCE_Y = 1536;

const entity_state_t zero_entity{};
uint8_t datagram[MAX_CLIENT_DATAGRAM];

// The frame this client acknowledged, when it can still serve as a delta
// base: not too old, its entities still in the ring, and the same frame.
const client_frame_t *delta_base(const client_t *client) {
  if (client->lastframe < 0) return nullptr;
  if (client->frames_built - client->acked_built >= UPDATE_BACKUP - 2) return nullptr;
  const client_frame_t *frame = &client->frames[client->acked_slot & UPDATE_MASK];
  if (!frame->valid || frame->frame_number != static_cast<uint32_t>(client->lastframe)) return nullptr;
  if (svs.next_client_entities - frame->first_entity > svs.num_client_entities) return nullptr;
  if (svs.next_client_state - frame->first_state > svs.num_client_states) return nullptr;
  return frame;
}

const entity_state_t *baseline_for(int number) {
  if (!sv.baselines || !ge || number < 0 || number >= ge->max_edicts) return &zero_entity;
  return &sv.baselines[number];
}

// What sv_debug_entities shows of the changes in one frame.
struct entity_log_t {
  int level;
  uint32_t frame;
  int added, removed, changed;
};

void log_add(entity_log_t *log, const entity_state_t *e) {
  log->added++;
  if (log->level)
    fprintf(stderr, "SV entity add frame=%u ent=%d model=%u class=%u origin=(%.1f %.1f %.1f) radius=%.1f\n", log->frame,
            e->number, e->model, static_cast<uint32_t>(e->class_id), e->origin[0], e->origin[1], e->origin[2],
            e->radius);
}

void log_change(entity_log_t *log, const entity_state_t *from, const entity_state_t *to) {
  log->changed++;
  if (log->level && (from->model != to->model || from->class_id != to->class_id))
    fprintf(stderr, "SV entity change frame=%u ent=%d model=%u->%u class=%u->%u\n", log->frame, to->number,
            from->model, to->model, static_cast<uint32_t>(from->class_id), static_cast<uint32_t>(to->class_id));
}

void log_remove(entity_log_t *log, const entity_state_t *e) {
  log->removed++;
  if (log->level)
    fprintf(stderr, "SV entity remove frame=%u ent=%d model=%u class=%u origin=(%.1f %.1f %.1f)\n", log->frame,
            e->number, e->model, static_cast<uint32_t>(e->class_id), e->origin[0], e->origin[1], e->origin[2]);
}

// The merge of the base frame's entities and the new frame's, both in
// number order: deltas for those in both, baselines for newcomers, a
// removal for those that left. The numbers and tags lead the merge; a
// state itself is read only when its delta is not shared yet. A stretch of
// entities whose deltas are the pass's changes one after another goes out
// as one copy (not while the log, which counts each, is on).
void write_packet_entities(sizebuf_t *message, const client_frame_t *from, const client_frame_t *to) {
  entity_log_t log{Cvar_Integer("sv_debug_entities", 0), to->frame_number, 0, 0, 0};
  MSG_WriteByte(message, svc_packet_entities);
  const uint32_t size = svs.num_client_entities;
  const sv_entity_ref_t *entities = svs.client_entities;
  const entity_state_t *states = svs.client_states;
  const sv_pass_changes_t changes = log.level ? sv_pass_changes_t{} : SV_PassChanges();
  uint32_t stretch_first = 0, stretch_end = 0;  // the changes not written yet
  auto write_stretch = [&]() {
    if (stretch_end > stretch_first) SV_WritePassChanges(message, changes, stretch_first, stretch_end);
    stretch_first = stretch_end = 0;
  };
  uint32_t old_count = from ? from->num_entities : 0;
  uint32_t now_at = size ? to->first_entity % size : 0, old_at = from && size ? from->first_entity % size : 0;
  uint32_t i = 0, j = 0;
  const int32_t none = 0x7fffffff;
  while (i < to->num_entities || j < old_count) {
    const sv_entity_ref_t *now = &entities[now_at], *old = &entities[old_at];
    int32_t new_number = i < to->num_entities ? now->number : none;
    int32_t old_number = j < old_count ? old->number : none;
    uint32_t change;
    if (new_number == old_number && SV_PassChangeOf(changes, old, now, &change)) {
      if (change != stretch_end || stretch_end == stretch_first) {
        write_stretch();
        stretch_first = change;
      }
      stretch_end = change + 1;
      i++;
      j++;
    } else if (new_number == old_number) {
      write_stretch();
      // What the log shows of a state never depends on the mark.
      if (SV_WriteTaggedDelta(message, old, now)) log_change(&log, &states[old->state], &states[now->state]);
      i++;
      j++;
    } else if (new_number < old_number) {
      write_stretch();
      SV_WriteTaggedAddition(message, baseline_for(new_number), now);
      log_add(&log, &states[now->state]);
      i++;
    } else {
      write_stretch();
      MSG_WriteLong(message, static_cast<int32_t>(0x80000000u));
      MSG_WriteShort(message, old_number);
      log_remove(&log, &states[old->state]);
      j++;
    }
    if (new_number <= old_number && ++now_at == size) now_at = 0;
    if (new_number >= old_number && ++old_at == size) old_at = 0;
  }
  write_stretch();
  MSG_WriteEntityBits(message, 0, 0);
  if (log.level > 1 && (log.added || log.removed || log.changed))
    fprintf(stderr, "SV entity summary frame=%u add=%d remove=%d change=%d to=%u from=%d\n", log.frame, log.added,
            log.removed, log.changed, to->num_entities, from ? static_cast<int32_t>(from->frame_number) : -1);
}

// One entity that may go into a frame, ranked by closeness tier.
struct candidate_t {
  edict_t *edict;
  float distance;  // squared, to the viewer
  uint8_t important;
  uint8_t tier;  // 0..3, higher is better
};
static_assert(sizeof(candidate_t) == 16);
candidate_t candidates[SV_MAX_CANDIDATES];
// While every candidate fits they are kept in number order, and their
// numbers beside them spare a division each when they are copied.
int32_t candidate_numbers[SV_MAX_CANDIDATES];

// Without branches: positions come in no order, so a branch a test would
// mostly guess wrong.
uint8_t tier_of(float dx, float dy, bool important, bool owned) {
  float ax = std::fabs(dx), ay = std::fabs(dy);
  bool near = !important & (ax <= SV_NEAR_DISTANCE) & (ay <= SV_NEAR_DISTANCE);
  bool screen = (ax <= SV_SCREEN_DISTANCE_X) & (ay <= SV_SCREEN_DISTANCE_Y);
  uint8_t tier = owned ? 1 : 0;
  tier = screen ? 2 : tier;
  return near ? 3 : tier;
}

// Whether an edict goes to any player: in use, not hidden, and with
// something to show or play; and to this one, wherever it lies: also not
// another's own. The tests are joined without branches for the scan's sake.
bool sendable(const edict_t *edict) {
  return (edict->inuse != 0) & !(edict->svflags & SVF_NOCLIENT) &
         ((edict->s.model | edict->s.sound | edict->s.event) != 0);
}

bool sent_to(const edict_t *edict, bool owned) { return sendable(edict) & (owned | !(edict->svflags & SVF_OWNER_ONLY)); }

// Within the cull distance of the viewer on both axes.
bool within_cull(float dx, float dy) {
  return !(std::fabs(dx) > SV_CULL_DISTANCE) & !(std::fabs(dy) > SV_CULL_DISTANCE);
}

candidate_t candidate_of(edict_t *edict, float dx, float dy, bool important, bool owned) {
  candidate_t c;
  c.edict = edict;
  c.distance = dx * dx + dy * dy;
  c.important = important ? 1 : 0;
  c.tier = tier_of(dx, dy, important, owned);
  return c;
}

// a ranks below b: a lower tier; in one tier unimportant below important;
// then farther below closer.
bool worse(const candidate_t &a, const candidate_t &b) {
  if (a.tier != b.tier) return a.tier < b.tier;
  if (a.important != b.important) return !a.important;
  return a.distance > b.distance;
}

// The heap keeps the worst kept candidate at its root.
void heap_sift_down(uint32_t at, uint32_t count) {
  for (;;) {
    uint32_t child = at * 2 + 1;
    if (child >= count) return;
    if (child + 1 < count && worse(candidates[child + 1], candidates[child])) child++;
    if (!worse(candidates[child], candidates[at])) return;
    std::swap(candidates[child], candidates[at]);
    at = child;
  }
}

void heap_push(uint32_t count, const candidate_t &c) {
  uint32_t at = count;
  candidates[at] = c;
  while (at > 0) {
    uint32_t parent = (at - 1) / 2;
    if (!worse(candidates[at], candidates[parent])) return;
    std::swap(candidates[at], candidates[parent]);
    at = parent;
  }
}

// The edicts a game that takes no part in the scan (no EntityVisible, no
// EntityImportant) may send to some player, with what the scan asks of
// them, in number order: taken once a snapshot pass, since nothing changes
// an edict while the pass runs, and 16 bytes each, so that each player's
// scan runs through a small array instead of every edict.
struct sendable_t {
  float x, y;
  int32_t number;
  uint32_t who;  // its player in the low byte, SENDABLE_OWNER_ONLY above
};
static_assert(sizeof(sendable_t) == 16);
constexpr uint32_t SENDABLE_PLAYER = 0xff;
constexpr uint32_t SENDABLE_OWNER_ONLY = 0x100;
// Beside each, what its copies are made from: the record of its state as
// the pass took it, and its player mask.
struct sendable_state_t {
  uint32_t state;
  uint32_t mask;
};
sendable_t *sendables;
sendable_state_t *sendable_states;
int32_t sendable_count, sendable_room;
int32_t sendable_edicts;  // num_edicts when they were taken
bool in_pass;             // a snapshot pass is running
bool sendables_taken;     // during it
bool states_taken;        // and their states with them (not without the memos)
uint32_t pass_tag;          // of the running pass
uint32_t pass_first_state;  // the state ring's running index when it began
// What the quick scan keeps: indexes into the sendables, in number order,
// with room for the four a step of the scan stores.
int32_t kept_sendables[SV_MAX_CANDIDATES + 4];

void begin_pass() {
  pass_tag = SV_BeginEntityPass();
  in_pass = true;
  sendables_taken = false;
  pass_first_state = svs.next_client_state;
}

// Takes the sendable edicts and their states; false when there is no
// memory for them.
bool take_sendables() {
  int32_t count = SV_NumEdicts();
  if (count > sendable_room) {
    MemFree(sendables);
    MemFree(sendable_states);
    // The scan reads four at a time, past the last up to three.
    sendables = static_cast<sendable_t *>(MemAlloc(sizeof(sendable_t) * (static_cast<size_t>(count) + 3)));
    sendable_states = static_cast<sendable_state_t *>(MemAlloc(sizeof(sendable_state_t) * static_cast<size_t>(count)));
    sendable_room = sendables && sendable_states ? count : 0;
    if (!sendable_room) return false;
  }
  const edict_t *first = SV_EdictNum(0);
  const auto *base = reinterpret_cast<const uint8_t *>(first);
  const size_t stride = static_cast<size_t>(ge->edict_size);
  int32_t kept = 0;
  for (int32_t number = 1; first && number < count; number++) {
    const auto *edict = reinterpret_cast<const edict_t *>(base + static_cast<size_t>(number) * stride);
    uint32_t flags = edict->svflags;
    sendable_t &e = sendables[kept];
    e.x = edict->s.origin[0];
    e.y = edict->s.origin[1];
    e.number = number;
    e.who = edict->s.player | ((flags & SVF_OWNER_ONLY) ? SENDABLE_OWNER_ONLY : 0);
    sendable_states[kept].mask = edict->player_mask;
    kept += sendable(edict);
  }
  sendable_count = kept;
  sendable_edicts = count;
  sendables_taken = in_pass;
  // Each one's state goes into the state ring once, for every player.
  states_taken = in_pass;
  for (int32_t i = 0; states_taken && i < kept; i++) {
    int32_t number = sendables[i].number;
    const entity_state_t *state = SV_PassState(number, &SV_EdictNum(number)->s);
    if (state) sendable_states[i].state = static_cast<uint32_t>(state - svs.client_states);
    states_taken = state != nullptr;
  }
  return true;
}

// The kept lanes of a step of four sendables, by the mask of those that
// passed: their places in order, and how many. The step stores all four
// places and counts only the kept.
struct alignas(16) kept_lanes_t {
  int32_t lane[4];
  uint32_t count;
};
constexpr kept_lanes_t kept_lanes_of(uint32_t mask) {
  kept_lanes_t kept{{0, 0, 0, 0}, 0};
  for (int32_t j = 0; j < 4; j++)
    if (mask & (1u << j)) kept.lane[kept.count++] = j;
  return kept;
}
constexpr kept_lanes_t kept_lanes[16] = {
    kept_lanes_of(0),  kept_lanes_of(1),  kept_lanes_of(2),  kept_lanes_of(3),  kept_lanes_of(4),  kept_lanes_of(5),
    kept_lanes_of(6),  kept_lanes_of(7),  kept_lanes_of(8),  kept_lanes_of(9),  kept_lanes_of(10), kept_lanes_of(11),
    kept_lanes_of(12), kept_lanes_of(13), kept_lanes_of(14), kept_lanes_of(15)};

// The scan of such a game: four sendable edicts a step, with no branch on
// where they lie, as every player runs through all of them. It keeps
// sendables in number order. It stops at the first edict that passes when
// a frame is full and gives its number (the end when none did): ranking
// goes on from there. -1 when the sendable edicts cannot be taken.
int32_t scan_unranked(uint32_t player, float view_x, float view_y, int32_t max_clients, uint32_t *kept) {
  *kept = 0;
  if (!(in_pass && sendables_taken) && !take_sendables()) return -1;
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 cull = _mm_set1_ps(SV_CULL_DISTANCE);
  const __m128 vx = _mm_set1_ps(view_x), vy = _mm_set1_ps(view_y);
  const __m128i viewer = _mm_set1_epi32(static_cast<int32_t>(player));
  const __m128i player_bits = _mm_set1_epi32(SENDABLE_PLAYER), owner_only = _mm_set1_epi32(SENDABLE_OWNER_ONLY);
  const __m128i clients = _mm_set1_epi32(max_clients);
  uint32_t found = 0;
  for (int32_t i = 0; i < sendable_count; i += 4) {
    const auto *at = reinterpret_cast<const float *>(&sendables[i]);
    __m128 x = _mm_loadu_ps(at), y = _mm_loadu_ps(at + 4), number_bits = _mm_loadu_ps(at + 8),
           who_bits = _mm_loadu_ps(at + 12);
    _MM_TRANSPOSE4_PS(x, y, number_bits, who_bits);
    // Not farther than the cull distance on either axis (so a NaN is near).
    __m128 within = _mm_and_ps(_mm_cmpngt_ps(_mm_and_ps(_mm_sub_ps(x, vx), magnitude), cull),
                               _mm_cmpngt_ps(_mm_and_ps(_mm_sub_ps(y, vy), magnitude), cull));
    __m128i number = _mm_castps_si128(number_bits), who = _mm_castps_si128(who_bits);
    __m128i owned = _mm_cmpeq_epi32(_mm_and_si128(who, player_bits), viewer);
    __m128i shown = _mm_cmpeq_epi32(_mm_and_si128(who, owner_only), _mm_setzero_si128());
    __m128i client = _mm_andnot_si128(_mm_cmpgt_epi32(number, clients), _mm_set1_epi32(-1));
    // Near and shown to this player: owned, or not another's own and a
    // player's edict or within the distance.
    __m128i sent = _mm_or_si128(owned, _mm_and_si128(shown, _mm_or_si128(client, _mm_castps_si128(within))));
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(sent)));
    if (sendable_count - i < 4) mask &= (1u << (sendable_count - i)) - 1;
    const kept_lanes_t &lanes = kept_lanes[mask];
    if (found + lanes.count <= SV_MAX_CANDIDATES) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(&kept_sendables[found]),
                       _mm_add_epi32(_mm_set1_epi32(i), _mm_load_si128(reinterpret_cast<const __m128i *>(lanes.lane))));
      found += lanes.count;
      continue;
    }
    // The frame fills in this step: the first that passes beyond it is where
    // ranking starts.
    for (int32_t j = 0; j < 4; j++) {
      if (!(mask & (1u << j))) continue;
      if (found == SV_MAX_CANDIDATES) {
        *kept = found;
        return sendables[i + j].number;
      }
      kept_sendables[found++] = i + j;
    }
  }
  *kept = found;
  return sendable_edicts;
}

// The frame's entity for a copy of an edict's state made for a player: the
// pass's record of that state when the copy is it, or the copy in a record
// of its own. Written in place, field by field: a record handed back whole
// would be stored in parts and read again at once as one, which stalls.
inline void refer(sv_entity_ref_t *entity, const entity_state_t *seen, entity_state_t *copy, bool marked) {
  uint32_t tag = seen ? SV_TagCopy(pass_tag, seen, copy, marked) : 0;
  entity->number = copy->number;
  entity->tag = tag;
  if (tag) {
    entity->state = static_cast<uint32_t>(seen - svs.client_states);
    return;
  }
  if (marked) copy->renderfx |= 1;
  entity->state = SV_PushClientState(copy);
}

// The frame's entities from the quick scan's sendables: each copy is made
// from the state the pass took, and only the game's hook reads the edict.
void refer_sendables(uint32_t player, uint32_t kept, uint32_t at) {
  const uint32_t size = svs.num_client_entities;
  const uint32_t bit = 1u << (player & 31);
  auto *base = reinterpret_cast<uint8_t *>(ge->edicts);
  const size_t stride = static_cast<size_t>(ge->edict_size);
  auto customize = ge->CustomizeEntityState;
  sv_entity_ref_t *entities = svs.client_entities;
  const entity_state_t *states = svs.client_states;
  for (uint32_t i = 0; i < kept; i++) {
    int32_t k = kept_sendables[i];
    const sendable_state_t &from = sendable_states[k];
    const entity_state_t *seen = &states[from.state];
    entity_state_t copy;
    SV_CopyState(&copy, seen);
    if (customize) customize(player, reinterpret_cast<edict_t *>(base + static_cast<size_t>(sendables[k].number) * stride), &copy);
    refer(&entities[at], seen, &copy, (from.mask & bit) != 0);
    if (++at == size) at = 0;
  }
}

bool keepalive_due() { return static_cast<int32_t>(svs.realtime - sv.next_keepalive) >= 0; }
}  // namespace

void SV_FreeBaselines() {
  MemFree(sv.baselines);
  sv.baselines = nullptr;
  SV_FreeEntityMemos();
}

void SV_CreateBaseline() {
  SV_FreeBaselines();
  if (!ge || ge->max_edicts <= 0) return;
  sv.baselines = static_cast<entity_state_t *>(MemAlloc(sizeof(entity_state_t) * static_cast<size_t>(ge->max_edicts)));
  if (!sv.baselines) {
    fprintf(stderr, "SV_CreateBaseline: no memory for %d baselines\n", ge->max_edicts);
    return;
  }
  int32_t count = SV_NumEdicts();
  for (int32_t i = 0; i < count; i++) {
    edict_t *edict = SV_EdictNum(i);
    if (!edict || (edict->svflags & SVF_NOCLIENT)) continue;
    sv.baselines[i] = edict->s;
    edict->s.number = i;
  }
  for (int32_t i = 0; i < ge->max_edicts; i++) sv.baselines[i].number = i;
}

bool SV_AllocClientEntities(uint32_t max_clients) {
  SV_FreeClientEntities();
  uint32_t per_frame = max_clients * 1024;
  if (per_frame < 4096) per_frame = 4096;
  svs.num_client_entities = UPDATE_BACKUP * per_frame;
  // A pass puts into the state ring at most one state for each entity its
  // frames take, so while a frame's entities are in their ring its states
  // are in theirs, given room for one pass more: a frame's states go back
  // to the start of its pass, its entities only to its own start.
  svs.num_client_states = svs.num_client_entities + MAX_SV_CLIENTS * SV_MAX_CANDIDATES;
  svs.client_entities = static_cast<sv_entity_ref_t *>(
      MemAlloc(sizeof(sv_entity_ref_t) * static_cast<size_t>(svs.num_client_entities)));
  svs.client_states =
      static_cast<entity_state_t *>(MemAlloc(sizeof(entity_state_t) * static_cast<size_t>(svs.num_client_states)));
  if (svs.client_entities && svs.client_states) return true;
  fprintf(stderr, "SV_InitGame: no memory for %u client entities\n", svs.num_client_entities);
  SV_FreeClientEntities();
  return false;
}

void SV_FreeClientEntities() {
  SV_FreeEntityMemos();  // they name records of the rings
  MemFree(sendables);
  MemFree(sendable_states);
  sendables = nullptr;
  sendable_states = nullptr;
  sendable_room = sendable_count = 0;
  MemFree(svs.client_entities);
  MemFree(svs.client_states);
  svs.client_entities = nullptr;
  svs.client_states = nullptr;
  svs.num_client_entities = svs.next_client_entities = 0;
  svs.num_client_states = svs.next_client_state = svs.client_state_at = 0;
}

void SV_FreeClientFrames(client_t *client) {
  for (client_frame_t &frame : client->frames) MSG_FreePlayerState(&frame.ps);
}

void SV_ResetDeltaBase(client_t *client) {
  client->lastframe = -1;
  client->acked_slot = 0;
  client->acked_built = 0;
  memset(client->acks, 0, sizeof(client->acks));
}

void SV_AcknowledgeFrames(client_t *client) {
  uint32_t acknowledged = client->netchan.incoming_acknowledged;
  const sv_ack_t &ack = client->acks[acknowledged & (SV_ACK_RING - 1)];
  if (ack.sequence != acknowledged || acknowledged == 0) return;
  if (client->lastframe != -1 && ack.frames_built <= client->acked_built) return;
  client->lastframe = static_cast<int32_t>(ack.frame_number);
  client->acked_slot = ack.frame_slot;
  client->acked_built = ack.frames_built;
}

void SV_BuildClientFrame(client_t *client) {
  client->frames_built++;
  uint32_t slot = (client->frames_built - 1) & UPDATE_MASK;
  client_frame_t *frame = &client->frames[slot];
  MSG_FreePlayerState(&frame->ps);
  game_client_t *viewer = SV_GameClient(client->edict);
  if (viewer)
    MSG_CopyPlayerState(&frame->ps, &viewer->ps);
  else
    memset(&frame->ps, 0, sizeof(frame->ps));
  frame->frame_number = sv.framenum;
  frame->num_entities = 0;
  frame->first_entity = 0;
  frame->valid = 1;
  if (!svs.client_entities || !ge) return;
  // A frame built outside the message pass is a pass of its own.
  bool own_pass = !in_pass;
  if (own_pass) begin_pass();
  frame->first_entity = svs.next_client_entities;
  frame->first_state = pass_first_state;

  uint32_t player = viewer ? static_cast<uint32_t>(viewer->ps.number) : (client->player > 27 ? 0 : client->player);
  float view_x = viewer ? viewer->ps.vieworigin[0] : 0.0f;
  float view_y = viewer ? viewer->ps.vieworigin[1] : 0.0f;
  int32_t max_clients = static_cast<int32_t>(SV_MaxClients());
  uint32_t kept = 0;
  bool ranked = false;
  int32_t resume = 1;
  // Numbers alone serve while the quick scan kept every edict that passed.
  bool numbered = false;
  int32_t stopped = ge->EntityVisible || ge->EntityImportant ? -1 : scan_unranked(player, view_x, view_y, max_clients, &kept);
  if (stopped >= 0) {
    resume = stopped;
    numbered = resume >= SV_NumEdicts();
    for (uint32_t i = 0; !numbered && i < kept; i++) {
      int32_t number = sendables[kept_sendables[i]].number;
      edict_t *edict = SV_EdictNum(number);
      candidate_numbers[i] = number;
      candidates[i] = candidate_of(edict, edict->s.origin[0] - view_x, edict->s.origin[1] - view_y, false,
                                   edict->s.player == player);
    }
  }
  for (int32_t number = resume; number < SV_NumEdicts(); number++) {
    edict_t *edict = SV_EdictNum(number);
    if (!edict) continue;
    bool owned = edict->s.player == player;
    if (!sent_to(edict, owned)) continue;
    float dx = edict->s.origin[0] - view_x, dy = edict->s.origin[1] - view_y;
    if (ge->EntityVisible) {
      if (!ge->EntityVisible(player, edict, number, viewer, slot) && number > max_clients) continue;
    } else if (!owned && number > max_clients && !within_cull(dx, dy)) {
      continue;
    }
    candidate_t c =
        candidate_of(edict, dx, dy, ge->EntityImportant && ge->EntityImportant(player, edict, number), owned);
    if (!ranked) {
      // While all fit, all are kept, in number order: no ranking needed.
      if (kept < SV_MAX_CANDIDATES) {
        candidate_numbers[kept] = number;
        candidates[kept++] = c;
        continue;
      }
      // From the first that does not fit on, only the best are kept: the heap
      // is built as if every one had been pushed in the order it came.
      for (uint32_t k = 1; k < kept; k++) {
        candidate_t pushed = candidates[k];
        heap_push(k, pushed);
      }
      ranked = true;
    }
    if (worse(candidates[0], c)) {
      candidates[0] = c;
      heap_sift_down(0, kept);
    }
  }
  // Edicts lie in number order in memory.
  if (ranked) {
    std::sort(candidates, candidates + kept,
              [](const candidate_t &a, const candidate_t &b) { return a.edict < b.edict; });
    for (uint32_t i = 0; i < kept; i++) candidate_numbers[i] = SV_NumForEdict(candidates[i].edict);
  }
  const uint32_t size = svs.num_client_entities;
  uint32_t at = svs.next_client_entities % size;
  if (numbered && states_taken) {
    refer_sendables(player, kept, at);
  } else {
    uint32_t bit = 1u << (player & 31);
    for (uint32_t i = 0; i < kept; i++) {
      int32_t number = numbered ? sendables[kept_sendables[i]].number : candidate_numbers[i];
      edict_t *edict = numbered ? SV_EdictNum(number) : candidates[i].edict;
      const entity_state_t *seen = SV_PassState(number, &edict->s);
      entity_state_t copy = edict->s;
      copy.number = number;
      if (ge->CustomizeEntityState) ge->CustomizeEntityState(player, edict, &copy);
      refer(&svs.client_entities[at], seen, &copy, (edict->player_mask & bit) != 0);
      if (++at == size) at = 0;
    }
  }
  svs.next_client_entities += kept;
  frame->num_entities = kept;
  if (own_pass) in_pass = false;
}

void SV_WriteFrameToClient(client_t *client, sizebuf_t *message) {
  const client_frame_t *frame = &client->frames[(client->frames_built - 1) & UPDATE_MASK];
  const client_frame_t *base = delta_base(client);
  MSG_WriteByte(message, svc_frame);
  MSG_WriteLong(message, static_cast<int32_t>(sv.framenum));
  MSG_WriteLong(message, static_cast<int32_t>(sv.time));
  MSG_WriteLong(message, base ? static_cast<int32_t>(base->frame_number) : -1);
  if (client->edict && ge && ge->WriteClientDatagram) {
    uint32_t length = ge->WriteClientDatagram(client->edict, datagram, sizeof(datagram));
    if (length > sizeof(datagram))
      fprintf(stderr, "SV_WriteFrameToClient: game datagram too large (%u)\n", length);
    else if (length)
      MSG_Write(message, datagram, length);
  }
  MSG_WriteByte(message, svc_playerinfo);
  MSG_WriteDeltaPlayerState(message, base ? &base->ps : nullptr, &frame->ps);
  write_packet_entities(message, base, frame);
  if (message->overflowed || message->cursize + 1024 >= message->maxsize)
    fprintf(stderr, "SV_WriteFrameToClient: frame=%u entities=%u old_entities=%u bytes=%u start=%u max=%u overflow=%d\n",
            frame->frame_number, frame->num_entities, base ? base->num_entities : 0, message->cursize,
            frame->first_entity, message->maxsize, message->overflowed);
}

void SV_SendClientDatagram(client_t *client) {
  bool sequenced = Netchan_IsSequenced(&client->netchan);
  int32_t rate = Cvar_Integer("sv_rate", 0);
  if (sequenced && rate > 0 && static_cast<int32_t>(svs.realtime - client->next_send_time) < 0) {
    // Over its rate: what is queued goes, the snapshot due now does not.
    SV_TransmitClient(client);
    return;
  }
  SV_BuildClientFrame(client);
  sizebuf_t *message = Netchan_Message(&client->netchan);
  SV_WriteFrameToClient(client, message);
  uint32_t slot = (client->frames_built - 1) & UPDATE_MASK;
  uint32_t frame_number = client->frames[slot].frame_number;
  if (!sequenced) {
    // Loopback never loses a packet: the frame counts as acknowledged.
    SV_TransmitClient(client);
    client->lastframe = static_cast<int32_t>(frame_number);
    client->acked_slot = slot;
    client->acked_built = client->frames_built;
    return;
  }
  uint32_t before = client->netchan.outgoing_sequence;
  uint32_t bytes = Netchan_Transmit(NET_SOURCE_SERVER, &client->netchan);
  if (client->netchan.last_unreliable_sequence == before + 1)
    client->acks[(before + 1) & (SV_ACK_RING - 1)] = {before + 1, frame_number, slot, client->frames_built};
  if (rate > 0 && bytes) {
    uint32_t from = static_cast<int32_t>(client->next_send_time - svs.realtime) > 0 ? client->next_send_time
                                                                                    : svs.realtime;
    client->next_send_time = from + static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000 / static_cast<uint32_t>(rate));
  }
}

// A player whose edict has no game client has no view to build a frame
// from; it is kept alive like a client still signing on.
static bool has_view(const client_t *client) { return SV_GameClient(client->edict) != nullptr; }

void SV_SendClientMessages() {
  SV_QueuePendingConfigStrings();
  // Players in the game see it while others load: the hold stops its
  // clock, not their snapshots.
  bool snapshots = sv.state == SS_GAME;
  bool keepalive = keepalive_due();
  begin_pass();
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state == SV_CLIENT_SPAWNED && snapshots && has_view(client)) {
      SV_SendClientDatagram(client);
      continue;
    }
    if (!SV_ClientInUse(client)) continue;
    SV_ContinueLoadingScreen(client);
    sizebuf_t *message = Netchan_Message(&client->netchan);
    if (!message->cursize && !Netchan_Reliable(&client->netchan)->cursize && !keepalive) continue;
    if (!message->cursize) MSG_WriteByte(message, svc_nop);
    SV_TransmitClient(client);
  }
  in_pass = false;
  if (keepalive) sv.next_keepalive = svs.realtime + SV_KEEPALIVE_MS;
}
