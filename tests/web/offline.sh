#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with no network but the loopback: in a network namespace of
# its own (as root, or else in a user namespace where the system allows one).
#   bash tests/web/offline.sh COMMAND...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: bash tests/web/offline.sh COMMAND..." >&2; exit 2; }
as=()
[ "$(id -u)" -eq 0 ] || as=(--map-root-user)
exec unshare --net "${as[@]}" -- bash -c 'ip link set lo up && exec "$@"' offline "$@"
