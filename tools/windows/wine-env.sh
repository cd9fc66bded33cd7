# Sourced by the Windows scripts with the Windows build folder as its argument: sets up one
# quiet Wine prefix in that folder, made once, and keeps its wineserver running until the
# sourcing script ends. Run it under a display (xvfb-run): without one, Wine delivers no timer
# messages to JUCE's message loop.
export WINEPREFIX="$1/wine"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init > /dev/null 2>&1
fi
# (a server already running for the prefix is kept)
wineserver --persistent > /dev/null 2>&1 || true
trap 'wineserver --kill' EXIT
