#!/usr/bin/env bash
# Starts a simulated UPS on a pseudo-terminal of its own and a simulated
# network card on a free loopback port, then the program from a demo folder
# of its own (build/demo), and tells which devices to create.
#
# The demo folder gets the program, Config/, "language.json" and the fonts
# from build/bin at each start; its settings files and "comPorts.ini" stay
# between demo runs, so the demo never touches the settings next to
# build/bin. Its Config/defaults.ini names the card simulator's port, so the
# program reaches the card at the printed address.
#
# Both simulators keep serving while any program instance of the demo runs
# (switching the edition restarts the program); the demo ends with the last
# instance, or with Ctrl+C, which also ends the instances.
#   tools/demo.sh [program arguments]
# Environment: DEMO_MODEL (default "ZND(60-1200kVA)", which reports its model
# code, so a device created as "Auto" finds it), DEMO_ADDRESS (1),
# DEMO_FRAMING (ascii, the creation form's default, or rtu), DEMO_BAUD
# (9600), DEMO_CARD_MODEL (KV11, a model of tools/cardsim), DEMO_CARD_HOST
# (127.0.0.1, a loopback address).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build/bin"
DEMO="$ROOT/build/demo"
MODEL="${DEMO_MODEL:-ZND(60-1200kVA)}"
ADDRESS="${DEMO_ADDRESS:-1}"
FRAMING="${DEMO_FRAMING:-ascii}"
BAUD="${DEMO_BAUD:-9600}"
CARD_MODEL="${DEMO_CARD_MODEL:-KV11}"
CARD_HOST="${DEMO_CARD_HOST:-127.0.0.1}"

if [ ! -x "$BIN/upsmonitor" ]; then
  echo "demo: $BIN/upsmonitor is missing; build it first (./run.sh --demo does)" >&2
  exit 1
fi
mkdir -p "$DEMO"
LINK="$DEMO/ups-line"      # stable path of the simulator's pseudo-terminal
READY="$DEMO/ups.ready"
CONTROL="$DEMO/ups.ctl"
LOG="$DEMO/ups.log"
CARD_READY="$DEMO/card.ready"
CARD_CONTROL="$DEMO/card.ctl"
CARD_LOG="$DEMO/card.log"
rm -f "$READY" "$CARD_READY"

# The program instances running from the demo folder.
instances() {
  local exe pid
  [ -e "$DEMO/upsmonitor" ] || return 0
  for exe in /proc/[0-9]*/exe; do
    if [ "$exe" -ef "$DEMO/upsmonitor" ] 2>/dev/null; then
      pid="${exe#/proc/}"
      echo "${pid%/exe}"
    fi
  done
}

SIMS=()
stop_simulators() {
  local pid
  for pid in "${SIMS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SIMS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
on_interrupt() {
  local pid
  for pid in $(instances); do kill "$pid" 2>/dev/null || true; done
  exit 130
}
trap stop_simulators EXIT
trap on_interrupt INT TERM

if [ -n "$(instances)" ]; then
  echo "demo: the program already runs from $DEMO; end it first" >&2
  exit 1
fi

/usr/bin/python3 "$ROOT/tools/upssim/upssim.py" \
  --pty-link "$LINK" --ready-file "$READY" --control "$CONTROL" --log "$LOG" \
  --baud "$BAUD" --slave "addr=$ADDRESS,model=$MODEL,framing=$FRAMING" &
SIMS+=($!)
/usr/bin/python3 "$ROOT/tools/cardsim/cardsim.py" \
  --host "$CARD_HOST" --port 0 --model "$CARD_MODEL" \
  --ready-file "$CARD_READY" --control "$CARD_CONTROL" --log "$CARD_LOG" &
SIMS+=($!)

# Waits until a simulator has written its ready file.
wait_ready() {
  local file="$1" pid="$2" name="$3"
  for _ in $(seq 100); do
    [ -s "$file" ] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "demo: the $name simulator did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "demo: the $name simulator is not serving after 10 s" >&2
  exit 1
}
wait_ready "$READY" "${SIMS[0]}" UPS
wait_ready "$CARD_READY" "${SIMS[1]}" card
CARD_ADDRESS="$(head -n 1 "$CARD_READY")"
CARD_PORT="${CARD_ADDRESS##*:}"
CARD_IP="${CARD_ADDRESS%:*}"

# The program and its runtime files, fresh from build/bin (a running copy is
# replaced by renaming, never overwritten in place).
cp "$BIN/upsmonitor" "$DEMO/upsmonitor.new"
mv -f "$DEMO/upsmonitor.new" "$DEMO/upsmonitor"
cp "$BIN/language.json" "$DEMO/language.json"
rm -rf "$DEMO/Config" "$DEMO/fonts"
cp -r "$BIN/Config" "$DEMO/Config"
cp -r "$BIN/fonts" "$DEMO/fonts"

# The card port of the demo's defaults, and the COM number of the line: the
# one already mapped to it, else the lowest free one.
COM="$(/usr/bin/python3 - "$DEMO/comPorts.ini" "$LINK" "$DEMO/Config/defaults.ini" "$CARD_PORT" <<'PY'
import configparser
import re
import sys

path, line, defaults, card_port = sys.argv[1:5]

# Only the value of Card/HttpPort changes; the file keeps its comments.
with open(defaults, encoding="utf-8") as f:
    text = f.read()
section = re.search(r"^\[Card\][^\[]*", text, re.M)
if not section or not re.search(r"^HttpPort=.*$", section.group(0), re.M):
    sys.exit("demo: Config/defaults.ini has no Card/HttpPort")
body = re.sub(r"^HttpPort=.*$", "HttpPort=" + card_port, section.group(0), count=1, flags=re.M)
with open(defaults, "w", encoding="utf-8") as f:
    f.write(text[:section.start()] + body + text[section.end():])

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
A simulated network card ($CARD_MODEL) is serving on $CARD_IP, port $CARD_PORT.
The program runs from $DEMO (its own settings files).

Menu "系统" (System), "新建设备" (New Device) opens the page
"新建监控机型" (New Monitored Device).

UPS monitoring edition ("UPS监控版本", UPS Edition):
  串口号 (serial port)  COM$COM
  串口地址 (address)    $ADDRESS
  协议 (framing)        $FRAMING_TEXT
  波特率 (baud rate)    $BAUD
  机型 (model)          $MODEL
Network-card edition ("SNMP版本", SNMP Edition; menu "系统", "切换到SNMP版本"
restarts the program in it):
  IP地址 (IP address)   $CARD_IP   (the demo sets the card port $CARD_PORT)
  the device is "SNMP(Auto)_$CARD_IP"
  The refresh button beside "搜索IP地址" (Found IPs) searches for cards
  through an Avahi daemon on the system bus; without one it reports the
  zeroconf service missing. Typing the address above works either way.
Each edition lists only its own devices: serial devices are not shown in
the network-card edition, nor cards in the UPS monitoring edition.
Right press on the device, "连接设备" (Connect) connects it.

Change the simulators' behaviour while they run, e.g.:
  echo 'fault silent' | socat - UNIX-CONNECT:$CONTROL     ('fault none' undoes it)
  echo 'fault late@home' | socat - UNIX-CONNECT:$CARD_CONTROL
Requests are logged in $LOG and $CARD_LOG.
The demo ends with the last program window (or Ctrl+C).
EOF

cd "$DEMO"
status=0
./upsmonitor "$@" || status=$?
# An edition switch starts a new instance: the simulators serve on.
while [ -n "$(instances)" ]; do
  sleep 1
done
exit "$status"
