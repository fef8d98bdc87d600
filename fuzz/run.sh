#!/usr/bin/env bash
# Runs every fuzz target (fuzz/fuzz_<name>.cpp) for SECONDS seconds (default 60) on its corpus
# fuzz/corpus/<name>; new interesting inputs join the corpus folder, crashing inputs are written
# to fuzz/crashes/. Prints, for each target, its run count and the coverage it reached.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
if ! command -v clang++-14 >/dev/null; then
  apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOTAGRILLE_FUZZ=ON -DNOTAGRILLE_BUILD_TESTS=OFF \
  -DNOTAGRILLE_BUILD_BENCH=OFF -DNOTAGRILLE_SANITIZE=ON >/dev/null
mkdir -p "$root/fuzz/crashes"
for source in "$root"/fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  target=${target#fuzz_}
  [ "$target" = targets ] && continue
  mkdir -p "$root/fuzz/corpus/$target"
  cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null
  echo "== fuzz_$target for ${seconds}s"
  "$build/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$root/fuzz/crashes/${target}-" "$root/fuzz/corpus/$target" 2>&1 |
    grep -E '^(Done [0-9]+ runs|#[0-9]+[[:space:]]+DONE|==[0-9]+==ERROR|SUMMARY)' || true
done
