/* The images of this tree have one or two characters a pixel and colours written "#RRGGBB" or
 * "None". Those are decoded here straight into the pixmap's pixels and mask: gdk-pixbuf would
 * load its XPM module, look every colour up in a hash table after a sscanf, then composite and
 * threshold the whole image: most of the time that the main window's images took at start-up.
 * The pixels are the same. Any other form of XPM is left to GDK. */

#include "toolkit/xpm.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxCharsPerPixel = 2;
constexpr int kMaxSide = 1024;
constexpr guint32 kNone = 0x1000000; /* above every 0xRRGGBB */

int XpmKey(const char *chars, int chars_per_pixel)
{
    int key = static_cast<guchar>(chars[0]);
    return chars_per_pixel == 2 ? key | static_cast<guchar>(chars[1]) << 8 : key;
}

/* "#RRGGBB" as 0xRRGGBB or "None" as kNone; false for any other colour. */
bool XpmParseColour(const char *spec, guint32 *colour)
{
    if (strcmp(spec, "None") == 0) {
        *colour = kNone;
        return true;
    }
    if (spec[0] != '#' || strlen(spec) != 7)
        return false;
    guint32 value = 0;
    for (int i = 1; i < 7; i++) {
        int digit = g_ascii_xdigit_value(spec[i]);
        if (digit < 0)
            return false;
        value = value << 4 | guint32(digit);
    }
    *colour = value;
    return true;
}

/* The colours of an image by key: index[key - lowest] is the colour's entry plus one. */
struct XpmPalette {
    int lowest = 0, highest = -1;
    guint32 *colours = nullptr;
    guint16 *index = nullptr;

    int Entry(int key) const
    {
        return key < lowest || key > highest ? 0 : index[key - lowest];
    }
    ~XpmPalette()
    {
        g_free(colours);
        g_free(index);
    }
};

/* A block of zero bytes that has been written. A fresh page that is read first maps the
 * shared zero page, and the write after it then costs a copy and a flush of the address
 * translations of every processor that runs one of the program's threads. */
void *XpmZeroed(size_t size)
{
    void *block = g_malloc(size);
    memset(block, 0, size);
    return block;
}

/* Reads the colour lines ("<key> c <colour>"); false at the first line of another form or a
 * key given twice. */
bool XpmReadColours(const char *const *lines, int count, int chars_per_pixel, XpmPalette *palette)
{
    palette->colours = g_new(guint32, count);
    palette->lowest = G_MAXINT;
    for (int i = 0; i < count; i++) {
        const char *line = lines[i];
        if (!line || strlen(line) < size_t(chars_per_pixel) + 3)
            return false;
        const char *rest = line + chars_per_pixel;
        if (strncmp(rest, " c ", 3) != 0 || !XpmParseColour(rest + 3, &palette->colours[i]))
            return false;
        int key = XpmKey(line, chars_per_pixel);
        palette->lowest = MIN(palette->lowest, key);
        palette->highest = MAX(palette->highest, key);
    }
    size_t keys = size_t(palette->highest - palette->lowest + 1);
    palette->index = static_cast<guint16 *>(XpmZeroed(keys * sizeof *palette->index));
    for (int i = 0; i < count; i++) {
        guint16 *entry = &palette->index[XpmKey(lines[i], chars_per_pixel) - palette->lowest];
        if (*entry)
            return false;
        *entry = guint16(i + 1);
    }
    return true;
}

/* Fills the decoded rows; false at a short row or an unknown key. */
bool XpmReadPixels(const char *const *rows, int chars_per_pixel, const XpmPalette &palette,
                   guint32 transparent, XpmImage *image)
{
    int stride = (image->width + 7) / 8;
    for (int y = 0; y < image->height; y++) {
        const char *row = rows[y];
        if (!row || strlen(row) < size_t(image->width) * size_t(chars_per_pixel))
            return false;
        guchar *rgb = image->rgb + size_t(y) * size_t(image->width) * 3;
        guchar *bits = image->bits + size_t(y) * size_t(stride);
        for (int x = 0; x < image->width; x++, row += chars_per_pixel, rgb += 3) {
            int entry = palette.Entry(XpmKey(row, chars_per_pixel));
            if (!entry)
                return false;
            guint32 colour = palette.colours[entry - 1];
            if (colour == kNone)
                colour = transparent;
            else
                bits[x / 8] |= guchar(1 << (x % 8));
            rgb[0] = guchar(colour >> 16);
            rgb[1] = guchar(colour >> 8);
            rgb[2] = guchar(colour);
        }
    }
    return true;
}

/* Puts the pixels into `pixmap` as an image of its visual's own format, which for the
 * 24-bit TrueColor of nearly every display is a plain shift of each byte. GdkRGB, which would
 * convert them the same way, sets up a shared-memory buffer with a round trip to the server
 * at its first use, and nothing else at start-up draws through it. False, with nothing drawn,
 * for other visuals. */
bool XpmPutTrueColour(GdkPixmap *pixmap, const XpmImage &image)
{
    GdkVisual *visual = gdk_drawable_get_visual(pixmap);
    if (!visual || visual->type != GDK_VISUAL_TRUE_COLOR || visual->depth != 24 ||
        visual->red_prec != 8 || visual->green_prec != 8 || visual->blue_prec != 8)
        return false;
    GdkImage *pixels = gdk_image_new(GDK_IMAGE_NORMAL, visual, image.width, image.height);
    if (!pixels)
        return false;
    const guchar *rgb = image.rgb;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++, rgb += 3)
            gdk_image_put_pixel(pixels, x, y,
                                guint32(rgb[0]) << visual->red_shift |
                                    guint32(rgb[1]) << visual->green_shift |
                                    guint32(rgb[2]) << visual->blue_shift);
    GdkGC *gc = gdk_gc_new(pixmap);
    gdk_draw_image(pixmap, gc, pixels, 0, 0, 0, 0, image.width, image.height);
    g_object_unref(gc);
    g_object_unref(pixels);
    return true;
}

GdkPixmap *XpmPixmapDraw(GdkDrawable *drawable, GdkBitmap **mask, const XpmImage &image)
{
    GdkPixmap *pixmap = gdk_pixmap_new(drawable, image.width, image.height, -1);
    if (!XpmPutTrueColour(pixmap, image)) {
        GdkGC *gc = gdk_gc_new(pixmap);
        gdk_draw_rgb_image(pixmap, gc, 0, 0, image.width, image.height, GDK_RGB_DITHER_NORMAL,
                           image.rgb, image.width * 3);
        g_object_unref(gc);
    }
    if (mask)
        *mask = gdk_bitmap_create_from_data(drawable, reinterpret_cast<gchar *>(image.bits),
                                            image.width, image.height);
    return pixmap;
}

} // namespace

bool XpmDecode(const char *const *xpm, guint32 transparent, XpmImage *image)
{
    *image = XpmImage();
    int width = 0, height = 0, count = 0, chars_per_pixel = 0;
    char end = 0;
    if (!xpm || !xpm[0] ||
        sscanf(xpm[0], "%d %d %d %d%c", &width, &height, &count, &chars_per_pixel, &end) != 4)
        return false;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || count < 1 ||
        chars_per_pixel < 1 || chars_per_pixel > kMaxCharsPerPixel ||
        count > MIN(1 << (8 * chars_per_pixel), G_MAXUINT16))
        return false;
    XpmPalette palette;
    if (!XpmReadColours(xpm + 1, count, chars_per_pixel, &palette))
        return false;
    image->width = width;
    image->height = height;
    image->rgb = g_new(guchar, size_t(width) * size_t(height) * 3);
    image->bits = static_cast<guchar *>(XpmZeroed(size_t((width + 7) / 8) * size_t(height)));
    if (XpmReadPixels(xpm + 1 + count, chars_per_pixel, palette, transparent, image))
        return true;
    XpmImageClear(image);
    return false;
}

void XpmImageClear(XpmImage *image)
{
    g_free(image->rgb);
    g_free(image->bits);
    *image = XpmImage();
}

GdkPixmap *XpmPixmapNew(GdkDrawable *drawable, GdkBitmap **mask, const GdkColor *transparent,
                        const char *const *xpm)
{
    if (mask)
        *mask = nullptr;
    if (!drawable)
        return nullptr;
    guint32 background = 0;
    if (transparent)
        background = guint32(transparent->red >> 8) << 16 | guint32(transparent->green >> 8) << 8 |
                     guint32(transparent->blue >> 8);
    XpmImage image;
    if (!XpmDecode(xpm, background, &image))
        return gdk_pixmap_create_from_xpm_d(drawable, mask, const_cast<GdkColor *>(transparent),
                                            const_cast<gchar **>(xpm));
    GdkPixmap *pixmap = XpmPixmapDraw(drawable, mask, image);
    XpmImageClear(&image);
    return pixmap;
}
