/*
 * Reads typed 32-bit properties of X windows and sends the message that asks a window's client to
 * close it, with plain Xlib calls on the caller's display.
 */
#include "tests/harness/x_window.h"

#include <X11/Xatom.h>

std::vector<long> HarnessXProperty(Display *display, Window window, const char *name, Atom type,
                                   long count)
{
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<long> values;
    // A property of another type also returns Success, but with no items, so the actual type is
    // compared too. Xlib hands 32-bit items over as longs, even where a long has 64 bits.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False,
                           type, &actual_type, &format, &items, &after, &data) == Success &&
        data && actual_type == type && format == 32)
        values.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + items);
    if (data)
        XFree(data);
    return values;
}

long HarnessXCardinal(Display *display, Window window, const char *name)
{
    std::vector<long> values = HarnessXProperty(display, window, name, XA_CARDINAL, 1);
    return values.size() == 1 ? values[0] : -1;
}

void HarnessXCloseRequest(Display *display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server sends the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
