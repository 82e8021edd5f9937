#!/usr/bin/env bash
# Checks that shared libraries export only their public interface: every defined dynamic
# symbol lies in the namespaces pix32 or vcl (apart from the linker's section markers and
# the weak copies of standard-library templates instantiated over the libraries' types,
# which every user's copy merges with), and none is a unit's start-up row, an instruction-set registration or
# an instruction-set form of a function. Prints each library's count of exported symbols.
# Usage: scripts/check-exports.sh LIBRARY.so...
set -euo pipefail
status=0
for lib in "$@"; do
  symbols=$(nm -DC --defined-only "$lib" | cut -d' ' -f2-)
  foreign=$(grep -Ev '^[A-Za-z] ((vtable|typeinfo|typeinfo name|guard variable) for |(non-virtual |virtual )?thunk to )?(pix32|vcl)::' <<<"$symbols" \
            | grep -Ev '^[uVW] ([A-Za-z_ ]+ )?std::|^[BD] (__bss_start|_edata|_end)$' || true)
  internal=$(grep -E '_(Initialization|Finalization)\(\)|::Register[A-Za-z]*(MMX|SSE2|SSE41|AVX2|AVX512)\(|_(MMX|SSE2|SSE41|AVX2|AVX512)\(|\(anonymous namespace\)' \
             <<<"$symbols" || true)
  if [[ -n "$foreign$internal" ]]; then
    echo "check-exports: $lib exports symbols outside its interface:" >&2
    printf '%s\n' "$foreign" "$internal" | sed '/^$/d; s/^/  /' >&2
    status=1
  fi
  echo "$(basename "$lib"): $(wc -l <<<"$symbols") exported symbols"
done
exit $status
