# Sourced by the test scripts: ups_start_xvfb FIRST LAST starts an X server
# of the script's own on the first free display number from FIRST to LAST,
# exports DISPLAY and stops the server when the script exits.
ups_start_xvfb() {
  XVFB_PID=""
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local n
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    fi
  done
  sleep 1
}
