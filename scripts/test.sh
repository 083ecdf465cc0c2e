#!/bin/sh
# Installs what is missing, then builds and tests both architectures under Wine.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --workflow --preset i686
cmake --workflow --preset x86_64
