# Sourced by the test scripts: ups_start_xvfb starts an X server of the
# script's own, which takes a free display number itself (-displayfd, as the
# tests' own servers do), exports DISPLAY once the server accepts
# connections and stops the server when the script exits.
ups_start_xvfb() {
  local named
  named=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local waited=0
  while [ ! -s "$named" ] && [ "$waited" -lt 300 ] && kill -0 "$XVFB_PID" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [ -s "$named" ]; then
    export DISPLAY=":$(tr -d '[:space:]' <"$named")"
  fi
  rm -f "$named"
}
