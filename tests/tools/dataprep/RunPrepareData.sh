#!/bin/bash
# prepare_data on a fixture scene that uses one resource of each kind (cooked
# here with the demo's templates, read with the demo's configurations) and on
# the demo's own scenes: the fixture's lists are exactly what it uses, each
# name once, next to the global resources of its platform; every demo scene
# reads.
# usage: RunPrepareData.sh COOK_SCENES PREPARE_DATA FIXTURE_SCENES COOKED_DATA
set -u
cook_scenes=$1 prepare_data=$2 fixtures=$3 data=$4
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "RunPrepareData: $*"; exit 1; }

"$cook_scenes" --templates "$source_dir/data/templates" "$fixtures" "$work/Scenes" >/dev/null || fail "the fixture does not cook"
for folder in Templates Common sounds; do
    ln -s "$data/$folder" "$work/$folder"
done
"$prepare_data" --data "$work" --scene PrepFixture --music-ext mp3 --platform 6 --out "$work/lists.txt" 2>"$work/errors.txt" ||
    fail "prepare_data failed on the fixture: $(cat "$work/errors.txt")"
grep -q "gameplay configurations do not read" "$work/errors.txt" && fail "the demo's configurations do not read"
# The files and the scene's own lists are exactly what they hold.
expected="file global iPhoneUnitsConfig.bin
file global iPhoneTowersConfig.bin
file global iPhoneDamageConfig.bin
file global SinglePlayerLevelsList.bin
file global SpeechConfig.bin
file global Endless.bin
file global iPhoneSoundTable.bin
voice PrepFixture Voice/M01_Intro
voice PrepFixture Voice/M01_Outro
music PrepFixture iPhone/Music/harbour_theme.mp3"
[ "$(grep -E '^file |PrepFixture' "$work/lists.txt")" = "$expected" ] || fail "fixture lists differ:
$(cat "$work/lists.txt")"
# One resource of each global kind, as a platform 6 build needs it.
for line in "shader global VKTRoundProgress FOG" "texture global iPhone/UI/BeatsAudio_01_\$cxy.dds" \
    "ui global 960x640" "tactical global iPHONE/GRAFIKA/UI/Tactical/Tactical_Clouds" \
    "ability global iPHONE/EFEKTY/Abilities/Boost_01" "effect global iPHONE/EFEKTY/StaticCheckpointSfx" \
    "unit global iPHONE/GAMEPLAY/UNITS/FLAMER" \
    "voice global Speech/unit_on_fire_01" "music global iPhone/Music/campaign_victory.mp3" \
    "missing global iPHONE/GRAFIKA/UI/Tactical/Tactical_Grid"; do
    grep -qxF "$line" "$work/lists.txt" || fail "the fixture lists lack \"$line\""
done
# Platform 6 lays out no screens.
grep -q "^screen " "$work/lists.txt" && fail "a platform 6 build lists screens"
[ "$(grep -c '^voice global Speech/unit_on_fire_01$' "$work/lists.txt")" = 1 ] || fail "a voice is listed twice"

# The demo's scenes all read; platform 0 builds carry the intro video.
"$prepare_data" --data "$data" --scene Demo --scene DemoMission --scene Harbour --scene DemoArena --scene MainMenu \
    >"$work/demo.txt" 2>"$work/demo-errors.txt" || fail "a demo scene does not read: $(grep prepare_data "$work/demo-errors.txt")"
# Every template the lists preload reads (the effect templates' definitions too).
grep -q "^Error" "$work/demo-errors.txt" && fail "the demo data reads with errors: $(grep -m3 "^Error" "$work/demo-errors.txt")"
for line in "file global start.ogv" "music global iPhone/Music/menu.ogg" "screen global MainScreen" \
    "texture global UI/Cursor/Cursor_01_2COLORS.tga"; do
    grep -qxF "$line" "$work/demo.txt" || fail "the demo lists lack \"$line\""
done

# A scene name is one file of the Scenes folder, never a path.
if "$prepare_data" --data "$data" --scene ../Templates/TemplateInfo >/dev/null 2>&1; then
    fail "a path was taken as a scene name"
fi
echo "RunPrepareData: passed"
