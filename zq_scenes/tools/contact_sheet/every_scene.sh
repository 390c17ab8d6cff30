#!/bin/bash
# Contact sheets of every scene with a short, a middling and the longest note a friend can send,
# at cells of a 16:10 window, a small 3:2 one (600 × 400) and an ultra-wide one, into
# build/pictures/scenes/sheets/. Run from the repository root after building zq_scenes_sheet;
# scene ids may be given to draw only those.
set -e
BUILD=${BUILD:-build}
OUT=$BUILD/pictures/scenes/sheets
mkdir -p "$OUT"
N26='Happy birthday, dear Mia!!'
N62='Thinking of you today and sending the warmest hug your way 🤗💛!'
N120='Congratulations 🎉 on finishing your unbelievably extraordinary apprenticeship 🥳 — incomprehensibly proud 💖✨ forevermore!'
IDS=("$@")
if [ ${#IDS[@]} -eq 0 ]; then
  IDS=(lanterns flowers confetti hearts stars gift birthday rainbow plane bubbles picnic beach space awards movie
       window tree butterflies plush parade rain painting puzzle fairground)
fi
for id in "${IDS[@]}"; do
  for shape in 720x450 600x400 640x270; do
    "$BUILD/bin/zq_scenes_sheet" --size $shape --columns 4 --note "$N120" --out "$OUT/$id-120-$shape.png" "$id"
    "$BUILD/bin/zq_scenes_sheet" --size $shape --columns 4 --times 3.6,4.4,5.2,6.0 --note "$N62" --out "$OUT/$id-62-$shape.png" "$id"
    "$BUILD/bin/zq_scenes_sheet" --size $shape --columns 4 --times 3.6,4.4,5.2,6.0 --note "$N26" --out "$OUT/$id-26-$shape.png" "$id"
  done
done
