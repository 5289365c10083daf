#!/usr/bin/env bash
# Builds zentranasvc and runs it in the foreground with its data in var/ of this checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p var
exec build/bin/zentranasvc --home "$PWD/var" "$@"
