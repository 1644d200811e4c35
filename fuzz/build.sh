#!/usr/bin/env bash
# Builds the fuzz targets: the libFuzzer targets in build-fuzz (clang) and the
# converter for AFL++ in build-afl (afl-clang-fast, ASan and UBSan), which
# also replays what AFL++ kept. Installs what is missing. Runs from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FUZZ_BUILD_JOBS:-2}

# What a fresh machine may lack: clang with its sanitizer and libFuzzer run
# times, AFL++, and the libraries of the companion tool, whose conversion
# one target drives. Each is looked for the way the builds below use it.
need=()
command -v clang++ >/dev/null || need+=(clang)
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
  >"$probe/p.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null ||
  need+=(libclang-rt-dev)
{ command -v afl-fuzz && command -v afl-clang-fast; } >/dev/null || need+=(afl++)
pkg-config --exists sndfile soxr libebur128 espeak-ng 2>/dev/null || need+=(pkg-config libsndfile1-dev libsoxr-dev libebur128-dev libespeak-ng-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_FUZZ=ON -DKELP_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

# The converter as a whole program: AFL++ instrumentation, the sanitizers
# abort on their first report so that AFL++ sees every report as a crash.
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B build-afl -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_SANITIZE=ON -DKELP_TESTS=OFF >/dev/null
AFL_QUIET=1 cmake --build build-afl -j "$jobs" --target sndpack
