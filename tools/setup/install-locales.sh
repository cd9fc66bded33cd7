#!/usr/bin/env bash
# Generates the locales named in locales.txt (beside this script) that are not installed yet,
# from the definitions of Debian's "locales" package. Uses sudo when not root.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
installed="$(locale -a | tr '[:upper:]' '[:lower:]' | sed 's/utf-\?8$/utf8/')"

missing=()
while read -r name _; do
    case "$name" in ""|\#*) continue ;; esac
    key="$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-\?8$/utf8/')"
    grep -qx "$key" <<< "$installed" || missing+=("$name")
done < "$here/locales.txt"

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Not root and no sudo: generate ${missing[*]} by hand." >&2; exit 1; }
    sudo="sudo"
fi
for name in "${missing[@]}"; do
    echo "Generating locale $name"
    # de_DE.UTF-8: the definition de_DE in the character set UTF-8.
    $sudo localedef -i "${name%%.*}" -c -f "${name#*.}" "$name" || [ $? -eq 1 ]
done
