#!/usr/bin/env bash
# Fails when an #include between the folders of src/ runs up a floor. The floors, bottom
# first, are the README's floor map; folders on one floor may include each other. The
# includes that still run up are listed in scripts/floor_exceptions.txt, each with its reason;
# a new one fails here until it is mended or listed.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A floor=(
    [system]=0 [gamefile]=0 [image]=0
    [resources]=1
    [script]=2
    [ds]=3 [graphics]=3 [sound]=3 [particles]=3 [planning]=3 [multiplayer]=3 [extensions]=3
    [dialogs]=3
    [world]=4
    [runner]=5 [functions]=5
    [platform]=6 [platform/web]=6
    [main]=7
)

exceptions=scripts/floor_exceptions.txt
status=0
count=0
while IFS= read -r hit; do
    file=${hit%%:*}
    target=${hit#*#include \"}
    target=${target%%\"*}
    from=$(dirname "${file#src/}")
    [ "$from" = "." ] && from=main
    to=${target%%/*}
    [ "$from" = "$to" ] && continue
    if [ -z "${floor[$from]+x}" ] || [ -z "${floor[$to]+x}" ]; then
        echo "check_floors: $file: folder without a floor ($from -> $to): add it to the map"
        status=1
        continue
    fi
    if [ "${floor[$to]}" -gt "${floor[$from]}" ]; then
        count=$((count + 1))
        if ! grep -q "^$file $target " "$exceptions"; then
            echo "check_floors: $file includes $target, a floor up ($from -> $to)"
            status=1
        fi
    fi
done < <(grep -rn --include='*.cpp' --include='*.h' '^#include "[a-z_]*/' src)

# An exception that no longer happens goes from the list too.
while read -r file target _; do
    case "$file" in '#'* | '') continue ;; esac
    if ! grep -q "^#include \"$target\"" "$file" 2>/dev/null; then
        echo "check_floors: $exceptions lists $file -> $target, which no longer exists"
        status=1
    fi
done < "$exceptions"

[ $status -eq 0 ] && echo "check_floors: every include points down or is listed ($count listed)"
exit $status
