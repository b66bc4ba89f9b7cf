# Sourced by the runs of tessary in a desktop window on a virtual X display
# (Xvfb): checks that xvfb-run is there, makes the run's folder ($work,
# removed at exit) and accepts the terms in its documents, so the run goes
# straight into the game.
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps.sh installs xvfb)"; exit 1; }
# Under AddressSanitizer: the X11 and GL driver libraries of the window are
# unloaded at exit, so what they keep until then is reported as leaked from
# an unknown module, which no suppression can name. The headless runs check
# the program's own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/AcceptTerms.sh" "$work/documents"
