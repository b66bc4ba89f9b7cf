#!/usr/bin/env bash
# Writes a terms gate state into a player's documents folder as if the player
# had accepted the terms with the age 30 at level 1, so that an end-to-end
# run goes straight into the game: AcceptTerms.sh <documents folder>.
set -euo pipefail
mkdir -p "$1"
cat > "$1/Terms_DataStore" <<'STATE'
{"archive":"LMKeyedArchive","version":1,"root":{"$dict":{"termsData":{"$class":"TermsSharedData","$fields":{
"versionUserAccepted":0,"hasAcceptedOnFirstRun":true,"reacceptIsPending":false,"ageOfUserOnAccept":30,
"ageGateRequired":true,"termAcceptanceRequired":true,"canPassUnderAge":true,"previousTermsComplianceLevel":1}}}}}
STATE
