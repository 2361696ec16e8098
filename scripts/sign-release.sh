#!/bin/sh
# Signs a release file for the self-updater and prints its entry for the
# "files" object of update.json. The key is an Ed25519 private key in PEM
# (made once with: openssl genpkey -algorithm ed25519 -out release-key.pem);
# keep it off this repository. "key" prints the public half as the program
# reads it (share/vidavazo-3/update-key.pub, or the built-in default).
#
#   sh scripts/sign-release.sh sign KEY.pem TAG PLATFORM FILE
#   sh scripts/sign-release.sh key KEY.pem
set -eu
hex() { od -An -v -tx1 | tr -d ' \n'; }
case "${1:-}" in
key)
  openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | hex
  echo
  ;;
sign)
  key=$2 tag=$3 platform=$4 file=$5
  name=$(basename "$file")
  size=$(wc -c < "$file" | tr -d ' ')
  digest=$(sha256sum "$file" | cut -d' ' -f1)
  statement=$(mktemp)
  trap 'rm -f "$statement"' EXIT
  # The text the updater checks the signature over, byte for byte.
  printf 'Gorvane release\ntag %s\nplatform %s\nname %s\nsize %s\nsha256 %s\n' \
    "$tag" "$platform" "$name" "$size" "$digest" > "$statement"
  signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$statement" | hex)
  printf '"%s": {"name": "%s", "size": %s, "sha256": "%s", "signature": "%s"}\n' \
    "$platform" "$name" "$size" "$digest" "$signature"
  ;;
*)
  echo "usage: sh $0 sign KEY.pem TAG PLATFORM FILE | key KEY.pem" >&2
  exit 2
  ;;
esac
