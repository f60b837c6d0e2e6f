/*
 * Gives the drawn list a tree of accessible objects and keeps it in step with the browser.
 * FileBrowserListAreaNew registers the factory before it makes the widget; when the widget's
 * accessible is asked for, the factory builds it and its initialize step attaches a
 * FileBrowserListState. From then on assistive technology asks for children and states, which are
 * answered from the browser's current record, while FileBrowserAccessibleUpdate compares that
 * record with what was last announced and emits the difference. The listing serial ties the two
 * together: an item made for an earlier listing stands for no object any more and reports itself
 * defunct.
 */
#include <string.h>

#include "filebrowser/file_browser_accessible.h"
#include "filebrowser/file_browser_input.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_window.h"

/* The list area as assistive technology sees it: a list whose children are the listed objects
 * in the order shown, each named by its object's name, with the browser's selection and focus
 * object as their selected and focused states, and an AtkSelection that selects in the
 * browser. The list's accessible comes from an ATK factory registered for the list area's own
 * widget type; it derives from the accessible type the widget toolkit's accessibility module
 * (gail) gives drawing areas, so everything a widget's accessible does stays as it is. */

/* ---- The widget type of the list area ---- */

typedef struct FileBrowserListArea {
    GtkDrawingArea parent;
} FileBrowserListArea;

typedef struct FileBrowserListAreaClass {
    GtkDrawingAreaClass parent_class;
} FileBrowserListAreaClass;

// The subclass adds neither data nor behaviour. It exists as a separate key for the ATK registry,
// so that the factory set for it leaves other drawing areas alone.
G_DEFINE_TYPE(FileBrowserListArea, file_browser_list_area, GTK_TYPE_DRAWING_AREA)

static void file_browser_list_area_class_init(FileBrowserListAreaClass *klass)
{
    (void)klass;
}

static void file_browser_list_area_init(FileBrowserListArea *area)
{
    (void)area;
}

/* ---- One listed object ---- */

typedef struct FileBrowserItemAccessible {
    AtkObject parent;
    /* The list, held weakly: the list holds its children, and a reference back would keep
     * both alive for ever. */
    AtkObject *list;
    // Both the position in the browser's objects and the slot in FileBrowserListState's items; -1
    // until FileBrowserListChild sets it.
    int index;
    int serial;   /* the listing it belongs to */
    int selected; /* the states last announced */
    int focused;
} FileBrowserItemAccessible;

typedef struct FileBrowserItemAccessibleClass {
    AtkObjectClass parent_class;
} FileBrowserItemAccessibleClass;

G_DEFINE_TYPE(FileBrowserItemAccessible, file_browser_item_accessible, ATK_TYPE_OBJECT)

static inline FileBrowserItemAccessible *FileBrowserItem(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, file_browser_item_accessible_get_type(),
                                      FileBrowserItemAccessible);
}

/* The object an item stands for while its listing is the browser's. */
static FileBrowserObject *FileBrowserItemObject(FileBrowserItemAccessible *item)
{
    // A client may hold an item longer than its listing lasts, and the same index then names
    // another object. An item made under serial 4 with index 2 therefore gives null once the
    // browser's serial is 5, instead of the new object 2.
    FileBrowser *browser = FileBrowserGet();
    if (!browser || item->serial != browser->listing_serial)
        return nullptr;
    return FileBrowserGetObject(browser, item->index);
}

// The browser keeps its focus object while the keyboard is elsewhere, so an item counts as focused
// only while the list widget itself has the keyboard focus.
static int FileBrowserItemIsFocused(FileBrowser *browser, int index)
{
    return index == browser->focus_index && browser->list_area &&
           gtk_widget_has_focus(browser->list_area);
}

// Builds a new set at each call, which the caller owns, as ATK expects of ref_state_set. It reads
// the browser's present state, not the item's announced copies in `selected` and `focused`.
static AtkStateSet *FileBrowserItemStates(AtkObject *accessible)
{
    AtkStateSet *states = atk_state_set_new();
    FileBrowserItemAccessible *item = FileBrowserItem(accessible);
    FileBrowser *browser = FileBrowserGet();
    FileBrowserObject *object = FileBrowserItemObject(item);
    // An item without an object reports DEFUNCT alone; the states below would need an object to
    // describe.
    if (!object) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    const AtkStateType always[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                                   ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE};
    for (AtkStateType state : always)
        atk_state_set_add_state(states, state);
    // VISIBLE above is given to any live item, while SHOWING depends on whether the browser finds
    // some of the object in view.
    if (FileBrowserObjectVisibility(browser, item->index) != FileBrowserVisibilityNone)
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (object->selected)
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    if (FileBrowserItemIsFocused(browser, item->index))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    return states;
}

static gint FileBrowserItemIndex(AtkObject *accessible)
{
    return FileBrowserItem(accessible)->index;
}

// Returns a borrowed pointer, as get_parent does in ATK. It is null once the list is gone, because
// the weak pointer has cleared it.
static AtkObject *FileBrowserItemParent(AtkObject *accessible)
{
    return FileBrowserItem(accessible)->list;
}

// GObject stores the address of item->list and writes null there when the list is disposed of.
// Call this once per item: a second call would leave the first registration behind.
static void FileBrowserItemSetList(FileBrowserItemAccessible *item, AtkObject *list)
{
    item->list = list;
    g_object_add_weak_pointer(G_OBJECT(list), reinterpret_cast<gpointer *>(&item->list));
}

static void FileBrowserItemFinalize(GObject *object)
{
    FileBrowserItemAccessible *item = FileBrowserItem(object);
    // The registration must go before the item's memory does, or the list's later disposal would
    // write null into freed memory. A null list means that the list went first and there is
    // nothing left to remove.
    if (item->list)
        g_object_remove_weak_pointer(G_OBJECT(item->list),
                                     reinterpret_cast<gpointer *>(&item->list));
    G_OBJECT_CLASS(file_browser_item_accessible_parent_class)->finalize(object);
}

static void file_browser_item_accessible_class_init(FileBrowserItemAccessibleClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = FileBrowserItemFinalize;
    AtkObjectClass *atk = ATK_OBJECT_CLASS(klass);
    atk->ref_state_set = FileBrowserItemStates;
    atk->get_index_in_parent = FileBrowserItemIndex;
    atk->get_parent = FileBrowserItemParent;
}

static void file_browser_item_accessible_init(FileBrowserItemAccessible *item)
{
    item->index = -1;
}

/* The name an object is known by: its name made valid UTF-8. */
static void FileBrowserItemSetName(AtkObject *accessible, const char *name)
{
    // File names are arbitrary bytes on Unix, whereas ATK names must be UTF-8.
    g_autofree char *valid = g_utf8_make_valid(name ? name : "", -1);
    // FileBrowserListStatesChanged comes through here for known children at every update, so the
    // comparison keeps an unchanged name from being announced again.
    if (g_strcmp0(atk_object_get_name(accessible), valid) != 0)
        atk_object_set_name(accessible, valid);
}

/* ---- The list ---- */

/* What the list's accessible keeps: its children as far as they were asked for, of one
 * listing, and what was last announced. Held on the accessible, freed with it. */
typedef struct FileBrowserListState {
    GPtrArray *items; /* FileBrowserItemAccessible or null, by index; owned references */
    // The listing that `items` belongs to. While it differs from the browser's serial,
    // FileBrowserListChild hands out nothing, so items of two listings never share the array.
    int listing_serial;
    int selection_serial;
} FileBrowserListState;

// A borrowed pointer, which does not keep the accessible alive; FileBrowserListForget clears it
// when the object goes.
static AtkObject *file_browser_list_accessible = nullptr; /* while it lives */
// The list's type is registered by hand, without G_DEFINE_TYPE, so the parent class needed for
// chaining up is kept here by FileBrowserListClassInit.
static gpointer file_browser_list_parent_class = nullptr;

static FileBrowserListState *FileBrowserListStateOf(AtkObject *list)
{
    return static_cast<FileBrowserListState *>(g_object_get_data(G_OBJECT(list), "fb-state"));
}

static void FileBrowserListStateFree(gpointer data)
{
    FileBrowserListState *state = static_cast<FileBrowserListState *>(data);
    g_ptr_array_free(state->items, TRUE);
    g_free(state);
}

// Slots for children nobody asked for are null, and the array passes them to its free function
// too; g_object_unref does not accept null.
static void FileBrowserItemUnref(gpointer item)
{
    if (item)
        g_object_unref(item);
}

static void FileBrowserListForget(gpointer data, GObject *gone)
{
    (void)data;
    // The comparison matters when a newer list accessible has already taken the place of the one
    // now going: its pointer must stay.
    if (file_browser_list_accessible == reinterpret_cast<AtkObject *>(gone))
        file_browser_list_accessible = nullptr;
}

static void FileBrowserListInitialize(AtkObject *list, gpointer widget)
{
    // The parent's step runs first, since it is the one that ties the accessible to the widget.
    ATK_OBJECT_CLASS(file_browser_list_parent_class)->initialize(list, widget);
    list->role = ATK_ROLE_LIST;
    FileBrowserListState *state = g_new0(FileBrowserListState, 1);
    state->items = g_ptr_array_new_with_free_func(FileBrowserItemUnref);
    FileBrowser *browser = FileBrowserGet();
    // Starting from the browser's present serials makes the listing and selection that already
    // exist the baseline, so the first update does not announce them as changes.
    state->listing_serial = browser ? browser->listing_serial : 0;
    state->selection_serial = browser ? browser->selection_serial : 0;
    g_object_set_data_full(G_OBJECT(list), "fb-state", state, FileBrowserListStateFree);
    file_browser_list_accessible = list;
    g_object_weak_ref(G_OBJECT(list), FileBrowserListForget, nullptr);
}

// The toolkit clears the accessible's widget when the widget is destroyed, so a list that outlives
// its window reports no children.
static gint FileBrowserListChildCount(AtkObject *list)
{
    FileBrowser *browser = FileBrowserGet();
    return browser && GTK_ACCESSIBLE(list)->widget ? browser->object_count : 0;
}

// Makes an item at its first request and returns the same one afterwards, so a client sees one
// identity per child. The caller gets its own reference. Between a new listing and the next
// FileBrowserAccessibleUpdate the serials differ and the answer is null.
static AtkObject *FileBrowserListChild(AtkObject *list, gint index)
{
    FileBrowser *browser = FileBrowserGet();
    FileBrowserListState *state = FileBrowserListStateOf(list);
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (!state || !object || state->listing_serial != browser->listing_serial)
        return nullptr;
    // Growing the array fills the new slots with null. If child 7 is the first one asked for, the
    // length becomes 8 and slots 0 to 6 stay null until they are wanted.
    if (guint(index) >= state->items->len)
        g_ptr_array_set_size(state->items, index + 1);
    auto *item = static_cast<FileBrowserItemAccessible *>(g_ptr_array_index(state->items, index));
    if (!item) {
        item = FileBrowserItem(g_object_new(file_browser_item_accessible_get_type(), nullptr));
        item->index = index;
        item->serial = browser->listing_serial;
        // The item starts with the states it has now, so that FileBrowserListStatesChanged reports
        // only what changes later.
        item->selected = object->selected;
        item->focused = FileBrowserItemIsFocused(browser, index);
        AtkObject *accessible = ATK_OBJECT(item);
        accessible->role = ATK_ROLE_LIST_ITEM;
        FileBrowserItemSetList(item, list);
        FileBrowserItemSetName(accessible, object->name);
        // The array takes over the reference from g_object_new; the one added below belongs to the
        // caller.
        g_ptr_array_index(state->items, index) = item;
    }
    return ATK_OBJECT(g_object_ref(item));
}

/* ---- Selecting through the accessible interface ---- */

static FileBrowser *FileBrowserOfSelection(AtkSelection *selection)
{
    // The selection calls act on the browser only when this accessible's widget is its present
    // list area, so an accessible left over from another widget cannot change the selection.
    FileBrowser *browser = FileBrowserGet();
    return browser && GTK_ACCESSIBLE(selection)->widget == browser->list_area ? browser : nullptr;
}

static gboolean FileBrowserAccessibleAdd(AtkSelection *selection, gint index)
{
    FileBrowser *browser = FileBrowserOfSelection(selection);
    if (!FileBrowserGetObject(browser, index))
        return FALSE;
    FileBrowserSelectionAppend(browser, index);
    FileBrowserSetDragIcon(browser, index);
    FileBrowserSelectionShown(browser);
    return TRUE;
}

// `n` counts among the selected objects, not among all children, so it is first turned into a list
// index. If the selected object at position 1 is object 5, removing 1 unselects object 5.
static gboolean FileBrowserAccessibleRemove(AtkSelection *selection, gint n)
{
    FileBrowser *browser = FileBrowserOfSelection(selection);
    int index = FileBrowserSelectionNth(browser, n);
    if (index < 0)
        return FALSE;
    FileBrowserSelectionRemove(browser, index);
    FileBrowserSelectionShown(browser);
    return TRUE;
}

/* Runs one of the menu's selection operations for the accessible list. */
static gboolean FileBrowserAccessibleRun(AtkSelection *selection,
                                         void (*operation)(GtkWidget *, gpointer))
{
    FileBrowser *browser = FileBrowserOfSelection(selection);
    if (!browser)
        return FALSE;
    // The operations have the signature of menu callbacks: the menu widget, null here, and the
    // browser as user data.
    operation(nullptr, browser);
    return TRUE;
}

static gboolean FileBrowserAccessibleClear(AtkSelection *selection)
{
    return FileBrowserAccessibleRun(selection, FileBrowserUnselectAll);
}

static gboolean FileBrowserAccessibleSelectAll(AtkSelection *selection)
{
    return FileBrowserAccessibleRun(selection, FileBrowserSelectAll);
}

// Going through FileBrowserListChild returns the same item a client gets by index, with a
// reference for the caller, and null while a new listing is still unannounced.
static AtkObject *FileBrowserAccessibleSelected(AtkSelection *selection, gint n)
{
    int index = FileBrowserSelectionNth(FileBrowserOfSelection(selection), n);
    return index < 0 ? nullptr : FileBrowserListChild(ATK_OBJECT(selection), index);
}

static gint FileBrowserAccessibleSelectedCount(AtkSelection *selection)
{
    FileBrowser *browser = FileBrowserOfSelection(selection);
    int count = 0;
    // Counts by asking for successive positions until one is missing: with three selected objects,
    // positions 0 to 2 answer and position 3 ends the loop at 3.
    while (FileBrowserSelectionNth(browser, count) >= 0)
        count++;
    return count;
}

static gboolean FileBrowserAccessibleIsSelected(AtkSelection *selection, gint index)
{
    FileBrowserObject *object = FileBrowserGetObject(FileBrowserOfSelection(selection), index);
    return object && object->selected;
}

static void FileBrowserSelectionInterfaceInit(gpointer iface, gpointer data)
{
    (void)data;
    AtkSelectionIface *selection = static_cast<AtkSelectionIface *>(iface);
    selection->add_selection = FileBrowserAccessibleAdd;
    selection->clear_selection = FileBrowserAccessibleClear;
    selection->ref_selection = FileBrowserAccessibleSelected;
    selection->get_selection_count = FileBrowserAccessibleSelectedCount;
    selection->is_child_selected = FileBrowserAccessibleIsSelected;
    selection->remove_selection = FileBrowserAccessibleRemove;
    selection->select_all_selection = FileBrowserAccessibleSelectAll;
}

static void FileBrowserListClassInit(gpointer klass, gpointer data)
{
    (void)data;
    file_browser_list_parent_class = g_type_class_peek_parent(klass);
    AtkObjectClass *atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = FileBrowserListInitialize;
    atk->get_n_children = FileBrowserListChildCount;
    atk->ref_child = FileBrowserListChild;
}

/* The list's accessible type, derived at run time from the one drawing areas get; 0 while no
 * accessibility module gives widgets accessibles of their own. */
static GType FileBrowserListAccessibleType(void)
{
    static GType type = 0;
    // Only a successful registration is remembered. After a 0 the next call looks again, so an
    // accessibility module loaded in the meantime is still picked up.
    if (type)
        return type;
    // The lookup uses the plain drawing area type on purpose. Asking for the list area's own type
    // would return this module's factory, whose type function calls back into this one without
    // end.
    AtkObjectFactory *factory =
        atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_DRAWING_AREA);
    GType parent = factory ? atk_object_factory_get_accessible_type(factory) : 0;
    // Code in this module reads the widget through GTK_ACCESSIBLE, so a parent of another kind,
    // such as ATK's no-op object, cannot be used.
    if (!parent || !g_type_is_a(parent, GTK_TYPE_ACCESSIBLE))
        return 0;
    // The parent's structures are known only at run time, so their sizes come from the type
    // system. The new type adds no fields of its own, which is why its state hangs on the object
    // as "fb-state".
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info = {};
    info.class_size = guint16(query.class_size);
    info.class_init = FileBrowserListClassInit;
    info.instance_size = guint16(query.instance_size);
    type = g_type_register_static(parent, "FileBrowserListAccessible", &info, GTypeFlags(0));
    const GInterfaceInfo selection = {FileBrowserSelectionInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_SELECTION, &selection);
    return type;
}

/* ---- The factory ---- */

typedef struct FileBrowserListFactory {
    AtkObjectFactory parent;
} FileBrowserListFactory;

typedef struct FileBrowserListFactoryClass {
    AtkObjectFactoryClass parent_class;
} FileBrowserListFactoryClass;

G_DEFINE_TYPE(FileBrowserListFactory, file_browser_list_factory, ATK_TYPE_OBJECT_FACTORY)

static AtkObject *FileBrowserListFactoryCreate(GObject *widget)
{
    GType type = FileBrowserListAccessibleType();
    // With the no-op object FileBrowserListInitialize never runs, file_browser_list_accessible
    // stays null and FileBrowserAccessibleUpdate returns at once.
    if (!type)
        return atk_no_op_object_new(widget);
    AtkObject *accessible = ATK_OBJECT(g_object_new(type, nullptr));
    // Leads to FileBrowserListInitialize, which needs the widget and sets up the state the other
    // methods rely on.
    atk_object_initialize(accessible, widget);
    return accessible;
}

static GType FileBrowserListFactoryType(void)
{
    GType type = FileBrowserListAccessibleType();
    return type ? type : ATK_TYPE_NO_OP_OBJECT;
}

static void file_browser_list_factory_class_init(FileBrowserListFactoryClass *klass)
{
    klass->parent_class.create_accessible = FileBrowserListFactoryCreate;
    klass->parent_class.get_accessible_type = FileBrowserListFactoryType;
}

static void file_browser_list_factory_init(FileBrowserListFactory *factory)
{
    (void)factory;
}

/* ---- Used by the browser ---- */

GtkWidget *FileBrowserListAreaNew(void)
{
    // The registry entry holds for the widget type, not for one widget, so once per process is
    // enough. It has to be in place before the first accessible is requested.
    static int registered = 0;
    if (!registered) {
        atk_registry_set_factory_type(atk_get_default_registry(), file_browser_list_area_get_type(),
                                      file_browser_list_factory_get_type());
        registered = 1;
    }
    return GTK_WIDGET(g_object_new(file_browser_list_area_get_type(), nullptr));
}

/* Drops the children of an earlier listing, telling each and the list. */
static void FileBrowserListChildrenGone(AtkObject *list, FileBrowserListState *state)
{
    // Runs from the end so that the indices stay true for a listener that removes as it goes:
    // three known children are announced as 2, 1, 0.
    for (int i = int(state->items->len) - 1; i >= 0; i--) {
        AtkObject *item = static_cast<AtkObject *>(g_ptr_array_index(state->items, i));
        if (!item)
            continue;
        atk_object_notify_state_change(item, ATK_STATE_DEFUNCT, TRUE);
        g_signal_emit_by_name(list, "children-changed::remove", i, item);
    }
    // Drops the array's references only after the signals, which still pass the items along. A
    // client's own reference keeps its item alive, now defunct.
    g_ptr_array_set_size(state->items, 0);
}

static void FileBrowserListChildrenCame(AtkObject *list, FileBrowser *browser)
{
    // Makes an item for each object of the new listing. The state's listing_serial must already
    // match the browser's, or FileBrowserListChild would return null here.
    for (int i = 0; i < browser->object_count; i++) {
        AtkObject *item = FileBrowserListChild(list, i);
        g_signal_emit_by_name(list, "children-changed::add", i, item);
        g_object_unref(item);
    }
}

/* Announces the selected and focused states, and the names, that changed on known children. */
static void FileBrowserListStatesChanged(AtkObject *list, FileBrowser *browser,
                                         FileBrowserListState *state)
{
    // Announced after the loop, once the state changes are out. If the focus moves from known item
    // 1 to known item 4, item 1 reports FALSE, item 4 TRUE, and then item 4 is named the active
    // descendant. If the list merely loses the keyboard, no descendant is named.
    AtkObject *focused = nullptr;
    for (guint i = 0; i < state->items->len; i++) {
        auto *item = static_cast<FileBrowserItemAccessible *>(g_ptr_array_index(state->items, i));
        FileBrowserObject *object = item ? FileBrowserItemObject(item) : nullptr;
        if (!object)
            continue;
        FileBrowserItemSetName(ATK_OBJECT(item), object->name);
        if (item->selected != object->selected) {
            item->selected = object->selected;
            atk_object_notify_state_change(ATK_OBJECT(item), ATK_STATE_SELECTED, item->selected);
        }
        int now = FileBrowserItemIsFocused(browser, int(i));
        if (item->focused != now) {
            item->focused = now;
            atk_object_notify_state_change(ATK_OBJECT(item), ATK_STATE_FOCUSED, now);
            if (now)
                focused = ATK_OBJECT(item);
        }
    }
    if (focused)
        g_signal_emit_by_name(list, "active-descendant-changed", focused);
}

void FileBrowserAccessibleUpdate(FileBrowser *browser)
{
    AtkObject *list = file_browser_list_accessible;
    FileBrowserListState *state = list ? FileBrowserListStateOf(list) : nullptr;
    if (!browser || !state || GTK_ACCESSIBLE(list)->widget != browser->list_area)
        return;
    // The order is fixed: the old items are announced as gone while still in the array, then the
    // serial moves on, and only then can FileBrowserListChild make new ones.
    if (state->listing_serial != browser->listing_serial) {
        FileBrowserListChildrenGone(list, state);
        state->listing_serial = browser->listing_serial;
        FileBrowserListChildrenCame(list, browser);
    }
    FileBrowserListStatesChanged(list, browser, state);
    if (state->selection_serial != browser->selection_serial) {
        // Stored before the signal goes out, so a listener that leads back into this function does
        // not set it off again for the same change.
        state->selection_serial = browser->selection_serial;
        g_signal_emit_by_name(list, "selection-changed");
    }
}

void FileBrowserAccessibleLocation(FileBrowser *browser)
{
    if (!browser || !browser->location_area)
        return;
    // The location is painted as pixels and the widget holds no text, so the role and name set
    // here are what a screen reader has to go by.
    AtkObject *accessible = gtk_widget_get_accessible(browser->location_area);
    atk_object_set_role(accessible, ATK_ROLE_LABEL);
    g_autofree char *name = g_utf8_make_valid(browser->location ? browser->location : "", -1);
    atk_object_set_name(accessible, name);
}
