#!/usr/bin/env bash
# Draws the README's kernel pictures into docs/kernels/: for each registered kernel its curve
# and a one-pixel impulse enlarged eight times, from the data of tools/kernel-plot, with
# gnuplot (gnuplot-nox). Usage: scripts/kernel-pictures.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
command -v gnuplot >/dev/null || { echo "kernel-pictures: gnuplot is needed (apt-get install gnuplot-nox)" >&2; exit 1; }
cmake --build "$build" --target kernel-plot >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p docs/kernels
for name in $("$build/tools/kernel-plot/kernel-plot" "$data"); do
  gnuplot <<GP
set terminal pngcairo size 480,200 font ",8"
set output "docs/kernels/$name.png"
set multiplot layout 1,2 title "$name"
set grid
set xzeroaxis
set yrange [-0.3:1.1]
unset key
plot "$data/$name.curve" with lines lw 2 lc rgb "#204080"
unset grid
unset xzeroaxis
set size ratio -1
unset xtics
unset ytics
set yrange [87.5:-0.5]
set xrange [-0.5:87.5]
set palette gray
set cbrange [0:255]
unset colorbox
plot "$data/$name.impulse" matrix with image
unset multiplot
GP
done
echo "kernel-pictures: docs/kernels/*.png"
