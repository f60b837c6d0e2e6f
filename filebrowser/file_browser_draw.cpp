/*
 * Paints the location area, the column headings and the object list, and draws a guide line across
 * the last two. The three painters work alike: open a canvas, fill the background, draw icons and
 * Pango text, add the focus outline where it applies and close the canvas. Objects and columns
 * keep unscrolled positions, and the scroll offset is subtracted while drawing. The graphics
 * contexts belong to the widgets' styles and are shared, so a clip or drawing function set for one
 * step is put back after it. Painting the list also sends pending changes to the accessibility
 * side and counts the objects drawn.
 */
#include <string.h>
#include <time.h>

#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_accessible.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_selection.h"

/* The location area, the headings and the list are drawn into the shared back buffer when
 * there is one and copied to the screen in one go. */

static int file_browser_drawn_count = 0;

// What one painting pass needs, filled by FileBrowserCanvasBegin. The pointers are borrowed from
// the widget and the browser and are meant for that single pass.
typedef struct FileBrowserCanvas {
    GtkWidget *widget;
    GtkStyle *style;
    GtkStateType state;
    GdkDrawable *target;
    int width, height;
} FileBrowserCanvas;

// Returns 0 when there is nothing to draw on: no browser or widget, a widget not yet realized and
// so without a window, or an empty size. The canvas may then be only partly filled, so callers
// return without FileBrowserCanvasEnd.
static int FileBrowserCanvasBegin(FileBrowser *browser, GtkWidget *widget,
                                  FileBrowserCanvas *canvas)
{
    if (!browser || !widget || !widget->window || !widget->style)
        return 0;
    FileBrowserWindowSize(widget, &canvas->width, &canvas->height);
    if (canvas->width <= 0 || canvas->height <= 0)
        return 0;
    canvas->widget = widget;
    canvas->style = widget->style;
    canvas->state = GtkStateType(gtk_widget_get_state(widget));
    canvas->target =
        browser->back_buffer ? GDK_DRAWABLE(browser->back_buffer) : GDK_DRAWABLE(widget->window);
    return 1;
}

static void FileBrowserCanvasEnd(FileBrowser *browser, FileBrowserCanvas *canvas)
{
    // A pass that drew straight into the window has nothing to copy.
    if (canvas->target != GDK_DRAWABLE(browser->back_buffer))
        return;
    // Each pass draws from the buffer's origin, whichever widget it is for, so the copy goes from
    // 0, 0 to 0, 0 and covers just this widget's size.
    gdk_draw_drawable(canvas->widget->window, canvas->style->fg_gc[canvas->state], canvas->target,
                      0, 0, 0, 0, canvas->width, canvas->height);
}

static int FileBrowserHasFocus(GtkWidget *widget)
{
    return gtk_widget_has_focus(widget) && gtk_widget_get_state(widget) != GTK_STATE_INSENSITIVE;
}

static void FileBrowserDrawIcon(GdkDrawable *target, GdkGC *gc, FileBrowserIcon *icon, int x, int y)
{
    if (!icon || !icon->pixmap)
        return;
    // The mask keeps the icon's transparent pixels from covering the background. Mask coordinates
    // count from the clip origin, which therefore has to move to where the icon is drawn.
    gdk_gc_set_clip_mask(gc, icon->mask);
    gdk_gc_set_clip_origin(gc, x, y);
    gdk_draw_drawable(target, gc, icon->pixmap, 0, 0, x, y, icon->width, icon->height);
    // The context is shared through the style; a mask left in it would cut off whatever is drawn
    // with it next.
    gdk_gc_set_clip_mask(gc, nullptr);
    gdk_gc_set_clip_origin(gc, 0, 0);
}

/* Draws the text the layout holds with its baseline centred in the cell [top, top + height);
 * `x` is where the text's origin goes. */
static void FileBrowserDrawLaidText(PangoLayout *layout, const FileBrowserTextExtents &extents,
                                    GdkDrawable *target, GdkGC *gc, int x, int top, int height)
{
    if (!layout)
        return;
    // With top 40, height 20, ascent 11 and descent 4 the baseline is 40 + 10 - 7 + 11 = 54. GDK
    // places a layout by its top edge, so the ascent comes off again below and the text starts at
    // 43.
    int baseline = top + height / 2 - (extents.ascent + extents.descent) / 2 + extents.ascent;
    gdk_draw_layout(target, gc, x, baseline - extents.ascent, layout);
}

void FileBrowserDrawLocation(FileBrowser *browser)
{
    FileBrowserCanvas canvas;
    // The conditional keeps a null browser from being dereferenced before FileBrowserCanvasBegin
    // can turn it down.
    if (!FileBrowserCanvasBegin(browser, browser ? browser->location_area : nullptr, &canvas))
        return;
    GtkStyle *style = canvas.style;
    gdk_draw_rectangle(canvas.target, style->base_gc[canvas.state], TRUE, 0, 0, canvas.width,
                       canvas.height);
    if (browser->location) {
        FileBrowserIcon *icon = nullptr;
        struct stat status;
        // When the location cannot be examined, for example because it was deleted, the icon is
        // left out and the path is still shown.
        if (stat(browser->location, &status) == 0) {
            int type = FileBrowserObjectType(browser, browser->location, &status);
            // The current directory is shown as an open folder.
            if (type == FileBrowserTypeDirectory)
                type = FileBrowserTypeDirectoryOpen;
            icon = FileBrowserGetIcon(browser, type);
        }
        int text_x = 2;
        if (icon && icon->pixmap) {
            FileBrowserDrawIcon(canvas.target, style->fg_gc[canvas.state], icon, 2,
                                canvas.height / 2 - icon->height / 2);
            // The icon starts at 2, so this leaves two pixels after it: a 16 pixel icon ends at 18
            // and the text starts at 20, plus its bearing.
            text_x = icon->width + 4;
        }
        g_autofree char *text = FileBrowserShortPath(browser->location);
        PangoLayout *layout = gtk_widget_create_pango_layout(canvas.widget, nullptr);
        // The layout was created without text and gets it here, so this has to come before
        // FileBrowserDrawLaidText.
        FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, text);
        FileBrowserDrawLaidText(layout, extents, canvas.target, style->text_gc[canvas.state],
                                text_x + extents.bearing, 0, canvas.height);
        g_object_unref(layout);
    }
    // Drawn last so that nothing covers it. GDK outlines reach one pixel beyond the given width
    // and height, hence the - 1 on both.
    if (FileBrowserHasFocus(canvas.widget))
        gdk_draw_rectangle(canvas.target, style->fg_gc[canvas.state], FALSE, 0, 0, canvas.width - 1,
                           canvas.height - 1);
    FileBrowserCanvasEnd(browser, &canvas);
}

// `left` and `right` are window positions with the scroll offset already taken off, so `left` may
// be negative.
static void FileBrowserDrawHeading(FileBrowserCanvas *canvas, PangoLayout *layout,
                                   FileBrowserColumn *column, int left, int right)
{
    GdkRectangle cell = {left, 0, MAX(right - left, 0), canvas->height};
    GtkStyle *style = canvas->style;
    gtk_paint_box(style, canvas->target, canvas->state, GTK_SHADOW_OUT, nullptr, canvas->widget,
                  "button", cell.x, cell.y, cell.width, cell.height);
    int enabled = column->flags & FileBrowserColumnEnabled;
    if (column->title && *column->title) {
        GdkGC *gc = enabled ? style->text_gc[canvas->state] : style->text_gc[GTK_STATE_INSENSITIVE];
        FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, column->title);
        // For a cell from 100 to 200 and a title 40 wide, the text starts at 105 when
        // left-aligned, at 155 when right-aligned and at 130 when centred, plus the bearing in
        // each case.
        int x = left + extents.bearing + 5;
        if (column->align == FileBrowserAlignRight)
            x = left + cell.width - extents.width + extents.bearing - 5;
        else if (column->align == FileBrowserAlignCentre)
            x = left + cell.width / 2 - extents.width / 2 + extents.bearing;
        // A title wider than its column is cut at the cell's edge and does not run into the next
        // heading.
        gdk_gc_set_clip_rectangle(gc, &cell);
        FileBrowserDrawLaidText(layout, extents, canvas->target, gc, x, 0, cell.height);
        gdk_gc_set_clip_rectangle(gc, nullptr);
    }
    // Only a pressed heading gets the outline, and only while it is enabled and the heading area
    // has the keyboard focus.
    if (enabled && (column->flags & FileBrowserColumnPressed) &&
        FileBrowserHasFocus(canvas->widget))
        gdk_draw_rectangle(canvas->target, style->fg_gc[canvas->state], FALSE, cell.x, cell.y,
                           cell.width - 1, cell.height - 1);
}

void FileBrowserDrawHeadings(FileBrowser *browser)
{
    FileBrowserCanvas canvas;
    if (!FileBrowserCanvasBegin(browser, browser ? browser->header_area : nullptr, &canvas))
        return;
    gdk_draw_rectangle(canvas.target, canvas.style->bg_gc[canvas.state], TRUE, 0, 0, canvas.width,
                       canvas.height);
    // One box across the full width lies under the headings, so the space to the right of the last
    // column looks like part of the bar.
    gtk_paint_box(canvas.style, canvas.target, canvas.state, GTK_SHADOW_OUT, nullptr, canvas.widget,
                  "button", 0, 0, canvas.width, canvas.height);
    PangoLayout *layout = gtk_widget_create_pango_layout(canvas.widget, nullptr);
    int shift = FileBrowserScrollOffset(browser->hscrollbar);
    // Each column starts where the previous one ends, in unscrolled positions. With right edges
    // 120 and 200 and a shift of 30, the cells run from -30 to 90 and from 90 to 170.
    int left = 0;
    for (int i = 0; i < browser->column_count; i++) {
        FileBrowserDrawHeading(&canvas, layout, browser->columns[i], left - shift,
                               browser->columns[i]->right - shift);
        left = browser->columns[i]->right;
    }
    g_object_unref(layout);
    FileBrowserCanvasEnd(browser, &canvas);
}

static void FileBrowserDrawFocusFrame(GdkDrawable *target, GdkGC *gc, int x, int y, int width,
                                      int height)
{
    // Inverting the pixels keeps the frame visible on both the plain and the selected background.
    // The function goes back to GDK_COPY because the context is shared.
    gdk_gc_set_function(gc, GDK_INVERT);
    gdk_draw_rectangle(target, gc, FALSE, x, y, width - 1, height - 1);
    gdk_gc_set_function(gc, GDK_COPY);
}

typedef struct FileBrowserObjectColours {
    GdkGC *icon;
    GdkGC *text;
} FileBrowserObjectColours;

/* Fills the cell for a selected object and gives the colours for its icon and name. */
static FileBrowserObjectColours FileBrowserObjectColoursFor(FileBrowser *browser,
                                                            FileBrowserCanvas *canvas, int index,
                                                            GdkRectangle *cell)
{
    GtkStyle *style = canvas->style;
    // The fill has to come before the icon and the name, so callers ask for the colours first. An
    // unselected object needs no fill, since the list's background is already painted.
    if (FileBrowserSelectionHas(browser, index)) {
        gdk_draw_rectangle(canvas->target, style->bg_gc[GTK_STATE_SELECTED], TRUE, cell->x, cell->y,
                           cell->width, cell->height);
        return {style->fg_gc[GTK_STATE_SELECTED], style->text_gc[GTK_STATE_SELECTED]};
    }
    return {style->fg_gc[canvas->state], style->text_gc[canvas->state]};
}

// `x` and `y` are window positions, already scrolled, and `index` must be within the listing, as
// it is in FileBrowserDrawObjects.
static void FileBrowserDrawObject(FileBrowser *browser, FileBrowserCanvas *canvas,
                                  PangoLayout *layout, int index, int x, int y)
{
    FileBrowserObject *object = browser->objects[index];
    GdkRectangle cell = {x, y, object->width, object->height};
    FileBrowserObjectColours colours = FileBrowserObjectColoursFor(browser, canvas, index, &cell);
    FileBrowserIcon *icon = FileBrowserGetIcon(browser, object->type);
    // Without a pixmap the width counts as 0, so the name moves left to where the icon would have
    // been.
    int icon_width = icon && icon->pixmap ? icon->width : 0;
    FileBrowserDrawIcon(canvas->target, colours.icon, icon, x, y);
    FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, object->name);
    FileBrowserDrawLaidText(layout, extents, canvas->target, colours.text,
                            x + icon_width + extents.bearing + 2, y, object->height);
    if (index == browser->focus_index && FileBrowserHasFocus(canvas->widget))
        FileBrowserDrawFocusFrame(canvas->target, colours.icon, x, y, object->width,
                                  object->height);
}

// `text` must have room for 64 bytes. It stays empty for column 0, whose name and icon are drawn
// separately, and for the size and time of anything but a regular file.
void FileBrowserColumnText(const FileBrowserObject *object, int column, char *text)
{
    text[0] = '\0';
    int regular = S_ISREG(object->stat.st_mode);
    if (column == 1 && regular) {
        g_snprintf(text, 64, "%ld", long(object->stat.st_size));
    } else if (column == 2) {
        FileBrowserModeText(object->stat.st_mode, text);
    } else if (column == 3 && regular) {
        time_t time = object->stat.st_mtime;
        char buffer[64];
        // A time of zero or less is treated as unknown, as is one ctime_r cannot convert.
        if (time <= 0 || !ctime_r(&time, buffer)) {
            g_strlcpy(text, "*undefined*", 64);
            return;
        }
        // ctime_r ends its text in a newline, which would start a second line in the layout.
        buffer[strcspn(buffer, "\n")] = '\0';
        buffer[strcspn(buffer, "\r")] = '\0';
        g_strlcpy(text, buffer, 64);
    }
}

static void FileBrowserDrawDetails(FileBrowser *browser, FileBrowserCanvas *canvas,
                                   PangoLayout *layout, const FileBrowserObject *object, int y,
                                   int bearing, int shift)
{
    GdkGC *gc = canvas->style->text_gc[canvas->state];
    // Reads columns 0 to 3, so the browser must have at least four; FileBrowserDrawObjects checks
    // this before any row is drawn.
    for (int column = 1; column < 4; column++) {
        char text[64];
        FileBrowserColumnText(object, column, text);
        if (!text[0])
            continue;
        // With right edges 200 and 260 and a shift of 20, column 1 starts at 180 and is 60 wide. A
        // size text 40 wide then starts at 180 + 60 - 40 - 2 = 198, plus the bearing.
        int left = browser->columns[column - 1]->right - shift;
        int width = browser->columns[column]->right - shift - left;
        GdkRectangle clip = {left, y, MAX(width, 0), object->height};
        FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, text);
        int x = left + bearing + 2;
        // Sizes are set against the right edge so that their digits line up; mode and time start
        // at the left.
        if (column == 1)
            x = left + bearing + width - extents.width - 2;
        gdk_gc_set_clip_rectangle(gc, &clip);
        FileBrowserDrawLaidText(layout, extents, canvas->target, gc, x, y, object->height);
        gdk_gc_set_clip_rectangle(gc, nullptr);
    }
}

/* `shift` is the horizontal scroll offset: the row and its columns move left with it. */
static void FileBrowserDrawDetailedObject(FileBrowser *browser, FileBrowserCanvas *canvas,
                                          PangoLayout *layout, int index, int y, int shift)
{
    FileBrowserObject *object = browser->objects[index];
    // The cell ends with the first column at the latest, so a long name's selection fill, text and
    // focus frame stay out of the size column.
    GdkRectangle cell = {object->x - shift, y, MIN(object->width, browser->columns[0]->right),
                         object->height};
    FileBrowserObjectColours colours = FileBrowserObjectColoursFor(browser, canvas, index, &cell);
    FileBrowserIcon *icon = FileBrowserGetIcon(browser, object->type);
    int icon_width = icon && icon->pixmap ? icon->width : 0;
    FileBrowserDrawIcon(canvas->target, colours.icon, icon, cell.x, y);
    FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, object->name);
    gdk_gc_set_clip_rectangle(colours.text, &cell);
    FileBrowserDrawLaidText(layout, extents, canvas->target, colours.text,
                            cell.x + icon_width + extents.bearing + 2, y, object->height);
    gdk_gc_set_clip_rectangle(colours.text, nullptr);
    // The name's clip has to be gone by now: an unselected row uses the same context for its name
    // and its details. The details keep the normal colours even in a selected row, whose fill
    // covers only the name cell.
    FileBrowserDrawDetails(browser, canvas, layout, object, y, extents.bearing, shift);
    if (index == browser->focus_index && FileBrowserHasFocus(canvas->widget))
        FileBrowserDrawFocusFrame(canvas->target, colours.icon, cell.x, y, cell.width, cell.height);
}

/* Walks every object but draws only those at least partly inside the window. */
static void FileBrowserDrawObjects(FileBrowser *browser, FileBrowserCanvas *canvas)
{
    // The vertical and detailed styles scroll up and down; the others scroll sideways. This
    // decides which offset applies and which axis is tested below.
    int standard = browser->listing_style != FileBrowserStyleVertical &&
                   browser->listing_style != FileBrowserStyleDetailed;
    if (browser->listing_style == FileBrowserStyleDetailed && browser->column_count < 4)
        return;
    int horizontal = FileBrowserScrollOffset(browser->hscrollbar);
    int vertical = FileBrowserScrollOffset(browser->vscrollbar);
    PangoLayout *layout = gtk_widget_create_pango_layout(canvas->widget, nullptr);
    for (int i = 0; i < browser->object_count; i++) {
        FileBrowserObject *object = browser->objects[i];
        if (object->width <= 0 || object->height <= 0)
            continue;
        int x = standard ? object->x - horizontal : object->x;
        int y = standard ? object->y : object->y - vertical;
        // In a vertically scrolled style, an object at 300 with height 20 and an offset of 310
        // lies at -10 and is drawn, as its lower part shows. With an offset of 330 it lies at -30,
        // ends at -10 and is skipped.
        if (standard ? (x + object->width < 0 || x >= canvas->width)
                     : (y + object->height < 0 || y >= canvas->height))
            continue;
        // Detailed rows also move sideways with their columns, so they get the horizontal offset
        // and work out their own x.
        if (browser->listing_style == FileBrowserStyleDetailed)
            FileBrowserDrawDetailedObject(browser, canvas, layout, i, y, horizontal);
        else
            FileBrowserDrawObject(browser, canvas, layout, i, x, y);
        file_browser_drawn_count++;
    }
    g_object_unref(layout);
}

// The accessible update comes before the canvas test, so changes are announced even when the area
// cannot be painted.
void FileBrowserDrawList(FileBrowser *browser)
{
    /* Every change of the listing, the selection or the focus object is drawn. */
    FileBrowserAccessibleUpdate(browser);
    FileBrowserCanvas canvas;
    if (!FileBrowserCanvasBegin(browser, browser ? browser->list_area : nullptr, &canvas))
        return;
    // Reset only once painting is certain, so after a pass that stops early FileBrowserDrawnCount
    // still gives the figure of the last completed one.
    file_browser_drawn_count = 0;
    gdk_draw_rectangle(canvas.target, canvas.style->base_gc[canvas.state], TRUE, 0, 0, canvas.width,
                       canvas.height);
    FileBrowserDrawObjects(browser, &canvas);
    if (FileBrowserHasFocus(canvas.widget))
        gdk_draw_rectangle(canvas.target, canvas.style->fg_gc[canvas.state], FALSE, 0, 0,
                           canvas.width - 1, canvas.height - 1);
    FileBrowserCanvasEnd(browser, &canvas);
}

int FileBrowserDrawnCount(void)
{
    return file_browser_drawn_count;
}

// `x` is an unscrolled column position. The line inverts the pixels directly in both windows, past
// the back buffer, so a second call with the same `x` and scroll offset takes it away again,
// provided nothing was repainted in between.
void FileBrowserDrawGuideLine(FileBrowser *browser, int x)
{
    if (!browser || !browser->header_area || !browser->list_area)
        return;
    GdkWindow *heading = browser->header_area->window;
    GdkWindow *list = browser->list_area->window;
    GtkStyle *style = browser->header_area->style;
    if (!heading || !list || !style)
        return;
    GdkGC *gc = style->fg_gc[gtk_widget_get_state(browser->header_area)];
    if (!gc)
        return;
    GdkGCValues saved;
    // The context is the style's own, so its drawing function is noted here and put back at the
    // end; leaving it on GDK_INVERT would spoil later drawing with it.
    gdk_gc_get_values(gc, &saved);
    gdk_gc_set_function(gc, GDK_INVERT);
    x -= FileBrowserScrollOffset(browser->hscrollbar);
    int width = 0, height = 0;
    gdk_drawable_get_size(heading, &width, &height);
    gdk_draw_line(heading, gc, x, 0, x, height);
    // The two windows can differ in height, so the size is read again before the line goes down
    // the list.
    gdk_drawable_get_size(list, &width, &height);
    gdk_draw_line(list, gc, x, 0, x, height);
    gdk_gc_set_function(gc, saved.function);
}
