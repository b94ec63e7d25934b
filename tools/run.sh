#!/usr/bin/env bash
# Installs what building and running the editor takes (no test packages), builds the editor in
# build-run/ (build/ stays the README's Release build) and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELIN_BUILD_TESTS=OFF >/dev/null
cmake --build build-run --target orvelin -j "$(nproc)"
exec build-run/app/orvelin "$@"
