#!/usr/bin/env bash
# Builds the broker's fuzz target with clang (libFuzzer, ASan, UBSan) from the sources and runs
# it for a bounded time over the seed corpus. Usage: run_fuzz.sh <repository> <work dir> [seconds]
set -euo pipefail
repo="$1"
mkdir -p "$2"
work="$(cd "$2" && pwd)"
seconds="${3:-60}"
here="$repo/tests/credentials"
command -v clang++ >/dev/null || { echo "run_fuzz: clang++ is missing (packages clang, libfuzzer-14-dev)" >&2; exit 1; }

mkdir -p "$work/corpus" "$work/artifacts"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$repo/src" -I "$here" \
  "$repo/src/credentials/broker.cpp" "$repo/src/credentials/encoding.cpp" \
  "$repo/src/credentials/store.cpp" "$here/memory_store.cpp" "$here/fuzz/broker_fuzz.cpp" \
  -o "$work/broker_fuzz"

# New inputs go to the work corpus; the seed corpus in the tree is only read.
cd "$work"
exec ./broker_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=2100 \
  -dict="$here/fuzz/broker.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$here/fuzz/corpus"
