/*
 * Drives the value prompt through its public calls and checks which callback runs, with what text,
 * and where keys and clicks end up. In most tests a fixture creates the prompt and hands one
 * shared record of counts to the callbacks, so a test shows the prompt, sends input, lets the main
 * loop run and compares the counts. Synthetic events go straight to a widget, while xdotool input
 * passes through the X server and so also depends on who holds the focus. The tests of first use
 * and of lifecycle do without the fixture, because they need a state with no prompt at all.
 */
#include "toolkit/value_prompt.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

// Time stamp put on the Escape that OnOK makes itself, by which EntryKey tells it from an Escape
// the test sends as the user.
constexpr guint32 kNestedTime = 4242;

// Passed as the callback data of each showing. The counts are not reset between two showings in
// one test, so a later expectation of 1 can mean that nothing more was called.
struct Calls {
    int ok = 0;
    int cancel = 0;
    int apply = 0;
    std::string text;
    // Null makes OnApply answer nothing, and the prompt then has to keep its text. The pointer is
    // borrowed, so it has to outlive the showing; the tests use a string literal.
    const char *apply_answer = nullptr;
    bool nested_escape = false;
    // Return, keypad Enter and user Escape events that got through to the entry, with press and
    // release counted apart. The tests expect 0, since the prompt has to keep these keys for
    // itself.
    int entry_returns = 0;
    int entry_keys = 0;
};

void OnOK(gpointer data, const char *text)
{
    Calls *calls = static_cast<Calls *>(data);
    calls->ok++;
    calls->text = text;
    EXPECT_TRUE(ValuePromptIsMapped()) << "the callback runs while the prompt is shown";
    if (calls->nested_escape) {
        /* A key event handled inside the callback must not start a cancel. */
        GdkEvent *escape = gdk_event_new(GDK_KEY_RELEASE);
        // gdk_event_free releases the event's window, so the event needs a reference of its own.
        // Without it the prompt's window would lose one that belongs to GTK.
        escape->key.window = GDK_WINDOW(g_object_ref(ValuePromptGet()->window->window));
        escape->key.keyval = GDK_Escape;
        escape->key.time = kNestedTime;
        // Delivery is synchronous: the prompt handles this Escape while OnOK is still on the
        // stack, before the action that called it has finished. A release is sent because the
        // prompt acts on releases.
        gtk_widget_event(ValuePromptGet()->window, escape);
        gdk_event_free(escape);
    }
}

void OnCancel(gpointer data)
{
    static_cast<Calls *>(data)->cancel++;
}

const char *OnApply(gpointer data, const char *text)
{
    Calls *calls = static_cast<Calls *>(data);
    calls->apply++;
    calls->text = text;
    return calls->apply_answer;
}

// Connected to both press and release. It returns FALSE so that the entry still handles the key,
// which lets the typing tests count keys without changing the result.
gboolean EntryKey(GtkWidget *, GdkEventKey *event, gpointer data)
{
    Calls *calls = static_cast<Calls *>(data);
    calls->entry_keys++;
    // The nested Escape is left out by its time, so entry_returns can still be expected to be 0 if
    // that event is passed on to the entry.
    if (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter ||
        (event->keyval == GDK_Escape && event->time != kNestedTime))
        calls->entry_returns++;
    return FALSE;
}

struct PromptFixture : testing::Test {
    Calls calls;
    ValuePrompt *prompt = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the value prompt";
        ASSERT_EQ(ValuePromptCreate(), 0);
        // Creation alone builds no top-level window, so the widgets are taken from ValuePromptGet,
        // and only then can handlers be connected to the entry.
        prompt = ValuePromptGet();
        g_signal_connect(prompt->entry, "key_press_event", G_CALLBACK(EntryKey), &calls);
        g_signal_connect(prompt->entry, "key_release_event", G_CALLBACK(EntryKey), &calls);
    }
    void TearDown() override
    {
        // The entry's handlers point into `calls`, which dies with the fixture, so the prompt goes
        // first. The next test then starts with new widgets.
        ValuePromptDestroy();
    }
    void Map(const char *text, int width = 200, int height = -1, int buttons = 0)
    {
        // With placement 0 the prompt stays where it was put, so the position has to be set before
        // the showing.
        ValuePromptSetPosition(50, 60);
        ASSERT_EQ(ValuePromptMap(nullptr, text, "tip", 0, width, height, buttons, &calls, OnApply,
                                 OnOK, OnCancel),
                  0);
        // GTK 2 widgets have a width of 1 until they are first laid out, so being mapped is not
        // enough: a larger width shows that the entry has its real size and can take clicks and
        // keys.
        ASSERT_TRUE(HarnessRunUntil(
            [&] {
                return gtk_widget_get_mapped(prompt->entry) && prompt->entry->allocation.width > 1;
            },
            2000));
        HarnessRunFor(50);
    }
};

TEST_F(PromptFixture, ReturnCallsOKOnceOnTheReleaseAndTheEntryNeverSeesIt)
{
    Map("old name");
    HarnessKeyPress(prompt->entry, GDK_Return);
    EXPECT_EQ(calls.ok, 0) << "nothing happens on the press";
    EXPECT_TRUE(ValuePromptIsMapped());
    // Set between press and release, so that the nested Escape is made inside the callback which
    // the release starts.
    calls.nested_escape = true;
    HarnessKeyRelease(prompt->entry, GDK_Return);
    EXPECT_EQ(calls.ok, 1);
    EXPECT_EQ(calls.cancel, 0) << "a nested key event starts no second action";
    EXPECT_EQ(calls.text, "old name");
    EXPECT_EQ(calls.entry_returns, 0);
    EXPECT_FALSE(ValuePromptIsMapped());
    EXPECT_FALSE(gtk_widget_get_visible(prompt->window));
}

TEST_F(PromptFixture, InitialTextIsSelectedSoTypingReplacesIt)
{
    Map("old name");
    int start = -1, end = -1;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(prompt->entry), &start, &end));
    EXPECT_EQ(start, 0);
    // "old name" has 8 characters, so bounds of 0 and 8 cover all of it. The first key, n, then
    // replaces the whole text and e is appended, giving "ne".
    EXPECT_EQ(end, 8);
    HarnessKeyTap(prompt->entry, GDK_n);
    HarnessKeyTap(prompt->entry, GDK_e);
    EXPECT_EQ(HarnessText(prompt->entry), "ne");
    EXPECT_GT(calls.entry_keys, 0) << "other keys reach the entry";
    HarnessKeyTap(prompt->entry, GDK_KP_Enter);
    EXPECT_EQ(calls.text, "ne");
}

TEST_F(PromptFixture, EscapeCancelsOnceAndDismissCallsNothing)
{
    Map("x");
    HarnessKeyTap(prompt->entry, GDK_Escape);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.ok, 0);
    EXPECT_EQ(calls.entry_returns, 0);
    EXPECT_FALSE(ValuePromptIsMapped());

    Map("y");
    ValuePromptDismiss();
    EXPECT_FALSE(ValuePromptIsMapped());
    EXPECT_FALSE(gtk_widget_get_visible(prompt->window));
    // Dismissing also has to forget the callback and its data, so that the prompt keeps no pointer
    // into a caller that may be gone. The counts below still stand at 1 and 0 from the Escape.
    EXPECT_EQ(prompt->ok_callback, nullptr);
    EXPECT_EQ(prompt->data, nullptr);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.ok, 0);
}

TEST_F(PromptFixture, RecordsTheRequestedOrTheNaturalSize)
{
    // A size of -1 asks for the natural one. It isn't known beforehand, so the recorded size is
    // compared with the allocation, and more than 1 rules out a window not yet laid out.
    Map("name", -1, -1);
    EXPECT_GT(prompt->width, 1);
    EXPECT_GT(prompt->height, 1);
    EXPECT_EQ(prompt->width, prompt->window->allocation.width);
    EXPECT_EQ(prompt->height, prompt->window->allocation.height);
    ValuePromptDismiss();
    Map("name", 300, 40);
    EXPECT_EQ(prompt->width, 300);
    EXPECT_EQ(prompt->height, 40);
    EXPECT_EQ(prompt->window->allocation.width, 300);
}

TEST_F(PromptFixture, CloseRequestActsLikeCancelAndKeepsTheWindow)
{
    Map("x");
    GtkWidget *window = prompt->window;
    // GTK destroys a window on a close request unless a handler stops it. The same pointer, still
    // a window, and a second showing prove that the prompt does so.
    ToolkitCloseRequest(window);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_FALSE(ValuePromptIsMapped());
    EXPECT_EQ(prompt->window, window);
    EXPECT_TRUE(GTK_IS_WINDOW(window)) << "the window is kept for later use";
    Map("again");
    EXPECT_TRUE(ValuePromptIsMapped());
}

TEST_F(PromptFixture, ApplyReplacesTheTextOnlyWhenItAnswersOne)
{
    Map("keep", 250, -1, ValuePromptBtnApply | ValuePromptBtnOK | ValuePromptBtnCancel);
    EXPECT_TRUE(gtk_widget_get_visible(prompt->apply_button));
    HarnessClickCentre(prompt->apply_button);
    EXPECT_EQ(calls.apply, 1);
    EXPECT_EQ(HarnessText(prompt->entry), "keep");
    calls.apply_answer = "changed";
    HarnessClickCentre(prompt->apply_button);
    EXPECT_EQ(calls.apply, 2);
    EXPECT_EQ(HarnessText(prompt->entry), "changed");
    EXPECT_TRUE(ValuePromptIsMapped()) << "apply leaves the prompt up";
    HarnessClickCentre(prompt->ok_button);
    EXPECT_EQ(calls.ok, 1);
    EXPECT_EQ(calls.text, "changed");
    // Buttons are chosen anew for each showing: Apply and Cancel, asked for by the showing before,
    // have to be hidden again. The label is hidden because its text is null.
    Map("z", 250, -1, ValuePromptBtnOK);
    EXPECT_FALSE(gtk_widget_get_visible(prompt->apply_button));
    EXPECT_FALSE(gtk_widget_get_visible(prompt->cancel_button));
    EXPECT_FALSE(gtk_widget_get_visible(prompt->label));
}

TEST_F(PromptFixture, RealTypingReachesThePromptWhileAnotherWindowIsUnderThePointer)
{
    // Without a window manager the X server's default focus follows the pointer, so keys would go
    // to this window. The prompt, placed at 50, 60 and away from the pointer, has to take the
    // keyboard itself.
    GtkWidget *other = ToolkitWindowAt(600, 400, 200, 100);
    HarnessPointerTo(other, 100, 50);
    Map("old name");
    ASSERT_TRUE(ToolkitXdotool("type new"));
    HarnessRunFor(100);
    EXPECT_EQ(HarnessText(prompt->entry), "new");
    ASSERT_TRUE(ToolkitXdotool("key Return"));
    ASSERT_TRUE(HarnessRunUntil([&] { return calls.ok == 1; }, 1000));
    EXPECT_EQ(calls.text, "new");
    ASSERT_TRUE(ToolkitXdotool("key Escape"));
    HarnessRunFor(100);
    EXPECT_EQ(calls.cancel, 0) << "the hidden prompt no longer holds the keyboard";
    gtk_widget_destroy(other);
}

/* Another window of the program holding an entry, like the main window's "Location:". */
struct EntryWindow {
    GtkWidget *window = nullptr;
    GtkWidget *entry = nullptr;

    EntryWindow(int x, int y)
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 220, 60);
        gtk_window_move(GTK_WINDOW(window), x, y);
        entry = gtk_entry_new();
        gtk_container_add(GTK_CONTAINER(window), entry);
        gtk_widget_show_all(window);
        // Chooses the focus widget inside this window only. Whether the window itself gets the
        // keys is decided by the X server or the window manager.
        gtk_widget_grab_focus(entry);
        HarnessRunUntil([&] { return gtk_widget_get_mapped(entry) && entry->allocation.width > 1; },
                        3000);
        HarnessRunFor(100);
    }
    ~EntryWindow()
    {
        gtk_widget_destroy(window);
    }
    // Clicks 20 pixels right of and 8 below the entry's origin: an origin of 600, 400 gives 620,
    // 408. The origin is read at each click, since a window manager may have moved the window.
    void Click()
    {
        int x = 0, y = 0;
        ToolkitOrigin(entry, &x, &y);
        ToolkitXdotool("mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 8) +
                       " click 1");
        HarnessRunFor(150);
    }
};

// Asks the X server instead of GTK, whose own notion of focus depends on events it has already
// handled.
bool PromptHasTheInputFocus()
{
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == GDK_WINDOW_XID(ValuePromptGet()->window->window);
}

TEST_F(PromptFixture, AFocusChangeToAnotherWindowEndsItAndItsKeysStayThere)
{
    EntryWindow other(600, 400);
    Map("a.wav");
    EXPECT_TRUE(PromptHasTheInputFocus());
    // Moves the focus without any click, so only the loss of focus can end the prompt here. The
    // Return typed later must not apply "a.wav".
    gdk_window_focus(other.window->window, GDK_CURRENT_TIME);
    ASSERT_TRUE(HarnessRunUntil([&] { return calls.cancel == 1; }, 2000))
        << "the prompt ends like Escape";
    EXPECT_FALSE(ValuePromptIsMapped());
    ASSERT_TRUE(ToolkitXdotool("type zz"));
    ASSERT_TRUE(ToolkitXdotool("key Return"));
    HarnessRunFor(200);
    EXPECT_EQ(calls.ok, 0);
    EXPECT_EQ(HarnessText(prompt->entry), "a.wav");
    EXPECT_EQ(HarnessText(other.entry), "zz");
}

// Returns FALSE so that a counted press still goes on to the entry, which needs it to take the
// focus.
gboolean CountPress(GtkWidget *, GdkEventButton *, gpointer data)
{
    ++*static_cast<int *>(data);
    return FALSE;
}

TEST_F(PromptFixture, AClickOutsideEndsItWithoutApplyingAndGoesNoFurther)
{
    EntryWindow other(600, 400);
    int presses = 0;
    g_signal_connect(other.entry, "button_press_event", G_CALLBACK(CountPress), &presses);
    Map("a.wav");
    // Two equal clicks are told apart by `presses`: the first ends the prompt and leaves it at 0,
    // the second reaches the entry and makes it 1.
    other.Click();
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_FALSE(ValuePromptIsMapped());
    EXPECT_EQ(presses, 0) << "the click that ends the prompt does nothing else";
    other.Click();
    EXPECT_EQ(presses, 1);
    ASSERT_TRUE(ToolkitXdotool("type zz"));
    ASSERT_TRUE(ToolkitXdotool("key Return"));
    HarnessRunFor(200);
    EXPECT_EQ(calls.ok, 0);
    EXPECT_EQ(HarnessText(other.entry), "zz") << "the clicked entry takes the keys";
    HarnessClickCentre(prompt->window);
    EXPECT_EQ(calls.cancel, 1) << "presses while the prompt is hidden end nothing";
}

/* The rename of the issue under a real window manager: typing reaches the prompt while it has
 * the focus, the owner window gets the focus back after Escape, and after a click in another
 * window the keys go there. */
TEST_F(PromptFixture, UnderAWindowManagerTheKeysFollowTheFocus)
{
    ASSERT_TRUE(ToolkitWindowManagerRuns()) << "no window manager: run with BRELVO_WM=openbox";
    {
        EntryWindow owner(100, 100), other(600, 400);
        // Gives the owner the focus first, so that there is a focus to hand back when the prompt
        // ends.
        owner.Click();
        int x = 0, y = 0;
        ToolkitOrigin(owner.entry, &x, &y);
        ValuePromptSetPosition(x, y);
        // Calls ValuePromptMap directly, because the fixture's Map would move the prompt to 50, 60
        // instead of over the owner's entry.
        ASSERT_EQ(ValuePromptMap(nullptr, "a.wav", nullptr, 0, 200, -1, 0, &calls, nullptr, OnOK,
                                 OnCancel),
                  0);
        HarnessRunFor(200);
        ASSERT_TRUE(ToolkitXdotool("type new"));
        HarnessRunFor(150);
        EXPECT_EQ(HarnessText(prompt->entry), "new");
        ASSERT_TRUE(ToolkitXdotool("key Escape"));
        ASSERT_TRUE(HarnessRunUntil([&] { return calls.cancel == 1; }, 2000));
        ASSERT_TRUE(ToolkitXdotool("type q"));
        HarnessRunFor(150);
        EXPECT_EQ(HarnessText(owner.entry), "q") << "the owner has the focus back";

        // The second showing is ended by a click in `other`. The cancel count goes on from 1 to 2,
        // and the keys must then go to `other`, not back to the owner, whose text stays "q".
        ASSERT_EQ(ValuePromptMap(nullptr, "a.wav", nullptr, 0, 200, -1, 0, &calls, nullptr, OnOK,
                                 OnCancel),
                  0);
        HarnessRunFor(200);
        other.Click();
        EXPECT_EQ(calls.cancel, 2);
        ASSERT_TRUE(ToolkitXdotool("type zz"));
        ASSERT_TRUE(ToolkitXdotool("key Return"));
        HarnessRunFor(200);
        EXPECT_EQ(calls.ok, 0) << "nothing is applied";
        EXPECT_EQ(HarnessText(other.entry), "zz");
        EXPECT_EQ(HarnessText(owner.entry), "q");
    }
}

const char *AccessibleName(GtkWidget *widget)
{
    return atk_object_get_name(gtk_widget_get_accessible(widget));
}

TEST_F(PromptFixture, ControlsAreNamedForAssistiveTechnology)
{
    // The type name is registered only once the gail module is loaded, and the names checked below
    // depend on that module.
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    EXPECT_STREQ(AccessibleName(prompt->apply_button), "Apply");
    EXPECT_STREQ(AccessibleName(prompt->ok_button), "OK");
    EXPECT_STREQ(AccessibleName(prompt->cancel_button), "Cancel");
    struct Case {
        const char *label;
        const char *tip;
        const char *name;
    };
    // In order of precedence: the label names the entry, then the tip, then "Value". One prompt
    // serves all three, so each showing also has to replace the name left by the one before.
    const Case cases[] = {{"Mode:", "Octal mode", "Mode:"},
                          {nullptr, "New name", "New name"},
                          {nullptr, nullptr, "Value"}};
    for (const Case &c : cases) {
        ASSERT_EQ(
            ValuePromptMap(c.label, "x", c.tip, 0, 200, -1, 0, &calls, nullptr, OnOK, OnCancel), 0);
        EXPECT_STREQ(AccessibleName(prompt->entry), c.name);
        ValuePromptDismiss();
    }
}

/* The window is made at the first use; that first showing takes real typing and looks as
 * every later one, whether it was placed first (as the browser's rename does) or placed at
 * the pointer by the showing itself. */
TEST(ValuePromptFirstUse, TheFirstShowingTakesTypingAndLooksAsTheNext)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the value prompt";
    for (int placement : {ValuePromptPlaceStay, ValuePromptPlaceAtPointer}) {
        SCOPED_TRACE(placement);
        // Each round starts with no prompt, so showing 0 has to build the window and showing 1
        // uses it again.
        ValuePromptDestroy();
        int before = HarnessToplevelCount();
        ASSERT_EQ(ValuePromptCreate(), 0);
        EXPECT_EQ(HarnessToplevelCount(), before) << "nothing is built before it is needed";
        HarnessPointerToScreen(300, 200);
        std::vector<guchar> looks[2];
        for (int showing = 0; showing < 2; showing++) {
            // New for each showing, so the wait for one OK call below can't be satisfied by the
            // showing before.
            Calls calls;
            if (placement == ValuePromptPlaceStay)
                ValuePromptSetPosition(50, 60);
            ASSERT_EQ(ValuePromptMap(nullptr, "old name", nullptr, placement, 200, -1,
                                     ValuePromptBtnOK | ValuePromptBtnCancel, &calls, OnApply, OnOK,
                                     OnCancel),
                      0);
            ValuePrompt *prompt = ValuePromptGet();
            ASSERT_TRUE(HarnessRunUntil(
                [&] {
                    return gtk_widget_get_mapped(prompt->entry) &&
                           prompt->entry->allocation.width > 1;
                },
                2000));
            int x = -1, y = -1;
            gdk_window_get_origin(prompt->window->window, &x, &y);
            // At the pointer means centred on it: the pointer is at 300, 200 and the width is 200,
            // so x is 200. For y, half of the recorded height is taken off, so a height of 30
            // would give 185.
            EXPECT_EQ(x, placement == ValuePromptPlaceStay ? 50 : 300 - 100);
            EXPECT_EQ(y, placement == ValuePromptPlaceStay ? 60 : 200 - prompt->height / 2);
            EXPECT_EQ(prompt->window->allocation.width, 200);
            // Taken before typing, while both showings hold the same selected text.
            looks[showing] = HarnessWindowPixels(prompt->window);
            ASSERT_TRUE(ToolkitXdotool("type new"));
            ASSERT_TRUE(ToolkitXdotool("key Return"));
            ASSERT_TRUE(HarnessRunUntil([&] { return calls.ok == 1; }, 2000));
            EXPECT_EQ(calls.text, "new") << "typing replaced the selected text";
            EXPECT_FALSE(ValuePromptIsMapped());
        }
        // Two empty captures would be equal too, so the comparison below needs this check first.
        EXPECT_FALSE(looks[0].empty());
        EXPECT_TRUE(looks[0] == looks[1]) << "the first showing looks as the second";
    }
    ValuePromptDestroy();
}

TEST(ValuePromptLifecycle, NothingBeforeCreationOrAfterDestruction)
{
    // Earlier tests may or may not have left a prompt; this gives a known start, and destroying
    // nothing has to be harmless.
    ValuePromptDestroy();
    EXPECT_EQ(ValuePromptMap("a", "b", nullptr, 0, 10, 10, 0, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(ValuePromptIsMapped(), 0);
    ValuePromptDismiss();
    ValuePromptSetPosition(1, 1);
    // The result is dereferenced, so ValuePromptGet has to return a record even when there is no
    // prompt, with its window null.
    EXPECT_EQ(ValuePromptGet()->window, nullptr);
}

} // namespace
