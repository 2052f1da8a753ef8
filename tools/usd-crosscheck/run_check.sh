#!/usr/bin/env bash
# The test suite's run of the outside reader's check: writes the test writer's crate files into a
# fresh folder under WORK_DIR and loads them and the USD fixtures with tinyusdz (check.mjs), which
# must read the values in expected.json and fixtures_expected.json.
# Usage: run_check.sh WRITE_CRATES SOURCE_DIR WORK_DIR. Exits 77 (skipped) when node or the pinned
# package is missing and TESSARIA_SKIP_RESOURCE_CHECK=1.
set -euo pipefail
write_crates=$1 source_dir=$2 work_dir=$3
tool_dir="$source_dir/tools/usd-crosscheck"

missing=""
if ! command -v node >/dev/null 2>&1; then
  missing="node is not on PATH"
elif [[ ! -f "$tool_dir/node_modules/tinyusdz/tinyusdz.wasm" ]]; then
  missing="the pinned tinyusdz package is missing in $tool_dir/node_modules"
fi
if [[ -n "$missing" ]]; then
  if [[ "${TESSARIA_SKIP_RESOURCE_CHECK:-}" == 1 ]]; then
    echo "TESSARIA_SKIP_RESOURCE_CHECK=1: $missing, so our USD files are not checked against" \
      "the outside reader"
    exit 77
  fi
  echo "error: $missing, so our USD files cannot be checked against the outside reader;" \
    "scripts/setup installs it (set TESSARIA_SKIP_RESOURCE_CHECK=1 to skip this check on a" \
    "machine without it)" >&2
  exit 1
fi

mkdir -p "$work_dir"
folder=$(mktemp -d "$work_dir/run.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$write_crates" "$folder" >/dev/null
fixtures="$source_dir/tests/fixtures/usd"
node "$tool_dir/check.mjs" "$tool_dir" --expect "$folder/expected.json" \
  --expect "$tool_dir/fixtures_expected.json" "$folder"/*.usdc \
  "$fixtures/model.usda" "$fixtures/model.usdc" "$fixtures/model.usdz"
