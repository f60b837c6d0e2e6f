/*
 * Builds items for GTK 2 menus and the text that shows their accelerators. GUIMenuAppend allocates
 * a parts record and hands it to the builder for the requested kind, which creates the item,
 * passes it with the record to GUIMenuAttachParts and then adds its contents. A caller's handler
 * is wrapped in a closure that GUIMenuActivate unpacks on the item's "activate" signal. Parts
 * record and closure belong to the item: its "destroy" signal frees both, so a pointer to either
 * must not outlive the item.
 */
#include "toolkit/menu.h"

#include <gdk/gdkkeysyms.h>

struct GUIKeyNameEntry {
    guint key;
    const char *name;
};

static constexpr GUIKeyNameEntry kKeyNames[] = {
    {0xFF08, "BackSpace"},  {0xFF09, "Tab"},      {0xFF0A, "LineFeed"},    {0xFF0B, "Clear"},
    {0xFF0D, "Return"},     {0xFF13, "Pause"},    {0xFF14, "ScrollLock"},  {0xFF15, "SysReq"},
    {0xFF1B, "Escape"},     {0xFF50, "Home"},     {0xFF51, "Left"},        {0xFF52, "Up"},
    {0xFF53, "Right"},      {0xFF54, "Down"},     {0xFF55, "PageUp"},      {0xFF56, "PageDown"},
    {0xFF57, "End"},        {0xFF58, "Begin"},    {0xFF60, "Select"},      {0xFF61, "Print"},
    {0xFF62, "Execute"},    {0xFF63, "Insert"},   {0xFF65, "Undo"},        {0xFF66, "Redo"},
    {0xFF67, "Menu"},       {0xFF68, "Find"},     {0xFF69, "Cancel"},      {0xFF6A, "Help"},
    {0xFF6B, "Break"},      {0xFF7F, "NumLock"},  {0xFF80, "KPSpace"},     {0xFF89, "KBTab"},
    {0xFF8D, "KPEnter"},    {0xFF91, "KPF1"},     {0xFF92, "KPF2"},        {0xFF93, "KPF3"},
    {0xFF94, "KPF4"},       {0xFF95, "KPHome"},   {0xFF96, "KPLeft"},      {0xFF97, "KPUp"},
    {0xFF98, "KPRight"},    {0xFF99, "KPDown"},   {0xFF9A, "KPPageUp"},    {0xFF9B, "KPPageDown"},
    {0xFF9C, "KPEnd"},      {0xFF9D, "KPBegin"},  {0xFF9E, "KPInsert"},    {0xFF9F, "KPDelete"},
    {0xFFAA, "KPMultiply"}, {0xFFAB, "KPAdd"},    {0xFFAC, "KPSeparator"}, {0xFFAD, "KPSubtract"},
    {0xFFAE, "KPDecimal"},  {0xFFAF, "KPDivide"}, {0xFFB0, "KP0"},         {0xFFB1, "KP1"},
    {0xFFB2, "KP2"},        {0xFFB3, "KP3"},      {0xFFB4, "KP4"},         {0xFFB5, "KP5"},
    {0xFFB6, "KP6"},        {0xFFB7, "KP7"},      {0xFFB8, "KP8"},         {0xFFB9, "KP9"},
    {0xFFBD, "KPEqual"},    {0xFFBE, "F1"},       {0xFFBF, "F2"},          {0xFFC0, "F3"},
    {0xFFC1, "F4"},         {0xFFC2, "F5"},       {0xFFC3, "F6"},          {0xFFC4, "F7"},
    {0xFFC5, "F8"},         {0xFFC6, "F9"},       {0xFFC7, "F10"},         {0xFFC8, "F11"},
    {0xFFC9, "F12"},        {0xFFCA, "F13"},      {0xFFCB, "F14"},         {0xFFCC, "F15"},
    {0xFFCD, "F16"},        {0xFFCE, "F17"},      {0xFFCF, "F18"},         {0xFFD0, "F19"},
    {0xFFD1, "F20"},        {0xFFD2, "F21"},      {0xFFD3, "F22"},         {0xFFD4, "F23"},
    {0xFFD5, "F24"},        {0xFFD6, "F25"},      {0xFFD7, "F26"},         {0xFFD8, "F27"},
    {0xFFD9, "F28"},        {0xFFDA, "F29"},      {0xFFDB, "F30"},         {0xFFE1, "ShiftL"},
    {0xFFE2, "ShiftR"},     {0xFFE3, "ControlL"}, {0xFFE4, "ControlR"},    {0xFFE5, "CapsLock"},
    {0xFFE6, "ShiftLock"},  {0xFFE7, "MetaL"},    {0xFFE8, "MetaR"},       {0xFFE9, "AltL"},
    {0xFFEA, "AltR"},       {0xFFEB, "SuperL"},   {0xFFEC, "SuperR"},      {0xFFED, "HyperL"},
    {0xFFEE, "HyperR"},     {0xFFFF, "Delete"},
};

// Searches the table from the start, so 0xFFC2 gives "F5" and a key without an entry gives
// "Unknown". The result is a string constant: never null and not to be freed.
const char *GUIKeyName(guint key)
{
    for (const GUIKeyNameEntry &entry : kKeyNames) {
        if (entry.key == key)
            return entry.name;
    }
    return "Unknown";
}

struct GUIModifierName {
    // Tested with a bitwise and, so several entries can match one modifier set; each name carries
    // its own plus sign and can simply be appended.
    guint bit;
    const char *name;
};

/* The order in which the modifiers are written, which is not the order of their bits. */
static constexpr GUIModifierName kModifierNames[] = {
    {GDK_LOCK_MASK, "Lock+"}, {GDK_CONTROL_MASK, "Ctrl+"}, {GDK_SHIFT_MASK, "Shift+"},
    {GDK_MOD1_MASK, "Mod1+"}, {GDK_MOD2_MASK, "Mod2+"},    {GDK_MOD3_MASK, "Mod3+"},
    {GDK_MOD4_MASK, "Mod4+"}, {GDK_MOD5_MASK, "Mod5+"},
};

/* Keys below 256 are Latin-1 characters, written in upper case as UTF-8; the control
 * characters among them have no glyph and are named like any other unknown key. */
static void GUIMenuAppendKey(GString *text, guint key)
{
    // Keys from 256 up get character 0 and so go to the name table. For example, 0x61 (a) is
    // written "A" and 0xFF0D "Return", while the space key, 0x20, counts as printable and appears
    // as a blank.
    gunichar character = key < 256 ? gdk_keyval_to_unicode(key) : 0;
    if (character && g_unichar_isprint(character))
        g_string_append_unichar(text, g_unichar_toupper(character));
    else
        g_string_append(text, GUIKeyName(key));
}

/* " Ctrl+A" and the like; freed with g_free. */
static char *GUIMenuAccelText(guint key, GdkModifierType mods)
{
    // The leading space keeps the text off the label in the column before it. Key 0x61 with Shift
    // and Control grows from " " through " Ctrl+" and " Ctrl+Shift+" to " Ctrl+Shift+A".
    GString *text = g_string_new(" ");
    for (const GUIModifierName &modifier : kModifierNames) {
        if (mods & modifier.bit)
            g_string_append(text, modifier.name);
    }
    GUIMenuAppendKey(text, key);
    return g_string_free(text, FALSE);
}

// Serves both the closure and the parts record. Only the block itself is freed; the widgets and
// user data it points to are left alone.
static void GUIMenuFree(GtkWidget *widget, gpointer data)
{
    (void)widget;
    g_free(data);
}

static void GUIMenuActivate(GtkMenuItem *item, gpointer data)
{
    (void)item;
    // The handler receives the widget stored by GUIMenuConnect, not the signal's item. Do not read
    // the closure after the call: a handler that destroys the item frees it.
    GUIMenuClosure *closure = static_cast<GUIMenuClosure *>(data);
    if (closure && closure->handler)
        closure->handler(closure->widget, closure->data);
}

static void GUIMenuConnect(GtkWidget *item, GtkWidget *widget, gpointer data,
                           GUIMenuHandler handler)
{
    // Without a handler no closure is made, and activating the item calls nothing.
    if (!handler)
        return;
    GUIMenuClosure *closure = g_new0(GUIMenuClosure, 1);
    closure->widget = widget;
    closure->data = data;
    closure->handler = handler;
    g_signal_connect(item, "destroy", G_CALLBACK(GUIMenuFree), closure);
    g_signal_connect(item, "activate", G_CALLBACK(GUIMenuActivate), closure);
}

// Takes over `parts`, which from here on is freed with the item. The builders may still fill in
// fields afterwards, since the item keeps the pointer and not a copy.
static void GUIMenuAttachParts(GtkWidget *menu, GtkWidget *item, GUIMenuItemParts *parts)
{
    parts->item = item;
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    // Stored without a destroy notifier because the handler connected next frees the record;
    // having both would free it twice.
    g_object_set_data(G_OBJECT(item), "GUIMenuItemParts", parts);
    g_signal_connect(item, "destroy", G_CALLBACK(GUIMenuFree), parts);
    gtk_widget_show(item);
}

/* Assistive technology reads an entry's accelerator as its key binding from the group of
 * its menu. */
static void GUIMenuShowAccelGroup(GtkWidget *menu, GtkAccelGroup *accel_group)
{
    // The menu may be another kind of menu shell, such as a menu bar, which has no such group. A
    // group already set stays, even if a later item uses a different one.
    if (GTK_IS_MENU(menu) && !gtk_menu_get_accel_group(GTK_MENU(menu)))
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
}

// Lays the item out as a table row: icon, text and, for a nonzero key, the accelerator text.
static GtkWidget *GUIMenuAppendEntry(GtkWidget *menu, GUIMenuItemParts *parts,
                                     GtkAccelGroup *accel_group, GUIXpm icon, const char *text,
                                     guint key, GdkModifierType mods, GtkWidget **widget_rtn,
                                     gpointer data, GUIMenuHandler handler)
{
    GtkWidget *item = gtk_menu_item_new();
    if (gtk_widget_get_has_window(item))
        gtk_widget_add_events(item, GDK_ENTER_NOTIFY_MASK);
    GUIMenuAttachParts(menu, item, parts);

    GtkWidget *table = gtk_table_new(1, key ? 3 : 2, FALSE);
    gtk_container_add(GTK_CONTAINER(item), table);
    gtk_widget_show(table);

    // A null icon yields the blank placeholder, so texts still line up. If no pixmap can be made,
    // the field stays null and the first column is empty.
    parts->pixmap = GUIPixmapNew(icon);
    if (parts->pixmap) {
        gtk_table_attach(GTK_TABLE(table), parts->pixmap, 0, 1, 0, 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
        gtk_widget_show(parts->pixmap);
    }

    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    // Only this column expands, which pushes the accelerator text to the right edge.
    gtk_table_attach(GTK_TABLE(table), box, 1, 2, 0, 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), GTK_SHRINK, 0, 0);
    gtk_widget_show(box);
    parts->label = gtk_label_new(text ? text : "(null)");
    gtk_label_set_justify(GTK_LABEL(parts->label), GTK_JUSTIFY_LEFT);
    // Packing at the start without expansion is what holds the text at the left; justification
    // only aligns the lines of a label with each other.
    gtk_box_pack_start(GTK_BOX(box), parts->label, FALSE, FALSE, 0);
    gtk_widget_show(parts->label);
    if (widget_rtn)
        *widget_rtn = parts->label;

    // The handler's widget argument is the label, the same widget returned through `widget_rtn`,
    // whereas a check item passes itself.
    GUIMenuConnect(item, parts->label, data, handler);
    GUISetAccessibleName(item, text ? text : "(null)");

    if (key) {
        g_autofree char *accel_text = GUIMenuAccelText(key, mods);
        GtkWidget *accel_label = gtk_label_new(accel_text);
        gtk_label_set_justify(GTK_LABEL(accel_label), GTK_JUSTIFY_RIGHT);
        gtk_table_attach(GTK_TABLE(table), accel_label, 2, 3, 0, 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
        gtk_widget_show(accel_label);
        // Without a group the accelerator is only displayed, and pressing the key does not
        // activate the item through it.
        if (accel_group) {
            gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
            GUIMenuShowAccelGroup(menu, accel_group);
        }
    }
    return item;
}

static GtkWidget *GUIMenuAppendCheck(GtkWidget *menu, GUIMenuItemParts *parts,
                                     GtkAccelGroup *accel_group, const char *text, guint key,
                                     GdkModifierType mods, GtkWidget **widget_rtn, gpointer data,
                                     GUIMenuHandler handler)
{
    /* A plain label: the accelerator label of gtk_check_menu_item_new_with_label would show
     * the accelerator. */
    GtkWidget *item = gtk_check_menu_item_new();
    GtkWidget *label = gtk_label_new(text ? text : "(null)");
    // The label fills the item, so its alignment places the text: 0 is the left edge, 0.5 the
    // vertical middle.
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    gtk_container_add(GTK_CONTAINER(item), label);
    gtk_widget_show(label);
    GUIMenuAttachParts(menu, item, parts);
    if (widget_rtn)
        *widget_rtn = item;
    // GTK flips the check mark before connected handlers run, so the handler sees the new state.
    // Changing the state with gtk_check_menu_item_set_active emits "activate" too and therefore
    // also calls it.
    GUIMenuConnect(item, item, data, handler);
    GUISetAccessibleName(item, text ? text : "(null)");
    if (key && accel_group) {
        gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
        GUIMenuShowAccelGroup(menu, accel_group);
    }
    return item;
}

static GtkWidget *GUIMenuAppendSeparator(GtkWidget *menu, GUIMenuItemParts *parts,
                                         GtkWidget **widget_rtn)
{
    GtkWidget *item = gtk_menu_item_new();
    GUIMenuAttachParts(menu, item, parts);
    GtkWidget *line = gtk_hseparator_new();
    gtk_container_add(GTK_CONTAINER(item), line);
    gtk_widget_show(line);
    // An insensitive item cannot be chosen, so the line is only decoration.
    gtk_widget_set_sensitive(item, FALSE);
    AtkObject *accessible = gtk_widget_get_accessible(item);
    if (accessible)
        atk_object_set_role(accessible, ATK_ROLE_SEPARATOR);
    if (widget_rtn)
        *widget_rtn = line;
    return item;
}

GtkWidget *GUIMenuNew(void)
{
    return gtk_menu_new();
}

GtkWidget *GUIMenuAppend(GtkWidget *menu, int kind, GtkAccelGroup *accel_group, GUIXpm icon,
                         const char *text, guint key, GdkModifierType mods, GtkWidget **widget_rtn,
                         gpointer data, GUIMenuHandler handler)
{
    // Cleared before the checks so that a failed call leaves null here.
    if (widget_rtn)
        *widget_rtn = nullptr;
    if (!menu || !GTK_IS_MENU_SHELL(menu))
        return nullptr;
    // Zeroed memory matters: check items and separators never set the pixmap and label fields,
    // which stay null.
    GUIMenuItemParts *parts = g_try_new0(GUIMenuItemParts, 1);
    if (!parts)
        return nullptr;
    switch (kind) {
    case GUIMenuItemKindEntry:
    // Built exactly like an entry; no submenu is attached to the item here.
    case GUIMenuItemKindSubmenu:
        return GUIMenuAppendEntry(menu, parts, accel_group, icon, text, key, mods, widget_rtn, data,
                                  handler);
    case GUIMenuItemKindCheck:
        return GUIMenuAppendCheck(menu, parts, accel_group, text, key, mods, widget_rtn, data,
                                  handler);
    case GUIMenuItemKindSeparator:
        return GUIMenuAppendSeparator(menu, parts, widget_rtn);
    default:
        // No item was created to own the record, so it is released here.
        g_free(parts);
        return nullptr;
    }
}
