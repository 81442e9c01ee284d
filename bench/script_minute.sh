#!/usr/bin/env bash
# Times one minute of game time played by a script (twelve spins, five seconds each) on the headless
# backend, on a fresh profile each run, and the same start-up without the spins. Prints the CPU of
# both (the fastest of a few runs, since the machine's other work only ever adds time) and the spins
# per CPU second: of the whole run, and of the play alone (the minute less the start-up).
#   bench/script_minute.sh [path/to/zarnavo] [runs]
set -euo pipefail
zarnavo=${1:-build/release/src/app/zarnavo}
runs=${2:-10}
spins=12
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "seed 3"
  echo "start"
  for _ in $(seq "$spins"); do
    echo "tap Spin Button"
    echo "advance 5"
  done
} >"$work/minute.txt"
printf 'seed 3\nstart\n' >"$work/start.txt"

# The user + system CPU of one run, in seconds.
cpu_of() {
  rm -rf "$work/profile"
  local TIMEFORMAT='%U %S'
  { time "$zarnavo" --headless --profile "$work/profile" --script "$1" >/dev/null; } 2>&1 | awk '{ print $1 + $2 }'
}

best_minute=
best_start=
for _ in $(seq "$runs"); do
  minute=$(cpu_of "$work/minute.txt")
  start=$(cpu_of "$work/start.txt")
  best_minute=$(awk -v a="$minute" -v b="${best_minute:-$minute}" 'BEGIN { print (a < b ? a : b) }')
  best_start=$(awk -v a="$start" -v b="${best_start:-$start}" 'BEGIN { print (a < b ? a : b) }')
done
awk -v minute="$best_minute" -v start="$best_start" -v spins="$spins" 'BEGIN {
  printf "minute: cpu %.3f s; start-up alone: cpu %.3f s\n", minute, start
  printf "spins per CPU second: %.0f for the whole run", spins / minute
  if (minute > start) printf ", %.0f for the play alone", spins / (minute - start)
  printf "\n"
}'
