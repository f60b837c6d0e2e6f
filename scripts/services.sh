# Sourced by scripts/test: starts a private Xvfb and a private PulseAudio with a null sink,
# exports them to the tests, and stops exactly those two processes on exit.

services_dir=$(mktemp -d /tmp/brelvo-services.XXXXXX)
xvfb_pid=""
pulse_pid=""
monitor_pid=""

services_stop()
{
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null && wait "$monitor_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$services_dir"
  return 0
}

services_start()
{
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset \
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

  export XDG_RUNTIME_DIR="$services_dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # OpenAL Soft and FluidSynth reach the server through PULSE_SERVER.
  export ALSOFT_DRIVERS=pulse
  # A test that must find no sound server names the address to use instead.
  if [ -n "${BRELVO_PULSE_SERVER:-}" ]; then
    export PULSE_SERVER=$BRELVO_PULSE_SERVER
    return 0
  fi
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  export BRELVO_TEST_SINK=brelvo_null
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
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
