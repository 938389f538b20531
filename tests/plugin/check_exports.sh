#!/usr/bin/env bash
# Checks the interface library: its exported names are exactly those of the
# list, it needs no Qt library, and it loads no code at run time.
# Usage: check_exports.sh LIBRARY LIST [NM] [READELF]
set -euo pipefail
lib=$1
list=$2
nm=${3:-nm}
readelf=${4:-readelf}

# The sanitizer builds add the runtime's own bookkeeping names; they are not
# part of what the library offers.
actual=$("$nm" -DC --defined-only "$lib" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' |
         grep -vE '^(__asan|__ubsan|__sanitizer|__lsan|__odr_asan)' | LC_ALL=C sort -u)
if ! diff -u <(LC_ALL=C sort -u "$list") <(printf '%s\n' "$actual"); then
  echo "FAILED: the exported names differ from $list" >&2
  exit 1
fi

if "$readelf" -d "$lib" | grep NEEDED | grep -i 'qt'; then
  echo "FAILED: the library needs Qt" >&2
  exit 1
fi

undefined=$("$nm" -DC --undefined-only "$lib")
if grep -E '(^|[^A-Za-z_])(dlopen|dlmopen|Q[A-Z][A-Za-z]+::)' <<<"$undefined"; then
  echo "FAILED: the library loads code at run time or calls Qt" >&2
  exit 1
fi
echo "exported names match ($(wc -l <"$list") names); no Qt, no loading of code"
