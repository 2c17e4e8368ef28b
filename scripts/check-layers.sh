#!/usr/bin/env bash
# Fails when an include under src/ crosses the layers the wrong way: a
# folder may include its own files and those of the folders below it in
# HACKING.md's table ("The layers"), nothing above or beside. A cycle
# between two libraries links only by luck of the order; this finds it
# before the linker does.
set -euo pipefail
cd "$(dirname "$0")/.."

# The table: each folder of src/ and the folders it may use directly ("."
# is src/ itself, main.cpp). What those may use, it may use too.
declare -A uses=(
  [text]=""
  [core]="text"
  [net]="text core"
  [toolkit]="text"
  [files]="text"
  [history]="text core"
  [watch]="files net core text"
  [run]="history files net core"
  [worker]="toolkit core net run"
  [browser]="toolkit"
  [historyview]="history report toolkit files core"
  [report]="history files core"
  [watchview]="watch toolkit"
  [mainwindow]="run worker browser historyview report files"
  [app]="worker historyview report run"
  [.]="app mainwindow"
)

# Every folder a folder may reach, the table followed to its end.
declare -A reach
for folder in "${!uses[@]}"; do
  reached=" $folder "
  pending=(${uses[$folder]})
  while [ ${#pending[@]} -gt 0 ]; do
    next=${pending[0]}
    pending=("${pending[@]:1}")
    case "$reached" in *" $next "*) continue ;; esac
    reached+="$next "
    pending+=(${uses[$next]})
  done
  reach[$folder]=$reached
done

status=0
while IFS= read -r -d '' file; do
  relative=${file#src/}
  folder=${relative%%/*}
  [ "$folder" = "$relative" ] && folder=.
  if [ -z "${uses[$folder]+set}" ]; then
    echo "$file: the folder \"$folder\" is not in the layer table of scripts/check-layers.sh and HACKING.md"
    status=1
    continue
  fi
  while IFS=: read -r line included; do
    case "${reach[$folder]}" in *" $included "*) continue ;; esac
    echo "$file:$line: \"$folder\" includes \"$included/\", which is not below it (it may use:${reach[$folder]% })"
    status=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$file" \
             | sed -E 's/^([0-9]+):[^"]*"([^"/]+)\/.*/\1:\2/')
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) -print0 | sort -z)

[ $status -eq 0 ] && echo "Layers: every include of src/ points down the table."
exit $status
