#!/bin/sh
# Tavrello speaks Linux: no text a user can read (labels, messages, help, log lines) and no code
# name under src/ or resources/ names a macOS place, product or framework. Qt's own
# QTextBoundaryFinder is the one name allowed to contain "Finder".
# Usage: check_linux_wording.sh SOURCE_DIR
set -eu
root=${1:?source folder}
cd "$root"
for folder in src resources; do
    [ -d "$folder" ] || { echo "no $folder folder under $root"; exit 2; }
done
files=$(find src resources -type f | wc -l)
# A check that reads next to nothing proves nothing.
[ "$files" -ge 100 ] || { echo "only $files files under src/ and resources/"; exit 2; }

status=0
while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    if grep -rnIP -- "$pattern" src resources; then
        echo "^ found: $pattern"
        status=1
    fi
    if find src resources | grep -P -- "$pattern"; then
        echo "^ a file name has: $pattern"
        status=1
    fi
done <<'PATTERNS'
(?<!QTextBoundary)Finder
this Mac
Mac camera
System Settings
AVAssetExportSession
NSCocoaErrorDomain
ScreenCaptureKit
AVCapture
FaceTime
macOS
com\.apple
VoiceOver
VOICEOVER
Command \+
Command-
PATTERNS
[ "$status" -eq 0 ] && echo "checked $files files: no macOS names"
exit "$status"
