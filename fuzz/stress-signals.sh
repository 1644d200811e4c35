#!/usr/bin/env bash
# Stress of the converter's output under signals: starts conversions and
# sends SIGINT, SIGTERM or SIGHUP at random moments, then checks that the
# output's name holds either the file that was there before or the complete
# new output, byte for byte, and that nothing else was left in the
# directory (no scratch file). Then the same with two writers on one name.
#   fuzz/stress-signals.sh [SNDPACK] [RUNS] [SECONDS]
# SNDPACK defaults to build/sndpack; RUNS (default 400) is the number of
# runs of each of the two kinds, SECONDS (default 240) bounds each kind.
# Needs sox for the inputs. Exits non-zero when any run failed a check.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$src/build/sndpack}")
runs=${2:-400}
secs=${3:-240}
[ -x "$bin" ] || { echo "stress: no program $bin"; exit 2; }
command -v sox >/dev/null || { echo "stress: sox is needed for the inputs"; exit 2; }

# A short directory name (the program sees it as an 8.3 path), in memory
# where there is a memory file system.
if [ -w /dev/shm ]; then base=/dev/shm; else base=/tmp; fi
work=$(mktemp -d "$base/ST$$XXX" | tr -d '\n')
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# Inputs: two long ones of different lengths and content (the conversion
# runs long enough to be hit anywhere), one short one whose output stands
# for the earlier file under the output's name.
sox -n -r 44100 -b 16 -c 1 A.WAV synth 360 sine 300-3000 vol 0.8
sox -n -r 22050 -b 8 -c 1 B.WAV synth 500 square 440 vol 0.5
sox -n -r 11025 -b 16 -c 1 C.WAV synth 1 sine 1000
for x in A B C; do
  "$bin" -B "$x" >/dev/null 2>&1 || { echo "stress: the undisturbed run on $x.WAV failed"; exit 2; }
done
mkdir ref
mv A.WVE ref/A && mv B.WVE ref/B && mv C.WVE ref/OLD

# A complete output: the signature, version 4111, and 32 + Samples bytes.
valid() {
  local f=$1 samples size
  [ "$(head -c 16 "$f" | tr '\0' '@')" = "ALawSoundFile**@" ] || return 1
  [ "$(od -An -tu2 -j16 -N2 "$f" | tr -d ' ')" = 4111 ] || return 1
  samples=$(od -An -tu4 -j18 -N4 "$f" | tr -d ' ')
  size=$(stat -c %s "$f")
  [ "$size" -eq $((32 + samples)) ] && [ $((samples % 1024)) -eq 0 ]
}
for f in ref/A ref/B ref/OLD; do
  valid "$f" || { echo "stress: reference $f is not a complete output"; exit 2; }
done

# The time an undisturbed conversion of A takes, in microseconds.
t0=$(date +%s%N)
"$bin" -B -oT A >/dev/null 2>&1
t1=$(date +%s%N)
rm -f T.WVE
span=$(((t1 - t0) / 1000))
[ "$span" -lt 1000 ] && span=1000

sigs=(INT TERM HUP)
declare -A code=([INT]=130 [TERM]=143 [HUP]=129)
sent=0 failed=0 done_runs=0 completed=0 interrupted=0 ended=0

# A random moment within the conversion or just around it: early (the
# start-up and the create), anywhere, or near the end (the replacement).
moment() {
  local r=$((RANDOM % 4)) us
  case $r in
    0) us=$((RANDOM % 3000)) ;;
    1|2) us=$(((RANDOM * 32768 + RANDOM) % (span * 11 / 10))) ;;
    3) us=$((span * 8 / 10 + (RANDOM * 32768 + RANDOM) % (span * 4 / 10))) ;;
  esac
  printf '%d.%06d' $((us / 1000000)) $((us % 1000000))
}

# What the directory must hold after a run: the inputs, ref/ and OUT.WVE.
leftovers() {
  ls -A | grep -vxE 'A\.WAV|B\.WAV|C\.WAV|ref|OUT\.WVE'
}

fail() {
  failed=$((failed + 1))
  echo "stress: run $done_runs ($1): $2"
  ls -la
}

# Sends a random signal to pid when it is still there; sometimes a second
# one shortly after (a signal during the ending of the first).
hit() {
  local pid=$1 s
  s=${sigs[$((RANDOM % 3))]}
  if kill -s "$s" "$pid" 2>/dev/null; then
    sent=$((sent + 1))
    if [ $((RANDOM % 4)) -eq 0 ]; then
      sleep "0.000$((RANDOM % 900 + 100))"
      kill -s "${sigs[$((RANDOM % 3))]}" "$pid" 2>/dev/null && sent=$((sent + 1))
    fi
  fi
}

okcode() { case $1 in 0|129|130|143) return 0 ;; esac; return 1; }
# Counts the runs that a signal ended (it reached the running program).
bysignal() { local c; for c in "$@"; do [ "$c" -ne 0 ] && ended=$((ended + 1)); done; return 0; }

# The shell's own notes on jobs ended by a signal are expected here.
exec 3>&2 2>/dev/null

# After a run with the exit codes codes: OUT.WVE must be the earlier file
# or one of the complete outputs given, the earlier file only when no run
# exited 0, and nothing else may be left. Clears the directory for the
# next run.
judge() {
  local kind=$1 codes=$2 c zero=0 r found=0
  shift 2
  for c in $codes; do
    okcode "$c" || fail "$kind" "exit code $c"
    [ "$c" -eq 0 ] && zero=1
  done
  bysignal $codes
  for r in "$@"; do cmp -s OUT.WVE "$r" && found=1; done
  if [ $found -eq 1 ]; then
    completed=$((completed + 1))
  elif cmp -s OUT.WVE ref/OLD; then
    interrupted=$((interrupted + 1))
    [ $zero -eq 1 ] && fail "$kind" "a run exited 0 but the earlier file is still there"
  else
    fail "$kind" "OUT.WVE is neither the earlier file nor one complete new one (exits $codes)"
  fi
  [ -n "$(leftovers)" ] && fail "$kind" "left behind: $(leftovers | tr '\n' ' ')"
  rm -f OUT.WVE
  find . -maxdepth 1 -type f ! -name '?.WAV' -delete
}

# One writer.
start=$SECONDS
while [ $done_runs -lt "$runs" ] && [ $((SECONDS - start)) -lt "$secs" ]; do
  done_runs=$((done_runs + 1))
  cp ref/OLD OUT.WVE
  "$bin" -B -oOUT A >/dev/null 2>&1 &
  pid=$!
  sleep "$(moment)"
  hit $pid
  wait $pid 2>/dev/null
  rc=$?
  judge single "$rc" ref/A
done
single="$done_runs runs, $completed complete, $interrupted untouched, $ended ended by a signal"
singles=$done_runs singlesent=$sent singleended=$ended

# Two writers on one name, each hit or not at random moments.
sent=0 done_runs=0 completed=0 interrupted=0 ended=0
start=$SECONDS
while [ $done_runs -lt "$runs" ] && [ $((SECONDS - start)) -lt "$secs" ]; do
  done_runs=$((done_runs + 1))
  cp ref/OLD OUT.WVE
  "$bin" -B -oOUT A >/dev/null 2>&1 &
  pa=$!
  "$bin" -B -oOUT B >/dev/null 2>&1 &
  pb=$!
  mode=$((RANDOM % 4))
  sleep "$(moment)"
  [ $((mode & 1)) -eq 1 ] && hit $pa
  [ $((mode & 2)) -eq 2 ] && hit $pb
  [ $mode -eq 0 ] && hit $pa
  wait $pa 2>/dev/null; ra=$?
  wait $pb 2>/dev/null; rb=$?
  judge pair "$ra $rb" ref/A ref/B
done

exec 2>&3 3>&-
echo "stress: one writer: $single, $singlesent signals sent (conversion ${span} us)"
echo "stress: two writers: $done_runs runs, $completed complete, $interrupted untouched, $ended writers ended by a signal, $sent signals sent"
echo "stress: $((singles + done_runs)) runs, $((singlesent + sent)) signals sent, $((singleended + ended)) runs ended by one, $failed failures"
[ $failed -eq 0 ]
