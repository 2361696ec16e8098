// Saved games: the snapshot stream is not built yet; both directions refuse
// without touching the state.
#include <stdio.h>

#include "jdo_internal.h"

int jass_writesnapshot(jass_state_t *, jass_snapshot_io_t *) {
  fprintf(stderr, "JASS snapshot: not available yet\n");
  return 0;
}

int jass_readsnapshot(jass_state_t *, jass_snapshot_io_t *) {
  fprintf(stderr, "JASS snapshot: not available yet\n");
  return 0;
}

uint32_t jass_programidentity(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (root && root->programs) fprintf(stderr, "JASS snapshot: program identity not available yet\n");
  return 0x811c9dc5u;
}
