# The folder holding the outside game's common.j and Blizzard.j, for the
# benchmarks beside it: GVN_FIXTURES_DIR's jass/, else a shared/fixtures
# beside the checkout or one of its parents, as the build looks for it.
# Sourced with $root the checkout; sets $fixtures (empty when none).
fixtures=
if [ -n "${GVN_FIXTURES_DIR:-}" ]; then
  fixtures=$GVN_FIXTURES_DIR/jass
else
  dir=$root
  while :; do
    for candidate in "$dir/../shared/fixtures/jass" "$dir/shared/fixtures/jass"; do
      if [ -z "$fixtures" ] && [ -f "$candidate/common.j" ]; then fixtures=$candidate; fi
    done
    [ -n "$fixtures" ] || [ "$dir" = / ] && break
    dir=$(dirname "$dir")
  done
fi
