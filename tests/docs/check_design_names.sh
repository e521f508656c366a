#!/bin/sh
# The design notes name real things: every file or folder, class, function, constant and build
# option that docs/design.md names in backticks exists in the tree, so the notes cannot drift
# from the code unseen. Names of Qt, FFmpeg and other libraries (Q…, av…, sws…) are not ours and
# are skipped, as are patterns (<folder>) and texts in quotes.
# Usage: check_design_names.sh SOURCE_DIR
set -eu
root=${1:?source folder}
cd "$root"
notes=docs/design.md
[ -r "$notes" ] || { echo "no $notes"; exit 2; }

status=0
checked=0
# Every `…` span, one a line.
names=$(grep -o '`[^`]*`' "$notes" | tr -d '`' | sort -u)
defined() { # a type declared as class or struct (or a namespace) anywhere in src/ or tests/
    grep -rqE "(class|struct|namespace)[[:space:]]+$1([[:space:]]|$|:|\{|;)" src tests
}
used() { # a name written as a word in src/ (or the build files for options)
    grep -rqw --include=*.h --include=*.cpp --include=*.cmake --include=CMakeLists.txt -- "$1" src cmake tests CMakeLists.txt
}
while IFS= read -r name; do
    [ -n "$name" ] || continue
    case "$name" in
        *'<'*|*' '*|*'"'*|*'='*) continue ;;
    esac
    name=${name%()}
    case "$name" in
        */*|*.h|*.cpp|*.sh|*.cmake|*.md)
            path=${name%/}
            checked=$((checked + 1))
            [ -e "$path" ] || { echo "names a path that does not exist: $name"; status=1; }
            ;;
        Q[A-Z]*::*) ;;
        *::*)
            owner=${name%%::*}
            member=${name##*::}
            checked=$((checked + 1))
            if ! used "$member"; then
                echo "names $name, but $member is not in src/"
                status=1
            elif [ "$owner" != json ] && ! defined "$owner"; then
                echo "names $name, but there is no class $owner"
                status=1
            fi
            ;;
        Q[A-Z]*|av*|sws*|lib*) ;;
        [A-Z][a-z]*[A-Z]*)
            # Our own types are UpperCamelCase with a second capital (TavrelloApp, AppError).
            checked=$((checked + 1))
            defined "$name" || { echo "names class $name, which is not declared"; status=1; }
            ;;
        TAVRELLO_*|SKIP_UNITY_BUILD_INCLUSION|SERIAL)
            checked=$((checked + 1))
            used "$name" || { echo "names option $name, which the build does not know"; status=1; }
            ;;
        [a-z]*[A-Z]*)
            case "$name" in *[!A-Za-z0-9_]*) continue ;; esac
            checked=$((checked + 1))
            used "$name" || { echo "names $name, which is not in src/"; status=1; }
            ;;
    esac
done <<NAMES
$names
NAMES

# A check that finds next to nothing to check proves nothing.
[ "$checked" -ge 40 ] || { echo "only $checked names checked in $notes"; exit 2; }
[ $status -eq 0 ] && echo "$checked names in $notes exist"
exit $status
