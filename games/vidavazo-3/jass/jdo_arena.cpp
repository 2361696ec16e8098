// Arenas: blocks of many small zero-filled pieces (8-byte aligned) handed out in order and
// given back all at once, or back to a mark. Parsed programs live in one
// (a token and its texts cost no block of their own), and the checker
// releases each statement it has checked.
#include <string.h>
#include <sys/mman.h>

#include "jdo_internal.h"

static const uint32_t CHUNK_HEAD = ((uint32_t)sizeof(jass_arena_chunk) + 15u) & ~15u;
static const uint32_t CHUNK_SIZE = 64 * 1024;
static const uint32_t CHUNK_GROWN_MAX = 1024 * 1024;
static const uint32_t HUGE_PAGE = 2 * 1024 * 1024;
static const uint32_t EXPECTED_MAX = 8 * 1024 * 1024;

// What a chunk counts against the arena's bound: what it can hand out.
static inline uint32_t chunk_held(const jass_arena_chunk *c) { return c->size - (c->first - CHUNK_HEAD); }

// A first chunk for what the arena expects to hold, from 1 MiB up, is laid
// on whole huge pages: one fault and one clearing for 2 MiB instead of 512
// of each. It is asked one huge page larger so that its pieces can start at
// a huge page's start; what lies before that is never touched. Without
// huge pages the kernel gives small ones, as for any chunk.
static jass_arena_chunk *expected_chunk(jass_arena *arena, uint32_t least) {
  uint64_t want = arena->expect > EXPECTED_MAX ? EXPECTED_MAX : arena->expect;
  want = (want + HUGE_PAGE - 1) & ~(uint64_t)(HUGE_PAGE - 1);
  if (want < least || (arena->limit && arena->bytes + want > arena->limit)) return nullptr;
  auto *c = (jass_arena_chunk *)jass_alloc((uint32_t)want + HUGE_PAGE);
  if (!c) return nullptr;
  uintptr_t start = ((uintptr_t)c + CHUNK_HEAD + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
  madvise((void *)start, want, MADV_HUGEPAGE);
  c->first = (uint32_t)(start - (uintptr_t)c);
  c->size = c->first + (uint32_t)want;  // what lies past the huge pages is neither used nor counted
  return c;
}

// A chunk with room for a piece of `size` at the head of the arena, or NULL
// (no memory, or past the bound). Out of line: most pieces need none.
__attribute__((noinline)) static jass_arena_chunk *new_chunk(jass_arena *arena, uint32_t size) {
  if (size > UINT32_MAX - CHUNK_HEAD - 15u) return nullptr;
  uint32_t least = size + CHUNK_HEAD > CHUNK_SIZE ? size + CHUNK_HEAD : CHUNK_SIZE;
  // A large arena (a loaded program) grows by half of what it holds, up
  // to a bound: fewer blocks, and blocks large enough that the allocator
  // hands them fresh (already zero) instead of clearing them.
  uint64_t grown = arena->bytes >= 4 * (uint64_t)CHUNK_SIZE ? arena->bytes / 2 : 0;
  if (grown > CHUNK_GROWN_MAX) grown = CHUNK_GROWN_MAX;
  uint32_t want = grown > least ? (uint32_t)grown : least;
  if (arena->limit && arena->bytes + want > arena->limit) want = least;  // the bound counts what is held
  if (arena->limit && arena->bytes + want > arena->limit) {
    arena->refused = 1;
    return nullptr;
  }
  jass_arena_chunk *c = nullptr;
  if (!arena->chunks && arena->expect >= HUGE_PAGE / 2) c = expected_chunk(arena, least);
  if (!c && arena->spare && arena->spare->size >= want) {
    c = arena->spare;  // zeroed when it was given back
    arena->spare = nullptr;
  } else if (!c) {
    c = (jass_arena_chunk *)jass_alloc(want);
    if (!c) return nullptr;
    c->size = want;
    c->first = CHUNK_HEAD;
  }
  c->used = c->first;
  c->next = arena->chunks;
  arena->chunks = c;
  arena->bytes += chunk_held(c);
  return c;
}

void *jass_arena_alloc(jass_arena *arena, uint32_t size) {
  size = (size + 7u) & ~7u;  // tokens and everything else in them need no more
  jass_arena_chunk *c = arena->chunks;
  if (!c || c->size - c->used < size) {
    c = new_chunk(arena, size);
    if (!c) return nullptr;
  }
  void *p = (char *)c + c->used;
  c->used += size;
  return p;
}

void jass_arena_settle(jass_arena *arena) {
  for (jass_arena_chunk *c = arena->chunks; c; c = c->next) {
    if (c->first == CHUNK_HEAD) continue;  // only a chunk taken for what was expected
    arena->bytes -= c->size - c->used;
    c->size = c->used;
  }
}

void *jass_arena_lend(jass_arena *arena, uint32_t size) {
  if (size > UINT32_MAX - 15u) return nullptr;
  size = (size + 15u) & ~15u;
  for (jass_arena_chunk *c = arena->chunks; c; c = c->next) {
    if (c->first == CHUNK_HEAD) continue;
    if (!size || c->size - c->used < size) return nullptr;
    // Right after what is used, so that no page past it is touched; not
    // counted, so settling leaves the count as it was.
    void *p = (char *)c + c->used;
    c->used += size;
    arena->bytes -= size;
    arena->lent = 1;
    return p;
  }
  return nullptr;
}

jass_arena_mark jass_arena_mark_of(const jass_arena *arena) {
  jass_arena_mark mark;
  mark.chunk = arena->chunks;
  mark.used = arena->chunks ? arena->chunks->used : 0;
  return mark;
}

void jass_arena_release(jass_arena *arena, jass_arena_mark mark) {
  while (jass_arena_chunk *c = arena->chunks) {
    if (c == mark.chunk) {
      // What was handed out since the mark is zero again for the next use.
      memset((char *)c + mark.used, 0, c->used - mark.used);
      c->used = mark.used;
      return;
    }
    arena->chunks = c->next;
    arena->bytes -= chunk_held(c);
    // One chunk is kept for the next statement, so that one crossing a
    // chunk's end does not take and give back a block every time.
    if (!arena->spare && c->size == CHUNK_SIZE) {
      memset((char *)c + CHUNK_HEAD, 0, c->used - CHUNK_HEAD);
      arena->spare = c;
    } else {
      jass_free(c);
    }
  }
}

void jass_arena_free(jass_arena *arena) {
  while (jass_arena_chunk *c = arena->chunks) {
    arena->chunks = c->next;
    jass_free(c);
  }
  jass_free(arena->spare);
  arena->spare = nullptr;
  arena->bytes = 0;
}

void jass_pages_ready(void *block, size_t size) {
  uintptr_t from = ((uintptr_t)block + 4095u) & ~(uintptr_t)4095u;
  uintptr_t to = ((uintptr_t)block + size) & ~(uintptr_t)4095u;
  if (to > from) madvise((void *)from, to - from, MADV_POPULATE_WRITE);  // older kernels refuse it: no harm
}
