#!/usr/bin/env bash
# Builds the fuzz targets: the libFuzzer targets in build-fuzz (clang) and the
# converter for AFL++ in build-afl (afl-clang-fast, ASan and UBSan), plus the
# sanitizer build used to replay what AFL++ found. Installs AFL++ when it is
# missing. Run from the top of the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FUZZ_BUILD_JOBS:-4}

if ! command -v afl-fuzz >/dev/null || ! command -v afl-clang-fast >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq afl++ >/dev/null
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_FUZZ=ON -DKELP_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

# The converter as a whole program: AFL++ instrumentation, the sanitizers
# abort on their first report so that AFL++ sees every report as a crash.
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B build-afl -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_SANITIZE=ON -DKELP_TESTS=OFF >/dev/null
AFL_QUIET=1 cmake --build build-afl -j "$jobs" --target sndpack
