/* Build tool: writes one of the program's XPM images as a PNG, optionally scaled, so the
 * desktop icon is the window icon's own drawing.
 *
 *     xpm_to_png OUTPUT.png SIZE */

#include "images/app/brelvo_icon.xpm"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUTPUT.png SIZE\n", argv[0]);
        return 2;
    }
    int size = atoi(argv[2]);
    GdkPixbuf *icon = gdk_pixbuf_new_from_xpm_data(brelvo_icon_xpm);
    if (!icon || size <= 0)
        return 1;
    GdkPixbuf *scaled = gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_BILINEAR);
    GError *error = nullptr;
    gboolean saved = scaled && gdk_pixbuf_save(scaled, argv[1], "png", &error, nullptr);
    if (!saved)
        fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot scale");
    g_clear_error(&error);
    if (scaled)
        g_object_unref(scaled);
    g_object_unref(icon);
    return saved ? 0 : 1;
}
