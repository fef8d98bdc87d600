#!/bin/sh
# Lists the pairs of modules of a source folder (default src/core) that include each other, and
# the pairs of its subfolders that do: a module is a header and its source file, named by their
# path under src/ without the extension. Prints nothing and exits 0 when there is none.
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
folders=$(printf '%s\n' "$edges" | awk -v top="${folder#src/}/" 'NF == 2 {
    a = $1; b = $2
    if (index(a, top) != 1 || index(b, top) != 1) next
    a = substr(a, length(top) + 1); b = substr(b, length(top) + 1)
    if (index(a, "/") == 0 || index(b, "/") == 0) next
    a = substr(a, 1, index(a, "/") - 1); b = substr(b, 1, index(b, "/") - 1)
    if (a != b) edge[a " " b] = 1
} END {
    for (e in edge) {
        split(e, m, " ")
        if (m[1] < m[2] && (m[2] " " m[1]) in edge)
            print "folders " m[1] " <-> " m[2]
    }
}' | sort)
found=$(printf '%s\n%s' "$found" "$folders" | sed '/^$/d')
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    exit 1
fi
