#!/usr/bin/env bash
# Builds zentranasvc and runs it in the foreground with its data in var/ of this checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build zentranasvc zentranactl
mkdir -p var
exec build/bin/zentranasvc --home "$PWD/var" "$@"
