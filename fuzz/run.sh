#!/usr/bin/env bash
# Runs one fuzz target for a given time on a copy of its seed corpus and
# fails when anything was found.
#   fuzz/run.sh TARGET SECONDS WORKDIR [JOBS]
# TARGET is getflg, fparse, atos, textread, hostname, wveread, wvestream,
# wveconvert (libFuzzer) or converter (AFL++ on the built sndpack). WORKDIR receives the grown corpus, the log and any
# crashing input. JOBS > 1 runs that many fuzzing processes of the target.
set -uo pipefail
target=$1 secs=$2 work=$3 jobs=${4:-1}
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
seeds=$src/fuzz/corpus/$target

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:symbolize=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

if [ "$target" != converter ]; then
  # Leaks inside the sound libraries, not in the code under test.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/fuzz/lsan-libraries.supp:print_suppressions=0}
  bin=${FUZZ_BINDIR:-$src/build-fuzz/fuzz}/fuzz_$target
  [ -x "$bin" ] || { echo "fuzz $target: FAILED (no program $bin)"; exit 1; }
  mkdir -p "$work/corpus" "$work/artifacts"
  cd "$work"
  # Names and texts are short; sound files and sample streams are not.
  case $target in
    wveconvert|wvestream) len=65536 ;;
    wveread) len=16384 ;;
    *) len=4096 ;;
  esac
  flags=(-max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len="$len"
         -print_final_stats=1 -artifact_prefix="$work/artifacts/")
  # The companion tool's commands print a line per file and report every
  # refusal: kept out of the log (the sanitizers' reports still reach it).
  case $target in wveread|wveconvert) flags+=(-close_fd_mask=3) ;; esac
  if [ "$jobs" -gt 1 ]; then
    flags+=(-jobs="$jobs" -workers="$jobs")
  fi
  "$bin" "${flags[@]}" "$work/corpus" "$seeds" >"$work/log" 2>&1
  rc=$?
  [ "$jobs" -gt 1 ] && cat "$work"/fuzz-*.log >>"$work/log" 2>/dev/null
  found=$(ls "$work/artifacts" | wc -l)
  grep -E '^stat::|cov: ' "$work/log" | tail -8
  if [ $rc -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz $target: FAILED (exit $rc, $found artifacts in $work/artifacts)"
    grep -E 'ERROR|runtime error|SUMMARY' "$work/log" | head -20
    exit 1
  fi
  echo "fuzz $target: no fault in ${secs}s"
  exit 0
fi

# The converter: AFL++ gives the input the 8.3 name IN.WAV in a work
# directory of its own and runs `sndpack IN` there, so every run also
# creates IN.WVE beside it.
bin=${FUZZ_BINDIR:-$src/build-afl}/sndpack
# AFL++ wants the reports unsymbolised and as aborts; leaks are looked for
# afterwards, when fuzz/replay-converter.sh runs every input found.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
# The runs' directories go to a memory file system where there is one: every
# run writes IN.WAV and IN.WVE anew. Their names are 8.3 names.
if [ -w /dev/shm ]; then runs=$(mktemp -d /dev/shm/afXXXXXX); else runs=$(mktemp -d "$work/afXXXXXX"); fi
trap 'rm -rf "$runs"' EXIT
pids=()
for j in $(seq 1 "$jobs"); do
  mkdir -p "$runs/$j"
  if [ "$j" -eq 1 ]; then role=(-M main); else role=(-S "s$j"); fi
  (cd "$runs/$j" && afl-fuzz "${role[@]}" -i "$seeds" -o "$work/out" -f IN.WAV -m none -t 2000 \
     -V "$secs" -- "$bin" IN >"$work/log.$j" 2>&1) &
  pids+=($!)
done
rc=0
for p in "${pids[@]}"; do wait "$p" || rc=$?; done
found=$(find "$work/out" -path '*/crashes/id*' -o -path '*/hangs/id*' | wc -l)
for s in "$work"/out/*/fuzzer_stats; do
  grep -E '^(execs_done|execs_per_sec|corpus_count|edges_found|total_edges|bitmap_cvg|saved_crashes|saved_hangs|run_time)' "$s" | tr '\n' ' '
  echo
done
if [ $rc -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz converter: FAILED (exit $rc, $found crashes or hangs in $work/out)"
  tail -20 "$work/log.1"
  exit 1
fi
"$src/fuzz/replay-converter.sh" "$bin" "$work" || exit 1
echo "fuzz converter: no crash, hang, leak or false success in ${secs}s"
