#pragma once

/* What window managers and pagers read and send on X windows, in plain Xlib for tests and
 * benchmarks alike. Include it after gtest: Xlib defines None and Bool as macros. */

#include <X11/Xlib.h>

#include <vector>

/* Up to `count` items of the 32-bit property `name` of type `type`, as longs; empty when the
 * window has no such property of that type. */
std::vector<long> HarnessXProperty(Display *display, Window window, const char *name, Atom type,
                                   long count);
/* The CARDINAL property `name` (_NET_WM_PID, say), or -1 when the window has none. */
long HarnessXCardinal(Display *display, Window window, const char *name);
/* What a window manager sends when the user closes a window: a WM_DELETE_WINDOW message. */
void HarnessXCloseRequest(Display *display, Window window);
