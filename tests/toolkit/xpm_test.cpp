/*
 * Compares the toolkit's XPM reading with GDK's own, image by image. Each case first checks
 * whether XpmDecode takes the image or declines it, then builds a pixmap both ways with the same
 * transparent colour and compares text dumps of pixels and mask. Images the decoder declines must
 * still come out of XpmPixmapNew as GDK makes them. The cases mix program icons with tiny images,
 * many of which differ in one point from what the decoder takes.
 */
#include "toolkit/xpm.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <string>

#include "images/app/brelvo_icon.xpm"
#include "images/app/play.xpm"
#include "images/app/sound_file.xpm"
#include "images/filebrowser/folder_noaccess.xpm"
#include "images/toolkit/browse_folder.xpm"
#include "images/toolkit/cdialog_icon1.xpm"

namespace {

/* Widths that are not a multiple of 8 and rows without a transparent pixel. */
const char *odd_width_xpm[] = {"11 3 3 1",    "  c None",    ". c #FF0000", "+ c #00a0Ff",
                               " .+.+.+.+. ", "+++++++++++", ".         ."};
// Two characters stand for one pixel, so the row "aabb" is 2 pixels wide. No colour is None, yet
// the test still expects a mask.
const char *opaque_xpm[] = {"2 2 2 2", "aa c #010203", "bb c #FEFDFC", "aabb", "bbaa"};
/* Forms the quick decoder leaves to GDK, which must still come out as GDK makes them. */
const char *named_colour_xpm[] = {"2 1 2 1", "r c red", "  c None", "r "};
const char *short_colour_xpm[] = {"2 1 2 1", "a c #F00", "  c None", "a "};
// Twelve digits, four for each of red, green and blue, where the decoder takes six.
const char *long_colour_xpm[] = {"2 1 2 1", "a c #FFFF00000000", "  c None", "a "};
const char *more_keys_xpm[] = {"2 1 2 1", "a c #00FF00 s green", "  c None", "a "};
const char *three_chars_xpm[] = {"2 1 2 3", "abc c #123456", "    c None", "abc   "};
// The two extra numbers in the header are the hotspot.
const char *hotspot_xpm[] = {"2 1 2 1 0 0", "a c #123456", "  c None", "a "};
// The second row has 1 character where the width asks for 3.
const char *short_row_xpm[] = {"3 2 2 1", "a c #123456", "  c None", "a a", "a"};
// The pixel b has no entry in the colour table.
const char *unknown_key_xpm[] = {"2 1 2 1", "a c #123456", "  c None", "ab"};
// The same character is defined twice, so the result depends on which entry wins; GDK's choice
// counts.
const char *twice_xpm[] = {"2 1 2 1", "a c #123456", "a c #654321", "aa"};
// Has no header with sizes, for the branch where neither side makes a pixmap.
const char *broken_xpm[] = {"not an image"};

struct XpmCase {
    // Becomes part of the gtest name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *const *xpm;
    bool quick; /* decoded here rather than by GDK */
};

/* Every pixel of `pixmap` as 0xRRGGBB and every bit of `mask`, row by row. */
std::string Pixels(GdkPixmap *pixmap, GdkBitmap *mask, const GdkColor &transparent)
{
    int width = 0, height = 0;
    gdk_drawable_get_size(pixmap, &width, &height);
    GdkImage *colours = gdk_drawable_get_image(pixmap, 0, 0, width, height);
    GdkImage *bits = mask ? gdk_drawable_get_image(mask, 0, 0, width, height) : nullptr;
    std::string text = std::to_string(width) + "x" + std::to_string(height) + "\n";
    // GdkColor holds 16 bits for each channel and the upper 8 are kept: 0xdcdc, 0xdada, 0xd5d5
    // becomes 0xdcdad5. Comparing this with raw pixel values relies on a display whose pixels are
    // laid out as 0xRRGGBB.
    guint32 background = guint32(transparent.red >> 8) << 16 |
                         guint32(transparent.green >> 8) << 8 | guint32(transparent.blue >> 8);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // No mask counts as opaque everywhere. In the image of width 11, a mask row runs 3
            // bits into a second byte, where a slip in bit order or padding would show.
            bool opaque = !bits || gdk_image_get_pixel(bits, x, y);
            guint32 pixel = gdk_image_get_pixel(colours, x, y);
            char cell[16];
            snprintf(cell, sizeof cell, "%c%06x ", opaque ? '#' : '.', pixel);
            // An opaque red pixel gives "#ff0000 " and a transparent one ".dcdad5 ". A transparent
            // pixel of another colour gives the words instead, so it can't match a dump with the
            // right background.
            text += opaque || pixel == background ? cell : "(not background) ";
        }
        text += '\n';
    }
    g_object_unref(colours);
    if (bits)
        g_object_unref(bits);
    return text;
}

class XpmTest : public ::testing::TestWithParam<XpmCase> {
  protected:
    void SetUp() override
    {
        // gtest skips the test body after a fatal failure here, so the GDK calls don't run without
        // a display.
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    }
};

TEST_P(XpmTest, PixelsAndMaskAreGdksOwn)
{
    const char *const *xpm = GetParam().xpm;
    XpmImage image;
    EXPECT_EQ(XpmDecode(xpm, 0, &image), GetParam().quick);
    // The pixel data must be there exactly when decoding succeeded. XpmImageClear is called in
    // both cases, so it has to accept a declined image.
    EXPECT_EQ(image.rgb != nullptr, GetParam().quick);
    XpmImageClear(&image);

    GdkWindow *root = gdk_get_default_root_window();
    GdkColor transparent = {0, 0xdcdc, 0xdada, 0xd5d5};
    GdkBitmap *gdk_mask = nullptr, *our_mask = nullptr;
    GdkPixmap *gdk_pixmap =
        gdk_pixmap_create_from_xpm_d(root, &gdk_mask, &transparent, const_cast<gchar **>(xpm));
    GdkPixmap *ours = XpmPixmapNew(root, &our_mask, &transparent, xpm);
    // Where GDK makes nothing, XpmPixmapNew must fail too and leave the mask null, so the early
    // return has nothing to release.
    ASSERT_EQ(ours != nullptr, gdk_pixmap != nullptr);
    if (!ours) {
        EXPECT_EQ(our_mask, nullptr);
        return;
    }
    ASSERT_NE(our_mask, nullptr);
    EXPECT_EQ(gdk_drawable_get_depth(ours), gdk_drawable_get_depth(root));
    EXPECT_EQ(Pixels(ours, our_mask, transparent), Pixels(gdk_pixmap, gdk_mask, transparent));

    /* Without a mask asked for, the same pixels where the image is opaque. */
    GdkPixmap *unmasked = XpmPixmapNew(root, nullptr, &transparent, xpm);
    // Both dumps use our_mask, so the same cells count as transparent and only the pixel values
    // can differ.
    EXPECT_EQ(Pixels(unmasked, our_mask, transparent), Pixels(ours, our_mask, transparent));
    for (GObject *object : {G_OBJECT(gdk_pixmap), G_OBJECT(gdk_mask), G_OBJECT(ours),
                            G_OBJECT(our_mask), G_OBJECT(unmasked)})
        g_object_unref(object);
}

INSTANTIATE_TEST_SUITE_P(
    Images, XpmTest,
    ::testing::Values(
        XpmCase{"program_icon", brelvo_icon_xpm, true}, XpmCase{"play", play_xpm, true},
        XpmCase{"sound_file", sound_file_xpm, true},
        XpmCase{"browse_folder", browse_folder_xpm, true},
        XpmCase{"folder_noaccess", fb_folder_noaccess_xpm, true},
        XpmCase{"dialog_icon", cdialog_icon1_xpm, true}, XpmCase{"odd_width", odd_width_xpm, true},
        XpmCase{"opaque", opaque_xpm, true}, XpmCase{"named_colour", named_colour_xpm, false},
        XpmCase{"short_colour", short_colour_xpm, false},
        XpmCase{"long_colour", long_colour_xpm, false}, XpmCase{"more_keys", more_keys_xpm, false},
        XpmCase{"three_chars", three_chars_xpm, false}, XpmCase{"hotspot", hotspot_xpm, false},
        XpmCase{"short_row", short_row_xpm, false}, XpmCase{"unknown_key", unknown_key_xpm, false},
        XpmCase{"twice", twice_xpm, false}, XpmCase{"broken", broken_xpm, false}),
    [](const ::testing::TestParamInfo<XpmCase> &info) { return std::string(info.param.name); });

} // namespace
