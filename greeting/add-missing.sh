#!/usr/bin/env bash
# Puts the demo files into the demo folder, each only where the folder does
# not have a file of that name: what the user saved or changed there stays.
#
#   add-missing.sh STAGE DEMO NAME...
set -euo pipefail
stage=$1 demo=$2
shift 2
mkdir -p "$demo"
for name in "$@"; do
  [ -e "$demo/$name" ] || cp "$stage/$name" "$demo/$name"
done
