#!/usr/bin/env bash
# Times one minute of game time played by a script (twelve spins, five seconds each) on the headless
# backend; the target is under half a second of CPU.
#   bench/script_minute.sh [path/to/zarnavo]
set -euo pipefail
zarnavo=${1:-build/release/src/app/zarnavo}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "seed 3"
  echo "start"
  for _ in $(seq 12); do
    echo "tap Spin Button"
    echo "advance 5"
  done
} >"$work/minute.txt"
TIMEFORMAT='cpu %U s user + %S s system, %R s wall'
time "$zarnavo" --headless --profile "$work/profile" --script "$work/minute.txt" >/dev/null
