#!/usr/bin/env bash
# Plants one example of each kind of wait in a tree of its own and makes sure
# scripts/check-gui-waits reports it, names it by file and function, and
# lets it pass once that function is listed as allowed.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-gui-waits"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/planted" "$tree/scripts"
failures=0

# Name and body of each planted function.
examples=(
  "NestedLoop|QEventLoop loop; loop.exec();"
  "ProcessesEvents|QCoreApplication::processEvents();"
  "WaitsForProcess|process.waitForFinished(1000);"
  "WaitsOnThread|FThread->wait();"
  "WaitsOnQThreadWithTimeout|worker.wait(QDeadlineTimer(500));"
  "SleepsMs|QThread::msleep(100);"
  "SleepsUs|::usleep(1000);"
  "SleepsFor|std::this_thread::sleep_for(std::chrono::milliseconds(5));"
  "WaitsInTest|QTest::qWait(10);"
  "ReadsFuture|const int value = future.result();"
  "WaitsForFuture|future.waitForFinished();"
  "AcquiresSemaphore|FSemaphore.acquire();"
  "CallsBlocking|QMetaObject::invokeMethod(object, call, Qt::BlockingQueuedConnection);"
  "ExecsHiddenDialog|dialog.setWindowOpacity(0.0);
    dialog.exec();"
)

plant() {
  : > "$tree/src/planted/Planted.cpp"
  for example in "${examples[@]}"; do
    printf 'void %s()\n{\n    %s\n}\n\n' "${example%%|*}" "${example#*|}" >> "$tree/src/planted/Planted.cpp"
  done
  # Not waits: a dialog shown before its loop, a comment.
  printf 'void ShowsDialog()\n{\n    dialog.show();\n    dialog.exec();\n    // FThread->wait();\n}\n' \
    >> "$tree/src/planted/Planted.cpp"
}

plant
: > "$tree/scripts/gui-waits.allowed"
report="$(QM_GUI_WAITS_ROOT="$tree" "$check" 2>&1 || true)"
for example in "${examples[@]}"; do
  name="${example%%|*}"
  if ! grep -q "src/planted/Planted.cpp: $name " <<<"$report"; then
    echo "not caught: $name"
    failures=$((failures + 1))
  fi
done
if grep -q "ShowsDialog" <<<"$report"; then
  echo "caught, though it does not wait: ShowsDialog"
  failures=$((failures + 1))
fi

# Allowing all but one function leaves only that one reported.
for example in "${examples[@]:1}"; do
  echo "src/planted/Planted.cpp: ${example%%|*}" >> "$tree/scripts/gui-waits.allowed"
done
report="$(QM_GUI_WAITS_ROOT="$tree" "$check" 2>&1 || true)"
if [[ "$(grep -c 'src/planted' <<<"$report")" != 1 ]] || ! grep -q "Planted.cpp: NestedLoop " <<<"$report"; then
  echo "allowing by function went wrong:"
  echo "$report"
  failures=$((failures + 1))
fi
echo "src/planted/Planted.cpp: NestedLoop" >> "$tree/scripts/gui-waits.allowed"
if ! QM_GUI_WAITS_ROOT="$tree" "$check"; then
  echo "a tree whose waits are all allowed fails"
  failures=$((failures + 1))
fi
exit $((failures > 0))
