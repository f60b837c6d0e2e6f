#include <string.h>

#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_listing.h"
#include "platform/grow_array.h"

/* Cell sizes, placement of the objects in the three listing styles, the scroll bars that
 * follow from it, and the detailed listing's columns. Nothing here draws. */

static PangoLayout *FileBrowserLayout(FileBrowser *browser)
{
    if (!browser->layout && browser->list_area)
        browser->layout = gtk_widget_create_pango_layout(browser->list_area, nullptr);
    return browser->layout;
}

char *FileBrowserDisplayText(const char *text)
{
    if (!text)
        return nullptr;
    /* File names need not be UTF-8; Pango takes nothing else. */
    g_autofree char *valid = g_utf8_make_valid(text, -1);
    GString *shown = g_string_sized_new(strlen(valid));
    for (const char *at = valid; *at; at = g_utf8_next_char(at)) {
        gunichar c = g_utf8_get_char(at);
        if (c == '\n')
            g_string_append(shown, "\\n");
        else if (c == '\r')
            g_string_append(shown, "\\r");
        else if (c == '\t')
            g_string_append(shown, "\\t");
        else if (g_unichar_iscntrl(c))
            g_string_append_c(shown, '?');
        else
            g_string_append_unichar(shown, c);
    }
    return g_string_free(shown, FALSE);
}

FileBrowserTextExtents FileBrowserLayoutExtents(PangoLayout *layout, const char *text)
{
    FileBrowserTextExtents extents = {0, 0, 0, 0};
    if (!layout || !text)
        return extents;
    g_autofree char *shown = FileBrowserDisplayText(text);
    pango_layout_set_text(layout, shown, -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    extents.width = logical.width;
    extents.ascent = PANGO_PIXELS(pango_layout_get_baseline(layout));
    extents.descent = logical.height - extents.ascent;
    extents.bearing = ink.x;
    return extents;
}

/* Measuring a name through the layout pays for itemising, line breaking and bidi on every
 * name. A name of printable ASCII is one run of the list's font: shaped on its own as the
 * layout shapes it (positions rounded when the context rounds them), it has the layout's
 * logical width, and the font's line gives its height. The run's font and analysis come from
 * itemising one letter, again whenever the context changes (another font or direction). */
struct FileBrowserNameMeter {
    PangoItem *item; /* null: every name goes through the layout */
    guint serial;    /* of the context the item was made in */
    int height;
    PangoShapeFlags flags;
    PangoGlyphString *glyphs;
};

void FileBrowserNameMeterFree(FileBrowserNameMeter *meter)
{
    if (!meter)
        return;
    if (meter->item)
        pango_item_free(meter->item);
    pango_glyph_string_free(meter->glyphs);
    g_free(meter);
}

static int FileBrowserIsPlainAscii(const char *text)
{
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at; at++)
        if (*at < 0x20 || *at > 0x7e)
            return 0;
    return *text != '\0';
}

static void FileBrowserFreeItems(GList *items)
{
    for (GList *at = items; at; at = at->next)
        pango_item_free(static_cast<PangoItem *>(at->data));
    g_list_free(items);
}

/* The meter for the layout's context as it is now; its item stays null where one run cannot
 * stand for the layout (a right-to-left base, a letter that is not one item). */
static FileBrowserNameMeter *FileBrowserMeter(FileBrowser *browser, PangoLayout *layout)
{
    PangoContext *context = pango_layout_get_context(layout);
    FileBrowserNameMeter *meter = browser->name_meter;
    if (!meter) {
        meter = browser->name_meter = g_new0(FileBrowserNameMeter, 1);
        meter->glyphs = pango_glyph_string_new();
    } else if (meter->serial == pango_context_get_serial(context)) {
        return meter;
    }
    if (meter->item)
        pango_item_free(meter->item);
    meter->item = nullptr;
    meter->serial = pango_context_get_serial(context);
    GList *items = pango_itemize(context, "x", 0, 1, nullptr, nullptr);
    if (items && !items->next && pango_context_get_base_dir(context) == PANGO_DIRECTION_LTR) {
        meter->item = static_cast<PangoItem *>(items->data);
        g_list_free(items);
    } else {
        FileBrowserFreeItems(items);
    }
    meter->flags = pango_context_get_round_glyph_positions(context) ? PANGO_SHAPE_ROUND_POSITIONS
                                                                    : PANGO_SHAPE_NONE;
    FileBrowserTextExtents letter = FileBrowserLayoutExtents(layout, "x");
    meter->height = letter.ascent + letter.descent;
    return meter;
}

/* Width and height of a name as the layout would lay it out; -1 when the meter cannot tell. */
static int FileBrowserMeterName(FileBrowserNameMeter *meter, const char *name, int *height)
{
    if (!meter->item || !FileBrowserIsPlainAscii(name))
        return -1;
    int length = int(strlen(name));
    pango_shape_with_flags(name, length, name, length, &meter->item->analysis, meter->glyphs,
                           meter->flags);
    for (int i = 0; i < meter->glyphs->num_glyphs; i++)
        if (meter->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
            return -1;
    *height = meter->height;
    return PANGO_PIXELS_CEIL(pango_glyph_string_get_width(meter->glyphs));
}

int FileBrowserTextSize(FileBrowser *browser, const char *text, int *height)
{
    PangoLayout *layout = browser && text ? FileBrowserLayout(browser) : nullptr;
    int text_height = 0;
    int width =
        layout ? FileBrowserMeterName(FileBrowserMeter(browser, layout), text, &text_height) : 0;
    if (width < 0) {
        FileBrowserTextExtents extents = FileBrowserLayoutExtents(layout, text);
        width = extents.width;
        text_height = extents.ascent + extents.descent;
    }
    if (height)
        *height = text_height;
    return width;
}

void FileBrowserMeasureObject(FileBrowser *browser, FileBrowserObject *object)
{
    if (!browser || !object)
        return;
    object->type =
        FileBrowserObjectTypeWithLinkMode(browser, object->path, &object->stat, object->link_mode);
    FileBrowserIcon *icon = FileBrowserGetIcon(browser, object->type);
    int icon_width = icon && icon->pixmap ? icon->width : 0;
    int icon_height = icon && icon->pixmap ? icon->height : 0;
    if (object->name && FileBrowserLayout(browser)) {
        int text_height = 0;
        int text_width = FileBrowserTextSize(browser, object->name, &text_height);
        object->width = (icon_width ? icon_width + 2 : 0) + text_width + 2;
        object->height = MAX(icon_height, text_height);
    } else {
        object->width = icon_width ? icon_width : 1;
        object->height = icon_height ? icon_height : 1;
    }
}

void FileBrowserPlacementReset(FileBrowser *browser)
{
    if (!browser)
        return;
    browser->placement.x = 2;
    browser->placement.y = 2;
    browser->placement.widest = 0;
    browser->placement.count = 0;
    browser->placement.last_widest = 0;
}

/* Standard: columns top to bottom, left to right; a column ends when another object of the
 * last one's height would not fit above `height`. Other styles: one column. */
void FileBrowserPlaceObject(FileBrowser *browser, FileBrowserObject *object, int width, int height)
{
    (void)width;
    if (!browser || !object)
        return;
    FileBrowserPlacement *place = &browser->placement;
    object->x = place->x;
    object->y = place->y;
    if (object->width > place->widest)
        place->widest = object->width;
    place->last_widest = place->widest;
    place->y += object->height + 1;
    place->count++;
    if (browser->listing_style == FileBrowserStyleVertical ||
        browser->listing_style == FileBrowserStyleDetailed) {
        object->x = 2;
        return;
    }
    if (place->y + object->height > height) {
        browser->column_rows = MAX(browser->column_rows, place->count);
        place->x += place->widest + 5;
        place->y = 2;
        place->widest = 0;
        place->count = 0;
    }
}

GtkAdjustment *FileBrowserAdjustment(GtkWidget *scrollbar)
{
    return scrollbar ? gtk_range_get_adjustment(GTK_RANGE(scrollbar)) : nullptr;
}

int FileBrowserScrollOffset(GtkWidget *scrollbar)
{
    GtkAdjustment *adjustment = FileBrowserAdjustment(scrollbar);
    return adjustment ? int(adjustment->value) : 0;
}

void FileBrowserWindowSize(GtkWidget *widget, int *width, int *height)
{
    *width = 0;
    *height = 0;
    if (widget && widget->window)
        gdk_drawable_get_size(widget->window, width, height);
}

/* Showing acts only on a bar that is not on screen and hiding only on one that is; each
 * returns 1 when it changed something. */
static int FileBrowserShowBar(GtkWidget *bar)
{
    if (!bar || gtk_widget_get_mapped(bar))
        return 0;
    gtk_widget_show(bar);
    return 1;
}

static int FileBrowserHideBar(GtkWidget *bar)
{
    if (!bar || !gtk_widget_get_mapped(bar))
        return 0;
    gtk_widget_hide(bar);
    return 1;
}

static void FileBrowserSetAdjustment(GtkAdjustment *adjustment, int upper, int step, int page,
                                     int page_size)
{
    adjustment->lower = 0;
    adjustment->value = 0;
    adjustment->upper = upper;
    adjustment->step_increment = step;
    adjustment->page_increment = page;
    adjustment->page_size = page_size;
    gtk_adjustment_changed(adjustment);
    gtk_adjustment_value_changed(adjustment);
}

static int FileBrowserNeedsBar(GtkAdjustment *adjustment)
{
    return adjustment->upper - adjustment->lower > adjustment->page_size;
}

/* Sets a bar's adjustment and shows the bar only while its content is wider than the page;
 * returns 1 when the bar appeared or went. */
static int FileBrowserSetBar(GtkWidget *bar, int upper, int step, int page, int page_size)
{
    GtkAdjustment *adjustment = FileBrowserAdjustment(bar);
    if (!adjustment)
        return 0;
    FileBrowserSetAdjustment(adjustment, upper, step, page, page_size);
    return FileBrowserNeedsBar(adjustment) ? FileBrowserShowBar(bar) : FileBrowserHideBar(bar);
}

static FileBrowserColumn *FileBrowserGetColumn(FileBrowser *browser, int index)
{
    if (!browser || index < 0 || index >= browser->column_count)
        return nullptr;
    return browser->columns[index];
}

/* The detailed listing scrolls sideways when its columns are wider than the window. */
static int FileBrowserDetailedWidth(FileBrowser *browser)
{
    FileBrowserColumn *last = FileBrowserGetColumn(browser, browser->column_count - 1);
    return last ? last->right + 2 : 0;
}

int FileBrowserUpdateScrollBars(FileBrowser *browser, int width, int height)
{
    if (!browser)
        return 0;
    FileBrowserObject *last = FileBrowserGetObject(browser, browser->object_count - 1);
    int extent_width = last ? last->x + browser->placement.last_widest + 2 : 0;
    int extent_height = last ? last->y + last->height + 2 : 0;
    int changed = 0;
    if (browser->listing_style == FileBrowserStyleVertical ||
        browser->listing_style == FileBrowserStyleDetailed) {
        if (browser->listing_style == FileBrowserStyleDetailed)
            changed |= FileBrowserSetBar(browser->hscrollbar, FileBrowserDetailedWidth(browser),
                                         width / 4, width / 2, width);
        else
            changed |= FileBrowserHideBar(browser->hscrollbar);
        changed |= FileBrowserSetBar(browser->vscrollbar, extent_height, last ? last->height : 0,
                                     height / 2, height);
    } else {
        changed |= FileBrowserHideBar(browser->vscrollbar);
        changed |= FileBrowserShowBar(browser->hscrollbar);
        changed |=
            FileBrowserSetBar(browser->hscrollbar, extent_width, width / 4, width / 2, width);
    }
    return changed;
}

void FileBrowserColumnsResized(FileBrowser *browser)
{
    GtkAdjustment *adjustment = browser ? FileBrowserAdjustment(browser->hscrollbar) : nullptr;
    if (!adjustment || browser->listing_style != FileBrowserStyleDetailed)
        return;
    adjustment->upper = FileBrowserDetailedWidth(browser);
    double top = MAX(adjustment->upper - adjustment->page_size, adjustment->lower);
    adjustment->value = MIN(adjustment->value, top);
    gtk_adjustment_changed(adjustment);
    gtk_adjustment_value_changed(adjustment);
    int changed = FileBrowserNeedsBar(adjustment) ? FileBrowserShowBar(browser->hscrollbar)
                                                  : FileBrowserHideBar(browser->hscrollbar);
    if (changed && browser->toplevel)
        gtk_widget_queue_resize(browser->toplevel);
}

/* The detailed listing's columns: title, least width, alignment. */
static const struct {
    const char *title;
    int width;
    int align;
} kDetailedColumns[] = {
    {"Name", 145, FileBrowserAlignLeft},
    {"Size", 70, FileBrowserAlignRight},
    {"Permissions", 78, FileBrowserAlignLeft},
    {"Last Modified", 160, FileBrowserAlignLeft},
};

static FileBrowserColumn *FileBrowserAddColumn(FileBrowser *browser, const char *title, int width)
{
    if (!browser)
        return nullptr;
    FileBrowserColumn *previous = FileBrowserGetColumn(browser, browser->column_count - 1);
    FileBrowserColumn *empty = nullptr;
    if (!GrowArrayAppend(&browser->columns, &browser->column_count, empty)) {
        FileBrowserClearColumns(browser);
        return nullptr;
    }
    FileBrowserColumn *column = g_new0(FileBrowserColumn, 1);
    column->right = (previous ? previous->right : 0) + width;
    column->title = g_strdup(title);
    column->align = FileBrowserAlignLeft;
    column->flags =
        FileBrowserColumnEnabled | FileBrowserColumnCanFocus | FileBrowserColumnCanDefault;
    browser->columns[browser->column_count - 1] = column;
    return column;
}

void FileBrowserAddDetailedColumns(FileBrowser *browser)
{
    for (const auto &entry : kDetailedColumns) {
        FileBrowserColumn *column = FileBrowserAddColumn(browser, entry.title, entry.width);
        if (column)
            column->align = entry.align;
    }
}

/* The width a column needs for its heading (drawn 5 pixels in from either side) and for the
 * widest of its cells (2 pixels in; a name cell starts at the object's x). */
static int FileBrowserColumnNeed(FileBrowser *browser, int index)
{
    const char *title = kDetailedColumns[index].title;
    int need = FileBrowserTextSize(browser, title, nullptr) + 10;
    for (int i = 0; i < browser->object_count; i++) {
        FileBrowserObject *object = browser->objects[i];
        int cell = object->x + object->width + 2;
        if (index > 0) {
            char text[64];
            FileBrowserColumnText(object, index, text);
            cell = text[0] ? FileBrowserTextSize(browser, text, nullptr) + 4 : 0;
        }
        need = MAX(need, cell);
    }
    return need;
}

void FileBrowserSizeColumns(FileBrowser *browser)
{
    if (!browser || browser->listing_style != FileBrowserStyleDetailed ||
        browser->columns_dragged || browser->column_count != int(G_N_ELEMENTS(kDetailedColumns)))
        return;
    int right = 0;
    for (int i = 0; i < browser->column_count; i++) {
        right += MAX(kDetailedColumns[i].width, FileBrowserColumnNeed(browser, i));
        browser->columns[i]->right = right;
    }
}

void FileBrowserClearColumns(FileBrowser *browser)
{
    if (!browser)
        return;
    for (int i = 0; i < browser->column_count; i++) {
        g_free(browser->columns[i]->title);
        g_free(browser->columns[i]);
    }
    g_free(browser->columns);
    browser->columns = nullptr;
    browser->column_count = 0;
}

void FileBrowserModeText(mode_t mode, char *text)
{
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; i++)
        text[i] = (mode & (0400 >> i)) ? letters[i] : '-';
    if (mode & S_ISUID)
        text[2] = (mode & S_IXUSR) ? 's' : 'S';
    if (mode & S_ISGID)
        text[5] = (mode & S_IXGRP) ? 's' : 'S';
    if (mode & S_ISVTX)
        text[8] = (mode & S_IXOTH) ? 't' : 'T';
    text[9] = '\0';
}
