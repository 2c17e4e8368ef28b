#!/usr/bin/env bash
# Formats the C++ sources that git knows of with the repository's
# .clang-format, or with --check lists every file clang-format would change
# and fails, without touching any.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
[ "${1:-}" = "--check" ] && check=true

mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc')
[ ${#files[@]} -eq 0 ] && exit 0

if ! $check; then
  clang-format -i "${files[@]}"
  exit 0
fi

differing=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
if [ ${#differing[@]} -gt 0 ]; then
  echo "These files differ from .clang-format (run ./scripts/format.sh or 'cmake --build build --target format'):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "Format: all ${#files[@]} C++ files match .clang-format."
