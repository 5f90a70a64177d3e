#!/usr/bin/env bash
# Builds Vardelle and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" --target vardelle
exec "$root/build/bin/vardelle"
