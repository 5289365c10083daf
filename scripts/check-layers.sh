#!/usr/bin/env bash
# Fails when a folder of the service includes a header of a folder above it. The layers, lowest
# first; a folder may include its own headers and those of the folders listed before it.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(host protocol storage audio phones sip axl commands appserver app)

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        if [ "${layers[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo "unknown"
}

failed=0
for folder in service/*/; do
    name=$(basename "$folder")
    rank=$(rank_of "$name")
    if [ "$rank" = "unknown" ]; then
        echo "service/$name is not in the list of layers of scripts/check-layers.sh" >&2
        failed=1
        continue
    fi
    while IFS=: read -r file line included; do
        target=$(rank_of "$included")
        if [ "$target" = "unknown" ] || [ "$target" -gt "$rank" ]; then
            echo "$file:$line: service/$name includes service/$included, a layer above it" >&2
            failed=1
        fi
    done < <(grep -rnoE '#include "service/[a-z]+/' "$folder" | sed -E 's#:\#include "service/([a-z]+)/$#:\1#')
done
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "Every folder includes only its own layer and the ones below it."
