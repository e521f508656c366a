#!/bin/sh
# The libraries under src/ depend on each other one way only (the Layers table of the design):
# - a folder includes from another folder only what its library links, directly or not. Every
#   library sees all of src/, so a header of a library it does not link compiles anyway, and its
#   inline code makes a dependency CMake does not know of (document/ once included export/);
# - the links listed below are refused, so that no change of CMake brings one back;
# - the programs' own files (main.cpp directly under src/, the tools under src/tools/) are not
#   read: each program links what it needs, and no library includes them.
# Usage: check_layers.sh SOURCE_DIR LINKS_FILE
# LINKS_FILE (written by CMake) holds one line a library: "folder: what it links, directly or not".
set -eu
root=${1:?source folder}
links=${2:?links file}
cd "$root"
[ -d src ] || { echo "no src folder under $root"; exit 2; }
[ -r "$links" ] || { echo "cannot read $links"; exit 2; }

status=0

# Refused links: the folder, what its library must not reach (a trailing * matches any name
# that begins so), and why.
while read -r folder target reason; do
    [ -n "$folder" ] || continue
    if ! grep -q "^$folder:" "$links"; then
        echo "no library tavrello_$folder in $links: the rules below name folders that are gone"
        exit 2
    fi
    found=$(awk -v f="$folder:" -v t="$target" '
        $1 == f {
            for (i = 2; i <= NF; ++i)
                if ($i == t || (t ~ /\*$/ && index($i, substr(t, 1, length(t) - 1)) == 1))
                    print $i
        }' "$links")
    if [ -n "$found" ]; then
        echo "tavrello_$folder links" $found "($reason)"
        status=1
    fi
done <<'RULES'
animation tavrello_* the animation model is the bottom layer
animation Qt6::Widgets the engine runs headless
document tavrello_export the export engine links the document, never the reverse
document Qt6::Widgets the engine runs headless
export Qt6::Widgets the engine runs headless
symbols tavrello_* the shared symbols are drawn with Qt alone
symbols Qt6::Widgets exports draw the placeholder symbols headless
audio tavrello_canvas_views shared drawing lives in symbols/, not in the editor's views
media tavrello_canvas_views shared drawing lives in symbols/, not in the editor's views
timeline tavrello_canvas_views shared drawing lives in symbols/, not in the editor's views
home tavrello_canvas_views shared drawing lives in symbols/, not in the editor's views
account tavrello_document the account screens stand apart from the document
RULES

# Includes across folders. grep prints "src/<folder>/<file>:<line>:<include line>".
result=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src | awk -v links="$links" '
    BEGIN {
        while ((getline line < links) > 0) {
            n = split(line, word, " ")
            folder = substr(word[1], 1, length(word[1]) - 1)
            known[folder] = 1
            for (i = 2; i <= n; ++i)
                reaches[folder, word[i]] = 1
        }
    }
    {
        split($0, part, ":")
        n = split(part[1], path, "/")
        if (n < 3 || path[2] == "tools")
            next # a program: main.cpp, or a tool under src/tools/
        folder = path[2]
        files[part[1]] = 1
        if (!(folder in known)) {
            print "src/" folder "/ has no library of its own"
            bad = 1
            next
        }
        included = $0
        sub(/^[^"]*"/, "", included)
        sub(/".*$/, "", included)
        sub(/^(\.\.\/)+/, "", included)
        if (index(included, "/") == 0)
            next # a file of its own folder
        other = substr(included, 1, index(included, "/") - 1)
        if (other == folder || !(other in known))
            next
        ++reads
        if (!((folder, "tavrello_" other) in reaches)) {
            print part[1] ":" part[2] ": includes " included ", but tavrello_" folder " does not link tavrello_" other
            bad = 1
        }
    }
    END {
        count = 0
        for (f in files)
            ++count
        # A check that reads next to nothing proves nothing.
        if (count < 200 || reads < 100) {
            print "read only " count " files and " reads " includes of other folders under src/"
            exit 2
        }
        print "checked " reads " includes of other folders in " count " files"
        exit bad
    }') || status=$?
echo "$result"
[ "$status" -eq 0 ] && echo "every library links one way, and includes only what it links"
exit "$status"
