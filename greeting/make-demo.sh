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
# The modem's files from the speech itself, brought to 9600 samples/s.
"$bin/zvdconv" -q speech.wav GREET2.ZVD
"$bin/zvdconv" -q --bits 3 speech.wav GREET3.ZVD
"$bin/zvdconv" -q --bits celp speech.wav GREETCLP.ZVD
"$bin/zvdconv" GREET3.ZVD GREETING.VOC                 # 9615 samples/s, for VOC to ZVD
"$bin/wav2voc" speech.wav speech.voc                    # 8-bit at 22222 samples/s
"$bin/wavmaker" speech.voc greeting /R11 -y >/dev/null  # WAVE at 11025
for f in GREET2.ZVD GREET3.ZVD GREETCLP.ZVD GREETING.VOC GREETING.WAV; do
  mv -f "$f" "../$f"
done
