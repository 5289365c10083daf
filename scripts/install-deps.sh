#!/usr/bin/env bash
# Installs the Debian packages that packages.txt lists; apt runs only when one is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -vE '^[[:space:]]*(#|$)' packages.txt)
missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    # Debian enables and starts Kamailio as a system service, with its sample configuration on
    # the SIP port 5060. The tests start a Kamailio of their own; the system one stays off. A
    # Kamailio that was installed before is left as its administrator set it up.
    if [[ " ${missing[*]} " == *" kamailio "* ]] && [ -d /run/systemd/system ]; then
        $sudo systemctl disable --now kamailio.service || true
    fi
fi
