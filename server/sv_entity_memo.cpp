// Entity deltas shared between players: in one frame most players' snapshots
// carry the same change of the same entity against the same base, so the
// bytes of a delta are kept by entity and written again while its base and
// its new state are the same.
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

namespace {
// An entity delta is its 6-byte header and at most 84 bytes of fields.
constexpr uint32_t MEMO_BYTES = 128;

struct entity_memo_t {
  entity_state_t from;
  entity_state_t to;
  uint8_t valid;
  uint8_t always;
  uint8_t wrote;  // the delta said something
  uint8_t length;
  uint8_t bytes[MEMO_BYTES];
};

entity_memo_t *memos;
int32_t memo_count;

// One memo an edict: kept by content, so nothing needs clearing between
// frames, only when the number of edicts changes.
bool ensure_memos() {
  int32_t wanted = ge ? ge->max_edicts : 0;
  if (wanted == memo_count) return memos != nullptr;
  SV_FreeEntityMemos();
  if (wanted <= 0) return false;
  memos = static_cast<entity_memo_t *>(MemAlloc(sizeof(entity_memo_t) * static_cast<size_t>(wanted)));
  if (memos) memo_count = wanted;
  return memos != nullptr;
}
}  // namespace

void SV_FreeEntityMemos() {
  MemFree(memos);
  memos = nullptr;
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
  bool same = memo.valid && memo.always == static_cast<uint8_t>(always) &&
              memcmp(&memo.to, to, sizeof(*to)) == 0 && memcmp(&memo.from, from, sizeof(*from)) == 0;
  if (!same) {
    sizebuf_t scratch;
    SZ_Init(&scratch, memo.bytes, sizeof(memo.bytes));
    bool wrote = MSG_WriteDeltaEntity(&scratch, from, to, always);
    if (scratch.overflowed) {
      memo.valid = 0;
      return MSG_WriteDeltaEntity(message, from, to, always);
    }
    memo.from = *from;
    memo.to = *to;
    memo.always = static_cast<uint8_t>(always);
    memo.wrote = wrote;
    memo.length = static_cast<uint8_t>(scratch.cursize);
    memo.valid = 1;
  }
  if (memo.length) SZ_Write(message, memo.bytes, memo.length);
  return memo.wrote;
}
