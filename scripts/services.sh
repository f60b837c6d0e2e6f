# Sourced by scripts/with-services: starts a private Xvfb and a private PulseAudio with a null
# sink, exports them to the tests, and stops exactly those processes on exit. On request it adds
# a window manager (BRELVO_WM=openbox) and the accessibility bus (BRELVO_ATSPI=1); the screen's
# depth is 24 bits unless BRELVO_XVFB_DEPTH says otherwise.

services_dir=$(mktemp -d /tmp/brelvo-services.XXXXXX)
xvfb_pid=""
pulse_pid=""
monitor_pid=""
wm_pid=""
dbus_pid=""
a11y_pid=""

# Stops one process and waits for it when it is our child.
services_kill()
{
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
  return 0
}

# The children of one process (a bus's activated services), by parent id.
services_children()
{
  [ -n "$1" ] && pgrep -P "$1"
}

services_atspi_stop()
{
  local pid children
  # The launcher's accessibility bus and the services that buses started.
  children=$(services_children "$a11y_pid"; services_children "$dbus_pid")
  for pid in $(for c in $children; do services_children "$c"; done) $children; do
    kill "$pid" 2>/dev/null
  done
  services_kill "$a11y_pid"
  [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null
  a11y_pid=""; dbus_pid=""
}

services_stop()
{
  services_atspi_stop
  services_kill "$wm_pid"
  services_kill "$monitor_pid"
  services_kill "$pulse_pid"
  services_kill "$xvfb_pid"
  rm -rf "$services_dir"
  return 0
}

# Starts openbox on the private display and waits until it manages the screen.
services_wm_start()
{
  # Its own configuration folder keeps a user's openbox settings out of the tests.
  XDG_CONFIG_HOME="$services_dir/config" openbox --sm-disable >"$services_dir/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "openbox did not start:"; cat "$services_dir/wm.log"; return 1
}

# A private session bus with the accessibility bus on it; programs started from here load
# GTK's accessibility bridge, so their widgets can be read over AT-SPI.
services_atspi_start()
{
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
    --address="unix:path=$XDG_RUNTIME_DIR/bus") || {
    echo "dbus-daemon did not start"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  dbus_pid=$(echo "$out" | sed -n 2p)
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$services_dir/atspi.log" 2>&1 &
  a11y_pid=$!
  for _ in $(seq 300); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    echo "the accessibility bus did not start:"; cat "$services_dir/atspi.log"; return 1
  fi
  export GTK_MODULES=gail:atk-bridge
  unset NO_AT_BRIDGE
  return 0
}

services_start()
{
  Xvfb -displayfd 5 -screen 0 "1280x1024x${BRELVO_XVFB_DEPTH:-24}" -nolisten tcp -noreset \
    5>"$services_dir/display" >"$services_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$services_dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$services_dir/display" ]; then
    echo "Xvfb did not start:"; cat "$services_dir/xvfb.log"; return 1
  fi
  export DISPLAY=":$(head -n1 "$services_dir/display")"
  if [ "${BRELVO_WM:-}" = openbox ]; then
    services_wm_start || return 1
  elif [ -n "${BRELVO_WM:-}" ]; then
    echo "unknown window manager BRELVO_WM=$BRELVO_WM"; return 1
  fi

  export XDG_RUNTIME_DIR="$services_dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  if [ -n "${BRELVO_ATSPI:-}" ]; then
    services_atspi_start || return 1
  fi
  # OpenAL Soft and FluidSynth reach the server through PULSE_SERVER.
  export ALSOFT_DRIVERS=pulse
  # A test that must find no sound server names the address to use instead.
  if [ -n "${BRELVO_PULSE_SERVER:-}" ]; then
    export PULSE_SERVER=$BRELVO_PULSE_SERVER
    return 0
  fi
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  export BRELVO_TEST_SINK=brelvo_null
  # Without DISPLAY it cannot start a session bus of its own through X11 (dbus-launch), which
  # would outlive the test.
  env -u DISPLAY pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-null-sink sink_name=$BRELVO_TEST_SINK rate=44100 channels=2" \
    >"$services_dir/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    echo "PulseAudio did not start:"; cat "$services_dir/pulse.log"; return 1
  fi
  pactl set-default-sink "$BRELVO_TEST_SINK"
  # An idle null sink renders in 2-second blocks, so a recording started then would hear
  # nothing for up to 2 s; a low-latency reader of its monitor keeps it rendering in 10 ms steps.
  parec -d "$BRELVO_TEST_SINK.monitor" --latency-msec=10 --raw >/dev/null 2>&1 &
  monitor_pid=$!
  # The block the sink began before the reader came ends first: wait until it renders.
  timeout 5 parec -d "$BRELVO_TEST_SINK.monitor" --latency-msec=10 --raw 2>/dev/null |
    head -c 4 >/dev/null
  return 0
}
