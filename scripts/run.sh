#!/usr/bin/env bash
# Installs what is missing (Debian packages, with apt-get), builds Tovu into build/tovu and
# starts it in the current directory, where it keeps its settings file Tovu.bin.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libgtest-dev libbenchmark-dev)
source "$root/scripts/common.sh"

install_missing
configure_and_build tovu
say "Starting $root/build/tovu in $(pwd)"
exec "$root/build/tovu"
