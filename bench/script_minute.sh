#!/usr/bin/env bash
# Times one minute of game time played by a script (twelve spins, five seconds each) on the headless
# backend, on a fresh scratch profile each run (--scratch-profile: saved, not synced), and the same
# start-up without the spins, taking turns. Prints the mean CPU of both (a single run is timed to the
# millisecond only) and the spins per CPU second: of the whole run, and of the play alone (the minute
# less the start-up). Then the same minute on a real profile (--profile, a fresh folder each run),
# whose every save is synced to the disk as a player's is: its CPU and wall time, the wall time
# holding the waits for the disk. bench/script_bench gives a steadier figure of the play, in-process.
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
  local TIMEFORMAT='%U %S'
  { time TMPDIR="$work" "$zarnavo" --headless --scratch-profile --script "$1" >/dev/null; } 2>&1 | awk '{ print $1 + $2 }'
}

total_minute=0
total_start=0
for _ in $(seq "$runs"); do
  total_minute=$(awk -v a="$total_minute" -v b="$(cpu_of "$work/minute.txt")" 'BEGIN { print a + b }')
  total_start=$(awk -v a="$total_start" -v b="$(cpu_of "$work/start.txt")" 'BEGIN { print a + b }')
done
awk -v minute="$total_minute" -v start="$total_start" -v runs="$runs" -v spins="$spins" 'BEGIN {
  minute /= runs
  start /= runs
  printf "minute: cpu %.4f s; start-up alone: cpu %.4f s (means of %d runs)\n", minute, start, runs
  printf "spins per CPU second: %.0f for the whole run", spins / minute
  if (minute > start) printf ", %.0f for the play alone", spins / (minute - start)
  printf "\n"
}'

# The same minute on a real profile, synced as a player's: CPU (user + system) and wall seconds.
synced_cpu=0
synced_wall=0
for run in $(seq "$runs"); do
  read -r cpu wall < <(
    TIMEFORMAT='%U %S %R'
    { time "$zarnavo" --headless --profile "$work/profile-$run" --script "$work/minute.txt" >/dev/null; } 2>&1 |
      awk '{ print $1 + $2, $3 }'
  )
  synced_cpu=$(awk -v a="$synced_cpu" -v b="$cpu" 'BEGIN { print a + b }')
  synced_wall=$(awk -v a="$synced_wall" -v b="$wall" 'BEGIN { print a + b }')
done
awk -v cpu="$synced_cpu" -v wall="$synced_wall" -v runs="$runs" -v spins="$spins" 'BEGIN {
  printf "minute on a synced profile: cpu %.4f s, wall %.4f s (means of %d runs); %.0f spins per CPU second\n",
    cpu / runs, wall / runs, runs, spins * runs / cpu
}'
