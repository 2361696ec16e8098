// Entity deltas shared between players: in one frame most players' snapshots
// carry the same change of the same entity against the same base, so the
// bytes of a delta are kept by entity and written again while its base and
// its new state are the same. Two keys: the content of both states (any
// pair), and the pass tags of both (states as every player got them),
// which settle a match with two compares instead of reading both states.
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

namespace {
// An entity delta is its 6-byte header and at most 84 bytes of fields.
constexpr uint32_t MEMO_BYTES = 128;

template <uint32_t N>
struct kept_bytes_t {
  uint8_t valid;
  uint8_t wrote;  // the delta said something
  uint8_t length;
  uint8_t bytes[N];
};
using delta_bytes_t = kept_bytes_t<MEMO_BYTES>;

struct entity_memo_t {
  entity_state_t from;
  entity_state_t to;
  uint8_t always;
  delta_bytes_t delta;
};

// A player's copy of an edict is the pass's state, or that state marked as
// the player's own (bit 0 of renderfx, set from the edict's player mask):
// the two variants of a tag, in its low bit.
constexpr uint32_t TAG_MARKED = SV_TAG_MARKED;

// The change of one edict between two tags, one variant: a cache line, as
// every player reads one for each entity it is sent. A move takes a few
// dozen bytes; a change too large for the line is encoded each time.
struct entity_change_t {
  uint32_t from, to;
  uint8_t renderfx_kept;  // renderfx the same in both states
  kept_bytes_t<52> delta;
};
static_assert(sizeof(entity_change_t) == 64);

// The encodings of one edict, a slot per variant: its changes, and (read
// only when it comes into a view) its additions from the baseline.
struct entity_share_t {
  entity_change_t change[2];
};
struct entity_added_t {
  uint32_t to[2];
  delta_bytes_t delta[2];
};

// Where each edict's state as the last pass that saw it lies in the state
// ring, and that pass: every player's copy is held against it.
struct pass_seen_t {
  uint32_t pass;
  uint32_t at;     // its record
  uint32_t index;  // its running index, which tells whether it is still there
};

entity_memo_t *memos;
entity_share_t *shares;
entity_added_t *additions;
pass_seen_t *seen;
int32_t memo_count;
// The running pass's changes from the last, in the order it first saw the
// edicts (for most games, number order): an edict's entry, each change's
// place and whether it serves marked pairs, and the bytes end to end.
constexpr uint32_t CHANGE_BYTES = sizeof(entity_change_t::delta.bytes);
sv_pass_entry_t *change_entries;
uint32_t *change_offsets;
uint8_t *change_marked_too;
uint8_t *change_bytes;
uint32_t change_count;
// Even, never 0 and never reused while a map runs: with its variant a tag
// names one state of an edict.
uint32_t pass_tag;

// One memo and one share an edict: kept by content and tag, so nothing needs
// clearing between frames, only when the number of edicts changes.
bool ensure_memos_slow();

// Asked once a player and entity: the usual answer inline.
inline bool ensure_memos() {
  if (memos && ge && ge->max_edicts == memo_count) return true;
  return ensure_memos_slow();
}

bool ensure_memos_slow() {
  int32_t wanted = ge ? ge->max_edicts : 0;
  if (wanted == memo_count) return memos != nullptr;
  SV_FreeEntityMemos();
  if (wanted <= 0) return false;
  memos = static_cast<entity_memo_t *>(MemAlloc(sizeof(entity_memo_t) * static_cast<size_t>(wanted)));
  shares = static_cast<entity_share_t *>(MemAlloc(sizeof(entity_share_t) * static_cast<size_t>(wanted)));
  additions = static_cast<entity_added_t *>(MemAlloc(sizeof(entity_added_t) * static_cast<size_t>(wanted)));
  seen = static_cast<pass_seen_t *>(MemAlloc(sizeof(pass_seen_t) * static_cast<size_t>(wanted)));
  size_t count = static_cast<size_t>(wanted);
  change_entries = static_cast<sv_pass_entry_t *>(MemAlloc(sizeof(sv_pass_entry_t) * count));
  change_offsets = static_cast<uint32_t *>(MemAlloc(sizeof(uint32_t) * (count + 1)));
  change_marked_too = static_cast<uint8_t *>(MemAlloc(count));
  change_bytes = static_cast<uint8_t *>(MemAlloc(CHANGE_BYTES * count));
  change_count = 0;
  if (!memos || !shares || !additions || !seen || !change_entries || !change_offsets || !change_marked_too ||
      !change_bytes) {
    SV_FreeEntityMemos();
    return false;
  }
  memo_count = wanted;
  return true;
}

// Encodes into the kept bytes; false when they would not hold the delta.
template <uint32_t N>
bool encode(kept_bytes_t<N> *kept, const entity_state_t *from, const entity_state_t *to, bool always) {
  sizebuf_t scratch;
  SZ_Init(&scratch, kept->bytes, sizeof(kept->bytes));
  bool wrote = MSG_WriteDeltaEntity(&scratch, from, to, always);
  if (scratch.overflowed) {
    kept->valid = 0;
    return false;
  }
  kept->wrote = wrote;
  kept->length = static_cast<uint8_t>(scratch.cursize);
  kept->valid = 1;
  return true;
}

// Written once a player and entity: with room for the whole kept buffer it
// is one copy of a fixed size (the bytes past the delta land in the unused
// part of the message), else the checked write.
template <uint32_t N>
[[gnu::always_inline]] inline bool write_kept(sizebuf_t *message, const kept_bytes_t<N> &kept) {
  if (message->cursize <= message->maxsize && message->maxsize - message->cursize >= N) {
    memcpy(message->data + message->cursize, kept.bytes, N);
    message->cursize += kept.length;
  } else if (kept.length) {
    SZ_Write(message, kept.bytes, kept.length);
  }
  return kept.wrote;
}

entity_share_t *share_of(int32_t number) {
  if (!ensure_memos() || number < 0 || number >= memo_count) return nullptr;
  return &shares[number];
}

}  // namespace

void SV_FreeEntityMemos() {
  MemFree(memos);
  MemFree(shares);
  MemFree(additions);
  MemFree(seen);
  MemFree(change_entries);
  MemFree(change_offsets);
  MemFree(change_marked_too);
  MemFree(change_bytes);
  memos = nullptr;
  shares = nullptr;
  additions = nullptr;
  seen = nullptr;
  change_entries = nullptr;
  change_offsets = nullptr;
  change_marked_too = nullptr;
  change_bytes = nullptr;
  change_count = 0;
  memo_count = 0;
}

bool SV_WriteEntityDelta(sizebuf_t *message, const entity_state_t *from, const entity_state_t *to, bool always) {
  static const entity_state_t empty{};
  if (!from) from = &empty;
  // An unchanged entity writes nothing: one compare, no memo.
  if (!always && memcmp(from, to, sizeof(*to)) == 0) return false;
  int32_t number = to->number;
  if (!ensure_memos() || number < 0 || number >= memo_count) return MSG_WriteDeltaEntity(message, from, to, always);
  entity_memo_t &memo = memos[number];
  bool same = memo.delta.valid && memo.always == static_cast<uint8_t>(always) &&
              memcmp(&memo.to, to, sizeof(*to)) == 0 && memcmp(&memo.from, from, sizeof(*from)) == 0;
  if (!same) {
    if (!encode(&memo.delta, from, to, always)) return MSG_WriteDeltaEntity(message, from, to, always);
    memo.from = *from;
    memo.to = *to;
    memo.always = static_cast<uint8_t>(always);
  }
  return write_kept(message, memo.delta);
}

uint32_t SV_BeginEntityPass() {
  pass_tag += 2;
  change_count = 0;
  if (pass_tag == 0) {
    // After two billion passes the tags start over: forget every old one.
    pass_tag = 2;
    if (shares) memset(shares, 0, sizeof(entity_share_t) * static_cast<size_t>(memo_count));
    if (additions) memset(additions, 0, sizeof(entity_added_t) * static_cast<size_t>(memo_count));
    if (seen) memset(seen, 0, sizeof(pass_seen_t) * static_cast<size_t>(memo_count));
    if (change_entries) memset(change_entries, 0, sizeof(sv_pass_entry_t) * static_cast<size_t>(memo_count));
  }
  return pass_tag;
}

const entity_state_t *SV_PassState(int32_t number, const entity_state_t *state) {
  if (!pass_tag || !svs.client_states || !ensure_memos() || number < 0 || number >= memo_count) return nullptr;
  pass_seen_t &at = seen[number];
  if (at.pass != pass_tag) {
    // The state the last pass saw is still in the ring: its change to this
    // one, which every player whose base is the last frame is sent, is
    // encoded now, while both are at hand.
    bool seen_last = pass_tag > 2 && at.pass == pass_tag - 2 &&
                     svs.next_client_state - at.index <= svs.num_client_states;
    entity_state_t last;
    if (seen_last) last = svs.client_states[at.at];
    at.index = svs.next_client_state;
    at.at = SV_PushClientState(state);
    at.pass = pass_tag;
    entity_state_t *shared = &svs.client_states[at.at];
    shared->number = number;
    if (seen_last) {
      entity_change_t &kept = shares[number].change[0];
      if (encode(&kept.delta, &last, shared, false)) {
        kept.from = pass_tag - 2;
        kept.to = pass_tag;
        kept.renderfx_kept = last.renderfx == shared->renderfx;
        // And after the pass's other changes, for the stretches.
        uint32_t index = change_count++;
        uint32_t start = change_offsets[index];  // the first's is 0, from MemAlloc
        change_entries[number] = {pass_tag, index};
        change_marked_too[index] = kept.renderfx_kept;
        memcpy(change_bytes + start, kept.delta.bytes, kept.delta.length);
        change_offsets[index + 1] = start + kept.delta.length;
      }
    }
  }
  return &svs.client_states[at.at];
}

sv_pass_changes_t SV_PassChanges() {
  if (!change_entries || pass_tag <= 2) return {0, 0, 0, nullptr, nullptr, nullptr, nullptr};
  return {pass_tag - 2, pass_tag, memo_count, change_entries, change_offsets, change_marked_too, change_bytes};
}

void SV_WritePassChanges(sizebuf_t *message, const sv_pass_changes_t &changes, uint32_t first, uint32_t last) {
  uint32_t start = changes.offset[first], length = changes.offset[last] - start;
  if (message->cursize <= message->maxsize && message->maxsize - message->cursize >= length) {
    memcpy(message->data + message->cursize, changes.bytes + start, length);
    message->cursize += length;
    return;
  }
  // Without room, one by one, as each would have been written.
  for (uint32_t k = first; k < last; k++)
    if (uint32_t one = changes.offset[k + 1] - changes.offset[k]) SZ_Write(message, changes.bytes + changes.offset[k], one);
}

const entity_state_t *SV_EntityState(const sv_entity_ref_t *entity, entity_state_t *scratch) {
  const entity_state_t *state = &svs.client_states[entity->state];
  if (!(entity->tag & TAG_MARKED)) return state;
  *scratch = *state;
  scratch->renderfx |= 1;
  return scratch;
}

bool SV_WriteTaggedDelta(sizebuf_t *message, const sv_entity_ref_t *from_entity, const sv_entity_ref_t *to_entity) {
  uint32_t from_tag = from_entity->tag, to_tag = to_entity->tag;
  int32_t number = to_entity->number;
  entity_state_t from_scratch, to_scratch;
  // Tags are given only while the shares exist, and the shares of a new
  // count start empty, so a bounds check is all a tagged pair needs.
  if (!from_tag || !to_tag || !shares || number < 0 || number >= memo_count)
    return SV_WriteEntityDelta(message, SV_EntityState(from_entity, &from_scratch),
                               SV_EntityState(to_entity, &to_scratch), false);
  if (from_tag == to_tag) return false;  // the same state
  entity_share_t &share = shares[number];
  uint32_t variant = to_tag & TAG_MARKED;
  entity_change_t &kept = share.change[variant];
  if (kept.delta.valid && kept.from == from_tag && kept.to == to_tag) return write_kept(message, kept.delta);
  // Both states marked, or both not, and the mark the only difference from
  // the other variant's pair: when renderfx stays the same it is not in the
  // delta, which is then the other's byte for byte. Both variants exist only
  // for states without the mark, so renderfx stays in one pair exactly when
  // it stays in the other.
  const entity_change_t &other = share.change[variant ^ TAG_MARKED];
  if ((from_tag & TAG_MARKED) == variant && other.delta.valid && other.from == (from_tag ^ TAG_MARKED) &&
      other.to == (to_tag ^ TAG_MARKED) && other.renderfx_kept)
    return write_kept(message, other.delta);
  const entity_state_t *from = SV_EntityState(from_entity, &from_scratch);
  const entity_state_t *to = SV_EntityState(to_entity, &to_scratch);
  if (!encode(&kept.delta, from, to, false)) return MSG_WriteDeltaEntity(message, from, to, false);
  kept.from = from_tag;
  kept.to = to_tag;
  kept.renderfx_kept = from->renderfx == to->renderfx;
  return write_kept(message, kept.delta);
}

void SV_WriteTaggedAddition(sizebuf_t *message, const entity_state_t *baseline, const sv_entity_ref_t *to_entity) {
  entity_state_t scratch;
  const entity_state_t *to = SV_EntityState(to_entity, &scratch);
  uint32_t to_tag = to_entity->tag;
  entity_added_t *added = to_tag && share_of(to->number) ? &additions[to->number] : nullptr;
  if (!added) {
    SV_WriteEntityDelta(message, baseline, to, true);
    return;
  }
  uint32_t variant = to_tag & TAG_MARKED;
  delta_bytes_t &kept = added->delta[variant];
  if (!kept.valid || added->to[variant] != to_tag) {
    if (!encode(&kept, baseline, to, true)) {
      MSG_WriteDeltaEntity(message, baseline, to, true);
      return;
    }
    added->to[variant] = to_tag;
  }
  write_kept(message, kept);
}
