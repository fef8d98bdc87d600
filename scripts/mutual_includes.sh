#!/bin/sh
# Lists the pairs of modules of a source folder (default src/core) that include each other: a
# module is a header and its source file, named by their path under src/ without the extension.
# Prints nothing and exits 0 when there is none.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-src/core}
cd "$root/src"
edges=$(grep -rHo '^#include "[^"]*\.h"' "${folder#src/}" --include='*.h' --include='*.cpp' |
    sed -E 's,^(.*)\.(h|cpp):#include "(.*)\.h"$,\1 \3,' | awk '$1 != $2' | sort -u)
found=$(printf '%s\n' "$edges" | awk 'NF == 2 {
    edge[$1 " " $2] = 1
} END {
    for (e in edge) {
        split(e, m, " ")
        if (m[1] < m[2] && (m[2] " " m[1]) in edge)
            print m[1] " <-> " m[2]
    }
}' | sort)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    exit 1
fi
