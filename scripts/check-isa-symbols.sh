#!/usr/bin/env bash
# Checks that no code compiled with one instruction set's flags can be linked in place of code
# compiled for another. The linker keeps one copy of a symbol that several objects define (an
# inline function or class of a shared header, a template instantiation) and drops the rest,
# so such a symbol in an instruction-set object may hand, say, AVX-512 code to the AVX2 route
# or to the portable one. Fails when a code symbol of an instruction-set object (a
# <Module><ISA>.cpp object) is defined by any other object given; the entry points each
# instruction-set file registers are defined once and pass.
# Usage: scripts/check-isa-symbols.sh OBJECT...   (NM=... names the target's nm in a cross build;
# an argument may hold several objects separated by ';', as CMake's object lists do)
set -euo pipefail
nm=${NM:-nm}
isa_object='(MMX|SSE2|SSE41|AVX2|AVX512)\.cpp\.o$'
table=$(mktemp)
trap 'rm -f "$table"' EXIT
objects=()
for argument in "$@"; do
  IFS=';' read -ra listed <<<"$argument"
  objects+=("${listed[@]}")
done
for object in "${objects[@]}"; do
  # Defined external code: T (strong) and W (weak) text symbols, mangled, one per line.
  "$nm" --defined-only "$object" | awk -v o="$object" '$2 == "T" || $2 == "W" {print $3 "\t" o}'
done | sort -u >"$table"

status=0
while IFS=$'\t' read -r symbol objects; do
  if grep -Eq "$isa_object" <<<"${objects//,/$'\n'}"; then
    echo "check-isa-symbols: $(c++filt "$symbol") is defined by more than one object:" >&2
    tr ',' '\n' <<<"$objects" | sed 's|^.*CMakeFiles/|  |' >&2
    status=1
  fi
done < <(awk -F'\t' '{n[$1]++; o[$1] = o[$1] (o[$1] == "" ? "" : ",") $2}
                     END {for (s in n) if (n[s] > 1) print s "\t" o[s]}' "$table")
count=$(cut -f2 "$table" | grep -Ec "$isa_object" || true)
echo "check-isa-symbols: $count code symbols in the instruction-set objects, $(wc -l <"$table") in all"
exit $status
