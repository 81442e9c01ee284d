#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer (the fuzz preset) and runs it on its seed corpus.
#   scripts/fuzz.sh NAME SECONDS    run fuzz/NAME.cpp for SECONDS
#   scripts/fuzz.sh --list          the names of the targets
# The seeds are the files in fuzz/corpus/NAME (a .hex file holds its bytes in hexadecimal). What the
# run finds is kept in build/fuzz/corpus/NAME for the next run; an input that breaks a property or
# crashes the target is written to build/fuzz/crashes/NAME/ and the script fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

targets=()
for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if (($# != 2)) || [[ ! -f "fuzz/$1.cpp" ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh NAME SECONDS, with NAME one of: ${targets[*]}" >&2
  exit 2
fi
name=$1
seconds=$2
if ! command -v clang++ >/dev/null; then
  echo "error: the fuzz targets need clang++ (Debian package clang)" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
# Quiet when it builds; a target that does not build shows why.
if ! build_log=$(cmake --build --preset fuzz --target "fuzz_$name" 2>&1); then
  printf '%s\n' "$build_log" >&2
  echo "==> fuzz_$name does not build" >&2
  exit 1
fi

corpus=build/fuzz/corpus/$name
crashes=build/fuzz/crashes/$name
mkdir -p "$corpus" "$crashes"
for seed in "fuzz/corpus/$name"/*; do
  [[ -f "$seed" ]] || continue
  if [[ "$seed" == *.hex ]]; then
    printf '%b' "$(tr -d ' \n' <"$seed" | sed 's/../\\x&/g')" >"$corpus/seed-$(basename "$seed" .hex)"
  else
    cp "$seed" "$corpus/seed-$(basename "$seed")"
  fi
done

log=build/fuzz/$name.log
echo "==> Fuzzing $name for $seconds s"
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if ((status != 0)); then
  tail -40 "$log" >&2
  echo "error: fuzz_$name failed (exit $status); the input is in $crashes/, the whole log in $log" >&2
  exit 1
fi
echo "==> fuzz_$name: ${runs:-?} executions in $seconds s, corpus of $(find "$corpus" -type f | wc -l) inputs, nothing broke"
