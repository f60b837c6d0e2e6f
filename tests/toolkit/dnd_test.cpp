/*
 * Tests drag and drop helpers for GTK widgets and a decoder for dropped file paths. Motion answers
 * and list marking are checked by emitting the drag signals with a hand-made GdkDragContext, which
 * needs no pointer. One test drives the pointer with xdotool through a complete drag between two
 * windows, where source and target callbacks write to one shared Drag record. Refusal messages are
 * captured by pointing file descriptor 2 at a temporary file during a call, and the decoder is fed
 * raw bytes without any widget.
 */
#include "toolkit/dnd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

GtkTargetEntry kTargets[] = {{(gchar *)"text/plain", 0, 0}};

/* The action a target answers to a drag that offers `offered`, from another widget. */
GdkDragAction Answer(GtkWidget *target, GdkDragAction offered)
{
    GdkDragContext *context = gdk_drag_context_new();
    context->actions = offered;
    // ASK is in none of the expected answers, so a target that merely echoed the suggestion would
    // fail the comparison.
    context->suggested_action = GDK_ACTION_ASK;
    context->action = GDK_ACTION_PRIVATE; /* stays when the target answers nothing itself */
    // The context drops a reference to its source window when it is finalized, so it gets one of
    // its own here.
    context->source_window = GDK_WINDOW(g_object_ref(target->window));
    // With no protocol, gdk_drag_status only stores the action in the context and sends no
    // message, so the answer can be read back after the signal.
    context->protocol = GDK_DRAG_PROTO_NONE;
    gboolean handled = FALSE;
    g_signal_emit_by_name(target, "drag-motion", context, 5, 5, GDK_CURRENT_TIME, &handled);
    GdkDragAction action = context->action;
    g_object_unref(context);
    return action;
}

GtkWidget *DrawingTarget(GtkWidget *window, GdkDragAction same, GdkDragAction other)
{
    GtkWidget *area = gtk_drawing_area_new();
    // Drawing areas do not accept the focus by default, and the motion test expects the target to
    // take it.
    gtk_widget_set_can_focus(area, TRUE);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show(area);
    GUIDNDSetTar(area, kTargets, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE), same, other,
                 nullptr, nullptr);
    return area;
}

TEST(GUIDNDSetTar, MotionAnswers)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for drag and drop";
    const GdkDragAction copy = GDK_ACTION_COPY, move = GDK_ACTION_MOVE, link = GDK_ACTION_LINK;
    const GdkDragAction none = GdkDragAction(0), untouched = GDK_ACTION_PRIVATE;
    // same and other are the pair given to GUIDNDSetTar; Answer plays a drag from another widget,
    // so move/copy yields copy. A copy/copy pair falls back to a lone move or link, whereas
    // move/move answers none when move is not offered. none is a refusal by the target; untouched
    // means that the context still holds the PRIVATE marker.
    struct Case {
        GdkDragAction same, other;
        GdkDragAction offered;
        GdkDragAction answer;
    };
    const Case cases[] = {
        {copy, copy, GdkDragAction(copy | move), copy},
        {copy, copy, move, move},
        {copy, copy, link, link},
        {move, copy, GdkDragAction(copy | move | link), copy},
        {move, move, GdkDragAction(copy | move), move},
        {move, move, GdkDragAction(copy | link), none},
        {copy, move, GdkDragAction(copy | move), untouched}, /* no known pair */
        {link, link, link, untouched},
    };
    for (const Case &c : cases) {
        GtkWidget *window = ToolkitWindowAt(50, 50, 80, 80);
        GtkWidget *target = DrawingTarget(window, c.same, c.other);
        HarnessRunFor(20);
        EXPECT_EQ(Answer(target, c.offered), c.answer)
            << "pair " << c.same << "/" << c.other << " offered " << c.offered;
        if (c.answer != untouched) {
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), target)
                << "the target takes the focus";
        }
        gtk_widget_destroy(window);
    }
}

TEST(GUIDNDSetTar, ListsMarkTheRowUnderThePointer)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for drag and drop";
    GtkWidget *window = ToolkitWindowAt(50, 50, 200, 200);
    GtkWidget *list = gtk_clist_new(1);
    gtk_clist_set_row_height(GTK_CLIST(list), 20);
    for (int i = 0; i < 5; i++) {
        const gchar *cells[] = {"row"};
        gtk_clist_append(GTK_CLIST(list), const_cast<gchar **>(cells));
    }
    gtk_container_add(GTK_CONTAINER(window), list);
    gtk_widget_show(list);
    GUIDNDSetTar(list, kTargets, 1, GDK_ACTION_COPY, GDK_ACTION_COPY, GDK_ACTION_COPY, nullptr,
                 nullptr);
    HarnessRunFor(50);
    GdkDragContext *context = gdk_drag_context_new();
    context->actions = GDK_ACTION_COPY;
    context->source_window = GDK_WINDOW(g_object_ref(list->window));
    gboolean handled = FALSE;
    // Rows are 20 pixels high with 1 pixel between them, so an offset of 2 * 21 + 5 = 47 falls in
    // row 47 / 21 = 2.
    int y = GTK_CLIST(list)->internal_allocation.y + 2 * 21 + 5;
    context->action = GDK_ACTION_PRIVATE;
    g_signal_emit_by_name(list, "drag-motion", context, 10, y, GDK_CURRENT_TIME, &handled);
    EXPECT_EQ(context->action, GDK_ACTION_COPY);
    EXPECT_EQ(GTK_CLIST(list)->drag_highlight_row, 2);
    EXPECT_TRUE(GTK_CLIST_DRAW_DRAG_LINE(GTK_CLIST(list)));
    EXPECT_TRUE(GTK_CLIST_DRAW_DRAG_RECT(GTK_CLIST(list)));
    g_signal_emit_by_name(list, "drag-motion", context, 10, 500, GDK_CURRENT_TIME, &handled);
    EXPECT_EQ(GTK_CLIST(list)->drag_highlight_row, -1) << "no row under the pointer";
    // drag-end is sent to the source of a drag, so the list becomes a source too. The callbacks
    // are all null: the marks have to clear without a handler from the caller.
    GUIDNDSetSrc(list, kTargets, 1, GDK_ACTION_COPY, GDK_BUTTON1_MASK, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
    g_signal_emit_by_name(list, "drag-end", context);
    EXPECT_FALSE(GTK_CLIST_DRAW_DRAG_LINE(GTK_CLIST(list))) << "the end of a drag clears the mark";
    EXPECT_FALSE(GTK_CLIST_DRAW_DRAG_RECT(GTK_CLIST(list)));
    g_object_unref(context);
    gtk_widget_destroy(window);
}

// Redirects the descriptor, so the change holds for the whole process until dup2 restores it. The
// first flush keeps earlier output out of the file; the second gets the output of run into it
// before the descriptor is switched back.
std::string StderrOf(const std::function<void()> &run)
{
    fflush(stderr);
    char path[] = "/tmp/brelvo-dnd-XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(2);
    dup2(fd, 2);
    run();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    gchar *text = nullptr;
    g_file_get_contents(path, &text, nullptr, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    close(fd);
    unlink(path);
    return out;
}

TEST(GUIDND, WidgetsWithoutAWindowAreRefusedOnStandardError)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for drag and drop";
    GtkWidget *label = gtk_label_new("no window");
    // The label is never put into a container, so the test takes over its floating reference and
    // can free it with a plain unref.
    g_object_ref_sink(label);
    EXPECT_EQ(StderrOf([&] {
                  GUIDNDSetSrc(label, kTargets, 1, GDK_ACTION_COPY, GDK_BUTTON1_MASK, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
              }),
              "GUIDNDSetSrc(): Widget does not have window.\n");
    EXPECT_EQ(StderrOf([&] {
                  GUIDNDSetTar(label, kTargets, 1, GDK_ACTION_COPY, GDK_ACTION_COPY,
                               GDK_ACTION_COPY, nullptr, nullptr);
              }),
              "GUIDNDSetTar(): Widget does not have window.\n");
    // The label still has no window, yet a target count of 0 prints nothing, so the count is
    // checked before the window.
    EXPECT_EQ(StderrOf([&] {
                  GUIDNDSetSrc(label, kTargets, 0, GDK_ACTION_COPY, GDK_BUTTON1_MASK, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
                  GUIDNDSetTar(nullptr, kTargets, 1, GDK_ACTION_COPY, GDK_ACTION_COPY,
                               GDK_ACTION_COPY, nullptr, nullptr);
                  GUIDNDSetIcon(nullptr, nullptr, 0, 0);
              }),
              "")
        << "missing arguments are ignored silently";
    EXPECT_EQ(gtk_drag_dest_get_target_list(label), nullptr);
    g_object_unref(label);
}

// One record serves as user data for both ends of the drag: Begin, End and DataGet write to it for
// the source, Received for the target.
struct Drag {
    int begun = 0;
    int ended = 0;
    int asked = 0;
    int received = 0;
    std::string data;
    GdkDragAction action = GdkDragAction(0);
    GtkWidget *icon_seen = nullptr;
};

void Begin(GtkWidget *, GdkDragContext *, gpointer data)
{
    static_cast<Drag *>(data)->begun++;
}

void End(GtkWidget *, GdkDragContext *, gpointer data)
{
    static_cast<Drag *>(data)->ended++;
}

void DataGet(GtkWidget *, GdkDragContext *, GtkSelectionData *selection, guint, guint,
             gpointer data)
{
    static_cast<Drag *>(data)->asked++;
    const char text[] = "file:///tmp/dragged";
    // sizeof counts the terminating NUL, so 20 bytes are sent for the 19 characters, and the test
    // compares all 20.
    gtk_selection_data_set(selection, gdk_atom_intern("STRING", FALSE), 8,
                           reinterpret_cast<const guchar *>(text), sizeof text);
}

void Received(GtkWidget *, GdkDragContext *context, gint, gint, GtkSelectionData *selection, guint,
              guint, gpointer data)
{
    Drag *drag = static_cast<Drag *>(data);
    drag->received++;
    drag->action = context->action;
    if (selection->data && selection->length > 0)
        drag->data.assign(reinterpret_cast<const char *>(selection->data),
                          size_t(selection->length));
}

// dx and dy are offsets from the widget's origin. Running the main loop after the move lets GTK
// handle it before the pointer goes on.
void PointerTo(GtkWidget *widget, int dx, int dy)
{
    int x = 0, y = 0;
    ToolkitOrigin(widget, &x, &y);
    ToolkitXdotool("mousemove " + std::to_string(x + dx) + " " + std::to_string(y + dy));
    HarnessRunFor(60);
}

TEST(GUIDND, ARealDragBetweenTwoWidgetsCarriesTheData)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for drag and drop";
    GtkWidget *left = ToolkitWindowAt(100, 100, 120, 120);
    GtkWidget *right = ToolkitWindowAt(400, 100, 120, 120);
    GtkWidget *source = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(left), source);
    gtk_widget_show(source);
    GtkWidget *target = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(right), target);
    gtk_widget_show(target);
    HarnessRunFor(50);

    Drag drag;
    GUIDNDSetSrc(source, kTargets, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE),
                 GDK_BUTTON1_MASK, Begin, DataGet, nullptr, End, &drag);
    GUIDNDSetTar(target, kTargets, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE),
                 GDK_ACTION_MOVE, GDK_ACTION_COPY, Received, &drag);
    GdkPixmap *pixmap = gdk_pixmap_new(source->window, 16, 16, -1);
    GUIDNDSetIcon(pixmap, nullptr, 8, 8);
    GdkPixmap *second = gdk_pixmap_new(source->window, 24, 24, -1);
    GUIDNDSetIcon(second, nullptr, 12, 12);

    PointerTo(source, 60, 60);
    ToolkitXdotool("mousedown 1");
    HarnessRunFor(50);
    // GTK starts a drag only when the pointer has moved past a threshold, 8 pixels by default.
    // Each step is 10, and the last, at 100, is still inside the 120 pixel source.
    for (int step = 1; step <= 4; step++)
        PointerTo(source, 60 + step * 10, 60);
    PointerTo(target, 20, 60);
    PointerTo(target, 60, 60);
    PointerTo(target, 62, 61);
    ToolkitXdotool("mouseup 1");
    ASSERT_TRUE(HarnessRunUntil([&] { return drag.received > 0 && drag.ended > 0; }, 3000))
        << "begun " << drag.begun << " asked " << drag.asked << " received " << drag.received;
    EXPECT_EQ(drag.data, std::string("file:///tmp/dragged", sizeof "file:///tmp/dragged"));
    EXPECT_EQ(drag.action, GDK_ACTION_COPY) << "a drag from another widget is a copy";
    EXPECT_EQ(drag.begun, 1) << "the caller's begin handler runs after the icon is set";
    EXPECT_EQ(drag.ended, 1);
    g_object_unref(pixmap);
    g_object_unref(second);
    gtk_widget_destroy(left);
    gtk_widget_destroy(right);
}

std::vector<std::string> FilePaths(const std::string &bytes, int uri_list)
{
    // Starts at -1 so that a call that leaves the count unset fails, even where no path is found
    // and 0 is expected.
    int count = -1;
    char **paths = GUIDNDFilePaths(reinterpret_cast<const guchar *>(bytes.data()),
                                   int(bytes.size()), uri_list, &count);
    std::vector<std::string> found;
    for (int i = 0; paths && paths[i]; i++)
        found.push_back(paths[i]);
    EXPECT_EQ(count, int(found.size())) << bytes;
    g_strfreev(paths);
    return found;
}

TEST(GUIDNDFilePaths, DecodesUriListsAndFileItems)
{
    typedef std::vector<std::string> Paths;
    const std::string nul(1, '\0');
    struct Case {
        std::string bytes;
        int uri_list;
        Paths paths;
    } cases[] = {
        {"file:///tmp/dir%20with%20space\r\n", 1, {"/tmp/dir with space"}},
        {"# comment\r\nfile:///a\r\nhttp://host/b\r\nfile:///c%2Fd\r\nfile:///e", 1, {"/a", "/e"}},
        /* Other programs' text/plain: a uri-list; the browser's own: NUL-ended items. */
        {"file:///tmp/dir%20with%20space\r\n", 0, {"/tmp/dir with space"}},
        {"file:///a\nFILE:///b\r\n\r\nfile:x\nfile://host/c" + nul + nul + "/d",
         0,
         {"/a", "/b", "/c"}},
        {"file:///100%.wav" + nul + "file:///x%00y" + nul + "file:///s%2Fl",
         0,
         {"/100%.wav", "/x%00y", "/s%2Fl"}},
        {"file://", 0, {}},
        {"", 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilePaths(c.bytes, c.uri_list), c.paths) << c.bytes;
    // Null bytes give null even with a length of 4, and the count pointer may be null.
    EXPECT_EQ(GUIDNDFilePaths(nullptr, 4, 0, nullptr), nullptr);
}

} // namespace
