#!/usr/bin/env bash
# Makes the demo voice files from the spoken greeting: the speech synthesiser
# gives a WAVE file, and the suite's own programs make the rest of it.
#
#   make-demo.sh ESPEAK BIN TEXT STAGE
#
# STAGE receives GREET2.ZVD, GREET3.ZVD, GREETCLP.ZVD, GREETING.VOC and
# GREETING.WAV; work files stay in STAGE/work.
set -euo pipefail
espeak=$1 bin=$2 text=$3 stage=$4

work=$stage/work
rm -rf "$work"
mkdir -p "$work"
"$espeak" -w "$work/speech.wav" -f "$text"
cd "$work"
"$bin/wav2voc" speech.wav speech.voc                # 8-bit at 22222 samples/s
"$bin/wavmaker" speech.voc greeting /R11 -y >/dev/null  # WAVE at 11025
"$bin/zvdconv" GREETING.WAV GREET2.ZVD
"$bin/zvdconv" --bits 3 GREETING.WAV GREET3.ZVD
"$bin/zvdconv" GREET3.ZVD GREETING.VOC             # 9615 samples/s, for VOC to ZVD
"$bin/zvdconv" --bits celp GREETING.VOC GREETCLP.ZVD
for f in GREET2.ZVD GREET3.ZVD GREETCLP.ZVD GREETING.VOC GREETING.WAV; do
  mv -f "$f" "../$f"
done
