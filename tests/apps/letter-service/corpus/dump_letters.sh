#!/usr/bin/env bash
# Writes every corpus letter of the built-in writer to a folder for reading,
# with the run's faults in faults.txt. Build first (./dev build).
#   tests/apps/letter-service/corpus/dump_letters.sh [out-dir] [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
out="${1:-$root/build/letters}"
build="${2:-${LETTERPAD_BUILD_DIR:-$root/build}}"
mkdir -p "$out"
LETTER_CORPUS_OUT="$out" "$build/tests/apps/letter-service/letter_corpus_test" \
  --gtest_brief=1 >/dev/null 2>&1 || true
sed -n '1,/^$/p' "$out/faults.txt"
echo "Letters in $out"
