#!/usr/bin/env bash
# demo.sh [build-dir] [configurator args...]: the configurator against a simulated tracker on a local
# TCP relay. Starts velmora-trackersim in the background (stopped when the configurator exits),
# prepares the working directory <build-dir>/demo (settings file pointing at the relay, the sample
# profile and its pictures) and starts the configurator there.
# VELMORA_DEMO_PORT picks the relay port (default: any free port).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$root" && realpath -m "${1:-build}")"
shift || true
bin="$build/bin"
demo="$build/demo"
for exe in velmora-configurator velmora-trackersim; do
    if [ ! -x "$bin/$exe" ]; then
        echo "demo: $bin/$exe is missing; build first (bash scripts/build.sh ${build##*/})" >&2
        exit 1
    fi
done

tracker_id=70000
socket_password=860274
mkdir -p "$demo"
# The profile and its pictures, found by the settings' default profile name in the working directory.
cp -f "$root/resources/profiles/cmdprofile.xml" "$demo/"
if [ -d "$root/resources/profiles/pictures" ]; then
    rm -rf "$demo/pictures"
    cp -r "$root/resources/profiles/pictures" "$demo/"
fi

# A first start gives the simulated tracker an identity and a network, as a real one reports them; after
# that the state file keeps what the tracker stored.
if [ ! -f "$demo/tracker.state" ]; then
    printf '%s\n' "+RESP:IMEI,860000001234567,8970199000001234567" "+RESP:GSMS,VT-Mobile,21" >"$demo/tracker.state"
fi

sim_log="$demo/trackersim.log"
"$bin/velmora-trackersim" --profile "$demo/cmdprofile.xml" --tcp "${VELMORA_DEMO_PORT:-0}" \
    --tracker-id "$tracker_id" --socket-password "$socket_password" --latency 20 \
    --state "$demo/tracker.state" --verbose >"$sim_log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

# The simulator prints "tcp 127.0.0.1:<port>" once it listens.
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$sim_log" | head -n 1)"
    [ -n "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        cat "$sim_log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "demo: the simulator did not start listening; see $sim_log" >&2
    exit 1
fi

# The sixteen settings keys; connection type 2 is the relay. Private: it holds passwords. A settings
# file kept from an earlier run keeps the user's choices; only the relay's port follows the simulator.
umask 077
if [ -f "$demo/velmora_config.ini" ] && grep -q '^SocPort=' "$demo/velmora_config.ini"; then
    sed -i "s/^SocPort=.*/SocPort=$port/" "$demo/velmora_config.ini"
else
cat >"$demo/velmora_config.ini" <<INI
[Base]
ConnType=2
StoreDelay=10
AfterStoreDelay=400
Lang=ru

[COM]
PortName=
PortNameLong=
PortSpeed=115200

[HID]
HidSerial=

[Socket]
SocAdres=127.0.0.1
SocPort=$port
SocPasw=$socket_password
SocTrack=$tracker_id

[PASSW]
PasswordDevice=7395
PasswordMaster=7395

[XML]
XMLFileName=cmdprofile.xml
Mode=1
INI
fi

echo "demo: simulated tracker on 127.0.0.1:$port (log: $sim_log), working directory $demo"
cd "$demo"
"$bin/velmora-configurator" "$@"
