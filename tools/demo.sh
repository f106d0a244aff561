#!/usr/bin/env bash
# Starts a simulated UPS on a pseudo-terminal of its own, maps that line to a
# COM name through "comPorts.ini" next to the program, tells which device to
# create, then starts the program from build/bin. The simulator stops when
# the program ends.
#   tools/demo.sh [program arguments]
# Environment: DEMO_MODEL (default "KV31(10-20kVA)"), DEMO_ADDRESS (1),
# DEMO_FRAMING (rtu or ascii), DEMO_BAUD (9600).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build/bin"
DEMO="$ROOT/build/demo"
MODEL="${DEMO_MODEL:-KV31(10-20kVA)}"
ADDRESS="${DEMO_ADDRESS:-1}"
FRAMING="${DEMO_FRAMING:-rtu}"
BAUD="${DEMO_BAUD:-9600}"

if [ ! -x "$BIN/upsmonitor" ]; then
  echo "demo: $BIN/upsmonitor is missing; build it first (./run.sh --demo does)" >&2
  exit 1
fi
mkdir -p "$DEMO"
LINK="$DEMO/ups-line"      # stable path of the simulator's pseudo-terminal
READY="$DEMO/ups.ready"
CONTROL="$DEMO/ups.ctl"
LOG="$DEMO/ups.log"
rm -f "$READY"

/usr/bin/python3 "$ROOT/tools/upssim/upssim.py" \
  --pty-link "$LINK" --ready-file "$READY" --control "$CONTROL" --log "$LOG" \
  --baud "$BAUD" --slave "addr=$ADDRESS,model=$MODEL,framing=$FRAMING" &
SIM=$!
stop_simulator() {
  kill "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
}
trap stop_simulator EXIT

for _ in $(seq 100); do
  [ -s "$READY" ] && break
  if ! kill -0 "$SIM" 2>/dev/null; then
    echo "demo: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$READY" ]; then
  echo "demo: the simulator is not serving after 10 s" >&2
  exit 1
fi

# The COM number of the line: the one already mapped to it, else the lowest
# free one.
COM="$(/usr/bin/python3 - "$BIN/comPorts.ini" "$LINK" <<'PY'
import configparser
import sys

path, line = sys.argv[1], sys.argv[2]
ini = configparser.ConfigParser(interpolation=None, delimiters=("=",))
ini.optionxform = str
ini.read(path, encoding="utf-8")
if not ini.has_section("COMPORTS"):
    ini.add_section("COMPORTS")
ports = ini["COMPORTS"]
number = next((int(k) for k, v in ports.items() if k.isdigit() and v.strip().strip('"') == line), None)
if number is None:
    used = {int(k) for k in ports if k.isdigit()}
    number = next(n for n in range(1, 1000) if n not in used)
    ports[str(number)] = line
    with open(path, "w", encoding="utf-8") as f:
        ini.write(f, space_around_delimiters=False)
print(number)
PY
)"

FRAMING_TEXT="$(echo "$FRAMING" | tr '[:lower:]' '[:upper:]')"
cat <<EOF
A simulated UPS is serving on COM$COM (pseudo-terminal $LINK).
Create this device in the program:
  serial port  COM$COM
  address      $ADDRESS
  framing      $FRAMING_TEXT
  baud rate    $BAUD
  model        $MODEL
Change its behaviour while it runs, e.g.:
  echo 'fault silent' | socat - UNIX-CONNECT:$CONTROL     ('fault none' undoes it)
Requests and replies are logged in $LOG.
EOF

cd "$BIN"
status=0
./upsmonitor "$@" || status=$?
exit "$status"
