#!/usr/bin/env bash
# The test suite's check that bench/data holds exactly what generate.py writes: the script writes
# into a fresh folder under WORK_DIR, and every file must equal the committed one byte for byte.
# Usage: check.sh SOURCE_DIR WORK_DIR.
set -euo pipefail
source_dir=$1 work_dir=$2
mkdir -p "$work_dir"
folder=$(mktemp -d "$work_dir/run.XXXXXX")
trap 'rm -rf "$folder"' EXIT
python3 "$source_dir/tools/bench-model/generate.py" "$folder" >/dev/null
status=0
for file in organic_blob.obj organic_blob.mtl organic_blob.png branching_coral.obj branching_coral.mtl \
    round_head.obj round_head.mtl round_head.png; do
  if ! cmp -s "$folder/$file" "$source_dir/bench/data/$file"; then
    echo "error: bench/data/$file differs from what tools/bench-model/generate.py writes" >&2
    status=1
  fi
done
exit $status
