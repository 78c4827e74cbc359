#!/bin/bash
# Fails when the sanitizer run left reports in the folder given, and shows
# them. A SEGV whose first frame is pthread_kill is a signal a test raised
# on purpose (the crash handlers are tested that way), not a fault.
dir=$1
found=0
for f in "$dir"/*; do
  [ -e "$f" ] || continue
  if grep -q 'ERROR: AddressSanitizer: SEGV' "$f" && grep -m1 '#0 ' "$f" | grep -q 'pthread_kill'; then
    continue
  fi
  cat "$f"
  found=1
done
if [ $found -ne 0 ]; then
  echo "sanitizer reports in $dir"
  exit 1
fi
