#!/usr/bin/env bash
# Builds the Python module and runs bench/python_bench.py: the resize figures on one core
# (PIX32_BENCH_CORE, default the last), the Dask batch on four (PIX32_BENCH_CORES, default
# the last four), since its largest cluster has four worker processes.
# Usage: scripts/bench-python.sh [python_bench.py arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j4 --target pix32_python

python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' build/default/CMakeCache.txt)
export PYTHONPATH=$PWD/build/default/python
n=$(nproc)
core=${PIX32_BENCH_CORE:-$(( n - 1 ))}
cores=${PIX32_BENCH_CORES:-$(( n > 4 ? n - 4 : 0 ))-$(( n - 1 ))}
taskset -c "$core" "$python" bench/python_bench.py --part resize "$@"
# The cluster's start-up and shut-down chatter goes to standard error.
taskset -c "$cores" "$python" bench/python_bench.py --part dask "$@" 2>/dev/null
