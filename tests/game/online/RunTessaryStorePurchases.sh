#!/usr/bin/env bash
# End-to-end: purchases made in the platform's store while the demo runs
# (data/input/StorePurchases.input: a failed payment, a purchase, a restored
# one). The store stand-in sells the two items of the cooked store definition;
# each settled payment reaches the game once, at the frame after it was
# settled, and is finished; with an analytics account in the launch settings
# each becomes an "InAppSuccess" or "InAppFailure" event (told before the
# store's line, as the game reports it while taking the result) with the
# product and its price from the store definition.
set -euo pipefail
tessary=$1
pack=$2
purchases=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/"Analytics account": ""/"Analytics account": "tessary"/; s/"Analytics key": ""/"Analytics key": "k3y5ecr7"/' \
    "$pack/settings/Launch.json" > "$work/Launch.json"
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay --frames 200 \
    --frame-time 0.033333 --input "$purchases" --launch-settings "$work/Launch.json" --log-file "$work/log.txt" \
    > "$work/out.txt" 2>&1 || { echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
grep -E "InAppStore:|Analytics: event" "$work/log.txt" | sed 's/^\[[0-9:]*\] //' > "$work/store.txt"
cat > "$work/expected.txt" <<'LINES'
Analytics: event InAppFailure (Price, ProductId)
InAppStore: com.dravensol.tessary.supplydrop failed; the game took it, the transaction is finished
Analytics: event InAppSuccess (Price, ProductId)
InAppStore: com.dravensol.tessary.veteransquad purchased; the game took it, the transaction is finished
Analytics: event InAppSuccess (Price, ProductId)
InAppStore: com.dravensol.tessary.veteransquad restored; the game took it, the transaction is finished
LINES
cmp -s "$work/expected.txt" "$work/store.txt" || {
    echo "the store's results differ from the expected ones"; diff "$work/expected.txt" "$work/store.txt"; exit 1; }
echo "three payments, each reported once"
