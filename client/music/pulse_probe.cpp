/*
 * Probes by opening a throwaway connection on a private main loop, stepped by hand on the caller's
 * thread until the connection settles or the deadline passes.
 */
#include "client/music/pulse_probe.h"

#include <pulse/pulseaudio.h>

#include <glib.h>

namespace {

constexpr gint64 kProbeTimeoutUs = 500 * 1000;

bool MusicPulseContextSettled(pa_context *context, bool *ready)
{
    pa_context_state_t state = pa_context_get_state(context);
    *ready = state == PA_CONTEXT_READY;
    // A context that failed or terminated also ends the wait, with ready left false.
    return *ready || !PA_CONTEXT_IS_GOOD(state);
}

} // namespace

bool MusicPulseServerAnswers()
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    bool ready = false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "brelvo-probe");
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        gint64 deadline = g_get_monotonic_time() + kProbeTimeoutUs;
        while (!MusicPulseContextSettled(context, &ready)) {
            gint64 left = deadline - g_get_monotonic_time();
            // Poll sleeps at most the time left, in microseconds: 120 ms in, that is 380000, so
            // repeated wakeups cannot stretch the total.
            if (left <= 0 || pa_mainloop_prepare(loop, int(left)) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    // The context uses the loop's API, so it goes before the loop.
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}
