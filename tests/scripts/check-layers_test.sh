#!/usr/bin/env bash
# Plants includes in a tree of its own and makes sure scripts/check-layers
# reports each one that reaches up the order of the libraries, by file and
# header, lets the ones that reach down or sideways pass, and lets an upward
# one pass once it is listed as allowed.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts"
failures=0

plant() { # file, included header
  mkdir -p "$(dirname "$tree/src/$1")"
  printf '#include "%s"\n' "$2" >> "$tree/src/$1"
}

# Upward: each must be reported.
upward=(
  "platform/Low.cpp|foundation/uSettings.h"
  "panels/frmFrame2.h|fileops/uFileOpControl.h"
  "fileops/uFileOpControl.cpp|shell/frmMainGui.h"
  "panels/uSearch.cpp|viewer/engine/NyxSHex.h"
  "viewer/engine/NyBinHex.cpp|viewer/frmViewer.h"
  "viewer/frmViewer.cpp|viewer/docs/uDocs.h"
  "viewer/media/uPlayer.cpp|viewer/frmViewer.h"
  "tools/frmDiffText.cpp|shell/uLanguageManager.h"
  "shell/frmMainGui.cpp|app/main.h"
)
# Downward, sideways or outside the libraries: none may be reported.
fine=(
  "shell/frmMainGui.cpp|fileops/uFileOpControl.h"
  "shell/frmMainGui.cpp|viewer/uViewerModule.h"
  "viewer/frmViewer.cpp|viewer/engine/NyBinHex.h"
  "viewer/docs/uDocs.cpp|viewer/frmViewer.h"
  "tools/frmDiffText.cpp|viewer/engine/NyxCodepages.h"
  "fileops/uFileOpControl.cpp|fileops/uFileOpControl.h"
  "fileops/uFileOpControl.cpp|uLocalHelper.h"
  "foundation/uSettings.cpp|platform/RawFile.h"
  "panels/uFine.cpp|Qsci/qsciscintilla.h"
)
for pair in "${upward[@]}" "${fine[@]}"; do
  plant "${pair%%|*}" "${pair#*|}"
done
# A commented-out include is no include.
printf '// #include "shell/frmMainGui.h"\n' >> "$tree/src/platform/Commented.cpp"

report="$(QM_LAYERS_ROOT="$tree" "$check" 2>&1)" && {
  echo "a tree with upward includes passes"
  failures=$((failures + 1))
}
for pair in "${upward[@]}"; do
  if ! grep -q "src/${pair%%|*}:[0-9]*: .* includes ${pair#*|} " <<<"$report"; then
    echo "not caught: ${pair%%|*} including ${pair#*|}"
    failures=$((failures + 1))
  fi
done
if [[ "$(grep -c ' includes ' <<<"$report")" != "${#upward[@]}" ]]; then
  echo "caught more than the upward includes:"
  echo "$report"
  failures=$((failures + 1))
fi

# Allowing every upward include but the first leaves only that one.
: > "$tree/scripts/layers.allowed"
for pair in "${upward[@]:1}"; do
  echo "src/${pair%%|*}: ${pair#*|}" >> "$tree/scripts/layers.allowed"
done
report="$(QM_LAYERS_ROOT="$tree" "$check" 2>&1 || true)"
if [[ "$(grep -c ' includes ' <<<"$report")" != 1 ]] || ! grep -q "src/platform/Low.cpp:1: " <<<"$report"; then
  echo "allowing by file and header went wrong:"
  echo "$report"
  failures=$((failures + 1))
fi
echo "src/platform/Low.cpp: foundation/uSettings.h" >> "$tree/scripts/layers.allowed"
if ! QM_LAYERS_ROOT="$tree" "$check"; then
  echo "a tree whose upward includes are all allowed fails"
  failures=$((failures + 1))
fi
exit $((failures > 0))
