#!/usr/bin/env bash
# Installs the peer libraries, builds the default preset and runs the resize benchmark on one
# core. Extra arguments go to the benchmark (e.g. --benchmark_filter=Resize/U/).
# PIX32_BENCH_THREADS=N (or all) runs unpinned, Pix32 on N threads and the peers on their
# default threads.
# Usage: scripts/bench.sh [benchmark arguments...]
# Writes the figures to the terminal and as JSON to build/default/resize-bench.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --with-peers
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j4 --target Resize_bench

core=${PIX32_BENCH_CORE:-$(( $(nproc) - 1 ))}
pin=()
if [[ -z "${PIX32_BENCH_THREADS:-}" ]]; then
  command -v taskset >/dev/null && pin=(taskset -c "$core")
fi
# One allocator setting for every row: large blocks come from the heap rather than fresh
# mappings, and the heap is not trimmed, so a peer that allocates its output on each call
# reuses pages instead of faulting new ones in every time.
tunables=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967295
# Repetitions run in random order, so that drift of a shared machine's speed reaches every
# implementation alike; the medians are the figures to compare.
GLIBC_TUNABLES=$tunables "${pin[@]}" build/default/bench/Resize_bench --benchmark_repetitions=9 --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out=build/default/resize-bench.json --benchmark_out_format=json "$@"
