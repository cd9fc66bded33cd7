# Sourced by the Windows scripts with the Windows build folder as its argument: sets up one
# quiet Wine prefix in that folder, made once, whose server is stopped when the sourcing
# script ends. Run it under a display (xvfb-run): without one, Wine delivers no timer
# messages to JUCE's message loop.
export WINEPREFIX="$1/wine"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init > /dev/null 2>&1
fi
# Wine starts the prefix's server with the first program and keeps it between programs.
trap 'wineserver --kill' EXIT
