#pragma once

#include <gtk/gtk.h>

/* The pixels of an XPM of this tree's form (one or two characters a pixel, colours "#RRGGBB"
 * or "None"): `rgb` holds width * 3 bytes a row, `bits` (width + 7) / 8 bytes a row with the
 * lowest bit first and the opaque pixels set. Both are owned; XpmImageClear frees them. */
struct XpmImage {
    int width = 0, height = 0;
    guchar *rgb = nullptr;
    guchar *bits = nullptr;
};

/* Decodes `xpm` with its transparent pixels in `transparent` (0xRRGGBB); false, with nothing
 * kept, for data of any other form. */
bool XpmDecode(const char *const *xpm, guint32 transparent, XpmImage *image);
void XpmImageClear(XpmImage *image);

/* What gdk_pixmap_create_from_xpm_d makes of `xpm` (an XPM's strings): a pixmap for
 * `drawable`'s screen and depth, its transparent pixels in `transparent` when given,
 * and in `*mask`, when asked for, a bitmap with the opaque pixels set; null when the data is
 * not an image. */
GdkPixmap *XpmPixmapNew(GdkDrawable *drawable, GdkBitmap **mask, const GdkColor *transparent,
                        const char *const *xpm);
