#pragma once

#include <gdk/gdk.h>

/* Icons of a platform message box. */
enum PlatformMessageIcon {
    PlatformMessageError = 0,
    PlatformMessageWarning = 1,
    PlatformMessageInfo = 2,
};

/* Shows a modal message box with an OK button and runs it to completion. The box is transient
 * for the GtkWindow that owns `owner` when there is one; `caption` becomes its title. */
void PlatformMessageBox(GdkWindow *owner, const char *text, const char *caption, int icon);

/* While a hook is set, message boxes are not shown: the hook receives caption and text.
 * Pass nullptr to show boxes again. */
typedef void (*PlatformMessageHook)(const char *caption, const char *text, void *data);
void PlatformMessageBoxSetHook(PlatformMessageHook hook, void *data);
/* Like PlatformMessageBoxSetHook, but each box then stays "open" for `run_ms` milliseconds:
 * after the hook has run, a nested main loop runs as in a shown box, so the caller's own
 * sources (timers, idles, I/O watches) fire inside the call. The hook may show boxes again. */
void PlatformMessageBoxSetLoopHook(PlatformMessageHook hook, void *data, int run_ms);
