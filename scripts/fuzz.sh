#!/usr/bin/env bash
# Builds every libFuzzer target with clang (build/fuzz, -DTAVRIN_FUZZ=ON) and
# runs each one for a short time on a copy of its seed corpus.
#
# A fuzz target joins by putting its executable in <build>/fuzzers/ and, next
# to it, a <name>.corpus file holding the path of its seed folder (written at
# configure time; see camera/CMakeLists.txt).
#
#   scripts/fuzz.sh              # FUZZ_SECONDS=20 per target
#   FUZZ_SECONDS=120 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build/fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-20}"

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_SHELL=OFF -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$sanitizers" "-DCMAKE_CXX_FLAGS=$sanitizers" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
else
  cmake "$BUILD" >/dev/null  # picks up fuzz targets added since
fi

mapfile -t targets < <(find "$BUILD/fuzzers" -maxdepth 1 -name '*.corpus' -printf '%f\n' 2>/dev/null | sed 's/\.corpus$//' | sort)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets configured" >&2
  exit 1
fi
cmake --build "$BUILD" --target "${targets[@]}" -- -j"${FUZZ_JOBS:-2}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for name in "${targets[@]}"; do
  seeds="$(head -n1 "$BUILD/fuzzers/$name.corpus")"
  corpus="$work/$name"
  mkdir -p "$corpus"
  # New inputs go to the scratch copy; the repository keeps its small seed set.
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name for ${SECONDS_EACH}s (seeds: ${seeds#"$ROOT"/})"
  if ! (cd "$work" && "$BUILD/fuzzers/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -artifact_prefix="$work/$name-" "$corpus" 2>"$work/$name.log"); then
    status=1
    tail -n 40 "$work/$name.log" >&2
    mkdir -p "$BUILD/findings"
    cp "$work/$name"-* "$BUILD/findings/" 2>/dev/null || true
    echo "fuzz: $name found a problem; inputs kept in ${BUILD#"$ROOT"/}/findings/" >&2
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" | sed "s/^/fuzz: $name /"
  fi
done
exit "$status"
