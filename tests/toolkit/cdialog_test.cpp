/*
 * Drives the shared dialog with key taps, clicks and close requests and checks the response of
 * each ask. An ask blocks in a main loop of its own, so the steps of a test are queued before it
 * and run inside it; the final checks follow once it has returned. The fixture creates the dialog
 * before a test and destroys it afterwards, while the tests outside the fixture handle its
 * lifetime themselves or need no dialog. The window is kept between asks, and several tests check
 * what carries over, such as the icon and the help area, and what starts afresh.
 */
#include "toolkit/cdialog/cdialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

/* A small image of the test's own, so that an image ask can be told from the built-in ones. */
const char *test_image_xpm[] = {"4 4 2 1", ". c #ff00ff", "# c None", "..##",
                                "..##",    "##..",        "##.."};

struct CDialogFixture : testing::Test {
    // Borrowed from CDialogGet and not freed here; it is of use only until TearDown destroys the
    // dialog.
    CDialog *record = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the dialog";
        CDialogCreate();
        record = CDialogGet();
    }
    void TearDown() override
    {
        CDialogDestroy();
    }
    // Waits up to 2 seconds for the record's flag, GTK's own mapping and a laid-out label, since a
    // GTK widget is 1 pixel wide until it gets its size. Only then does the comma expression run
    // the loop 50 ms more and yield true.
    bool WaitShown()
    {
        return HarnessRunUntil(
                   [&] {
                       return record->mapped && gtk_widget_get_mapped(record->dialog_window) &&
                              record->message_label->allocation.width > 1;
                   },
                   2000) &&
               (HarnessRunFor(50), true);
    }
    /* Runs `during` inside the ask's loop; closes the dialog if it is still up afterwards. */
    int AskDuring(int icon_code, int flags, int default_flags, std::function<void()> during,
                  const char *help = nullptr)
    {
        // Queued before the ask, because CDialogAsk returns only once it is answered. If the
        // window never shows, `during` is skipped and the close request still ends the ask, so the
        // test cannot hang here.
        ToolkitLater(10, [this, during] {
            if (WaitShown())
                during();
            if (CDialogIsRunning())
                ToolkitCloseRequest(record->dialog_window);
        });
        return CDialogAsk("Title", "Message", help, icon_code, flags, default_flags);
    }
    void Key(guint key)
    {
        HarnessKeyTap(record->dialog_window, key);
    }
};

TEST_F(CDialogFixture, ReturnInAnOKOnlyAskGivesOKAndHiddenButtonsKeysDoNothing)
{
    // Starts false, so the check below also fails if the steps never ran.
    bool up_after_y = false;
    int response = AskDuring(CDialogIconWarning, CDialogBtnOK, CDialogBtnOK, [&] {
        EXPECT_TRUE(gtk_widget_get_visible(record->ok_button));
        EXPECT_FALSE(gtk_widget_get_visible(record->yes_button));
        EXPECT_EQ(record->ok_button->allocation.width, 106);
        EXPECT_EQ(record->ok_button->allocation.height, 36);
        Key(GDK_y);
        up_after_y = CDialogIsRunning();
        Key(GDK_Return);
    });
    EXPECT_TRUE(up_after_y) << "y belongs to the hidden Yes button";
    EXPECT_EQ(response, CDialogResponseOK);
    // An answer hides the window without destroying it, and the title of the last ask stays on it.
    EXPECT_FALSE(record->mapped);
    EXPECT_FALSE(gtk_widget_get_visible(record->dialog_window));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(record->dialog_window)), "Title");
}

TEST_F(CDialogFixture, EachButtonsKeysGiveItsResponse)
{
    struct Case {
        int flag;
        guint key;
        int response;
    };
    // Ignore, Retry and Abort end the ask with no response of their own. The case before them
    // gives Cancel, so they also show that an old response does not carry over.
    const Case cases[] = {
        {CDialogBtnOK, GDK_KP_Enter, CDialogResponseOK},
        {CDialogBtnOK, GDK_space, CDialogResponseOK},
        {CDialogBtnYes, GDK_y, CDialogResponseYes},
        {CDialogBtnYesToAll, GDK_a, CDialogResponseYesToAll},
        {CDialogBtnNo, GDK_n, CDialogResponseNo},
        {CDialogBtnCancel, GDK_Escape, CDialogResponseCancel},
        {CDialogBtnCancel, GDK_c, CDialogResponseCancel},
        {CDialogBtnIgnore, GDK_i, CDialogResponseNone},
        {CDialogBtnRetry, GDK_r, CDialogResponseNone},
        {CDialogBtnAbort, GDK_b, CDialogResponseNone},
    };
    for (const Case &c : cases) {
        // Read before AskDuring can send its close request. That request answers Cancel, so
        // without this flag a dead Escape or c key would still seem to work.
        bool ended_by_key = false;
        int response = AskDuring(CDialogIconInfo, c.flag | CDialogBtnHelp, c.flag, [&] {
            Key(c.key);
            ended_by_key = !CDialogIsRunning();
        });
        EXPECT_TRUE(ended_by_key) << "key " << c.key;
        EXPECT_EQ(response, c.response) << "key " << c.key;
    }
}

TEST_F(CDialogFixture, TheFocusedButtonAnswersItsOwnActivationKeysFirst)
{
    struct Case {
        int flags;
        int focused;
        guint key;
        int response;
    };
    // Return, space and keypad Enter go to the button with the focus, so with Cancel focused they
    // give Cancel although OK is shown too. Escape and y are no activation keys and reach their
    // own button wherever the focus is.
    const Case cases[] = {
        {CDialogBtnOK | CDialogBtnCancel, CDialogBtnCancel, GDK_Return, CDialogResponseCancel},
        {CDialogBtnOK | CDialogBtnCancel, CDialogBtnCancel, GDK_space, CDialogResponseCancel},
        {CDialogBtnOK | CDialogBtnCancel, CDialogBtnCancel, GDK_KP_Enter, CDialogResponseCancel},
        {CDialogBtnOK | CDialogBtnCancel, CDialogBtnOK, GDK_Escape, CDialogResponseCancel},
        {CDialogBtnOK | CDialogBtnCancel, CDialogBtnOK, GDK_Return, CDialogResponseOK},
        {CDialogBtnYes | CDialogBtnNo, CDialogBtnNo, GDK_Return, CDialogResponseNo},
        {CDialogBtnYes | CDialogBtnNo, CDialogBtnNo, GDK_y, CDialogResponseYes},
    };
    for (const Case &c : cases) {
        bool ended_by_key = false;
        int response = AskDuring(CDialogIconQuestion, c.flags, c.focused, [&] {
            Key(c.key);
            // Allows up to a second, as the activated button may give its answer only after the
            // key tap has returned.
            ended_by_key = HarnessRunUntil([] { return !CDialogIsRunning(); }, 1000);
        });
        EXPECT_TRUE(ended_by_key) << "key " << c.key << " with focus " << c.focused;
        EXPECT_EQ(response, c.response) << "key " << c.key << " with focus " << c.focused;
    }
}

TEST_F(CDialogFixture, HelpThenNoGivesNoAndTheHelpAreaStaysShown)
{
    bool help_shown = false, help_button_hidden = false, still_running = false;
    int response = AskDuring(CDialogIconQuestion, CDialogBtnYes | CDialogBtnNo | CDialogBtnHelp,
                             CDialogBtnNo, [&] {
                                 EXPECT_FALSE(gtk_widget_get_visible(record->help_area));
                                 HarnessClickCentre(record->help_button);
                                 help_shown = gtk_widget_get_visible(record->help_area);
                                 help_button_hidden = !gtk_widget_get_visible(record->help_button);
                                 still_running = CDialogIsRunning();
                                 // Gives the window time to grow and redraw before the picture is
                                 // taken.
                                 HarnessRunFor(100);
                                 HarnessScreenshot(record->dialog_window, "cdialog_help.png");
                                 Key(GDK_n);
                             });
    EXPECT_EQ(response, CDialogResponseNo);
    EXPECT_TRUE(help_shown);
    EXPECT_TRUE(help_button_hidden);
    EXPECT_TRUE(still_running) << "Help leaves the ask running";
    EXPECT_TRUE(gtk_widget_get_visible(record->help_area));
    EXPECT_EQ(HarnessText(record->help_label), "No help available.");

    GtkWidget *fixed = gtk_widget_get_parent(record->help_label);
    EXPECT_STREQ(gtk_widget_get_name(fixed), "cdialog-tooltips");
    // GdkColor has 16 bits per colour, so 0xffff is full and 0xc0c0 is the 8-bit value c0 written
    // twice: together #ffffc0.
    GdkColor bg = gtk_widget_get_style(fixed)->bg[GTK_STATE_NORMAL];
    EXPECT_EQ(bg.red, 0xffff);
    EXPECT_EQ(bg.green, 0xffff);
    EXPECT_EQ(bg.blue, 0xc0c0) << "pale yellow help area";

    // The answer left the help area open; the next ask has to close it and put in its own text.
    AskDuring(
        CDialogIconQuestion, CDialogBtnOK, CDialogBtnOK,
        [&] {
            EXPECT_FALSE(gtk_widget_get_visible(record->help_area)) << "hidden again by an ask";
            Key(GDK_Return);
        },
        "Some help");
    EXPECT_EQ(HarnessText(record->help_label), "Some help");
}

TEST_F(CDialogFixture, HelpAloneIsOverwrittenAndIgnoreLeavesNoResponse)
{
    // h stores the Help response without ending the ask; i then ends it without storing one, so
    // Help is what comes back.
    int response = AskDuring(CDialogIconInfo, CDialogBtnIgnore | CDialogBtnHelp, 0, [&] {
        Key(GDK_h);
        Key(GDK_i);
    });
    EXPECT_EQ(response, CDialogResponseHelp) << "Ignore keeps the 5 that Help left";
    // Ignore alone shows that each ask starts with no response: otherwise the Help of the ask
    // before would be returned again.
    response = AskDuring(CDialogIconInfo, CDialogBtnIgnore, CDialogBtnIgnore,
                         [&] { HarnessClickCentre(record->ignore_button); });
    EXPECT_EQ(response, CDialogResponseNone);
}

TEST_F(CDialogFixture, WithNoButtonsOnlyTheCloseRequestEndsTheAsk)
{
    int visible = 0;
    bool running_after_keys = false;
    int response = AskDuring(CDialogIconError, 0, 0, [&] {
        // Each call gives 0 or 1, so the sum stays 0 only if none of the five buttons is visible.
        for (GtkWidget *button : {record->ok_button, record->yes_button, record->no_button,
                                  record->cancel_button, record->help_button})
            visible += gtk_widget_get_visible(button);
        Key(GDK_Return);
        Key(GDK_Escape);
        running_after_keys = CDialogIsRunning();
        // Return and Escape have no visible button to act on, so the ask is still running here.
        // The close request counts as Cancel.
        ToolkitCloseRequest(record->dialog_window);
    });
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(running_after_keys);
    EXPECT_EQ(response, CDialogResponseCancel);
    EXPECT_TRUE(GTK_IS_WINDOW(record->dialog_window)) << "closing keeps the window";
}

TEST_F(CDialogFixture, RunningInsideHandlersAndASecondAskIsRefused)
{
    EXPECT_EQ(CDialogIsRunning(), 0);
    int running = -1, nested = 0;
    int response = AskDuring(CDialogIconInfo, CDialogBtnOK, CDialogBtnOK, [&] {
        running = CDialogIsRunning();
        // Must return at once, since this code runs inside the first ask's loop. Being refused, it
        // must not touch the title or the response of the first ask, as the checks below confirm.
        nested =
            CDialogAsk("Nested", "Again?", nullptr, CDialogIconInfo, CDialogBtnYes, CDialogBtnYes);
        Key(GDK_Return);
    });
    EXPECT_EQ(running, 1);
    EXPECT_EQ(nested, CDialogResponseNone);
    EXPECT_EQ(response, CDialogResponseOK) << "the refused ask leaves the running one alone";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(record->dialog_window)), "Title");
    EXPECT_EQ(CDialogIsRunning(), 0);
}

// A global, because the signal handler is a lambda without captures, turned into a plain C
// function pointer. It keeps its value between tests, so a test sets it to 0 first.
int destroyed_icons = 0;

// Watches only the icon widget of this moment. When the dialog replaces its icon, the new widget
// needs another call.
void CountIcons(CDialog *record)
{
    g_signal_connect(record->icon, "destroy",
                     G_CALLBACK(+[](GtkWidget *, gpointer) { destroyed_icons++; }), nullptr);
}

TEST_F(CDialogFixture, IconsAreLoadedOnlyWhenTheCodeChanges)
{
    EXPECT_EQ(record->icon_code, CDialogIconWarning);
    destroyed_icons = 0;
    CountIcons(record);
    auto answer = [&] { Key(GDK_Return); };
    // Two asks with the code that creation already loaded: neither may destroy the icon widget.
    AskDuring(CDialogIconWarning, CDialogBtnOK, CDialogBtnOK, answer);
    AskDuring(CDialogIconWarning, CDialogBtnOK, CDialogBtnOK, answer);
    EXPECT_EQ(destroyed_icons, 0) << "the creation's image stays for code 1";

    // AskDuring can only make a plain CDialogAsk, so the ask with an image queues its own answer.
    // The captures by reference hold because the ask blocks until it is answered.
    ToolkitLater(10, [&] {
        if (WaitShown())
            answer();
    });
    CDialogAskWithImage("Confirm Delete", "Delete?", nullptr, test_image_xpm, CDialogBtnOK,
                        CDialogBtnOK);
    EXPECT_EQ(destroyed_icons, 1);
    // -4 marks an image given by the caller. It equals no built-in code used here, so the next ask
    // with a code has to load its icon again.
    EXPECT_EQ(record->icon_code, -4);
    EXPECT_EQ(record->icon_area->requisition.width, 4);
    // The image ask made a new icon widget; without this second call its destruction would not be
    // counted.
    CountIcons(record);
    AskDuring(CDialogIconWarning, CDialogBtnOK, CDialogBtnOK, answer);
    EXPECT_EQ(destroyed_icons, 2) << "code 1 after an image reloads";
    EXPECT_EQ(record->icon_area->requisition.width, 32);
    EXPECT_NE(record->help_icon, nullptr);
}

TEST_F(CDialogFixture, ButtonsAreNamedByTheirLabels)
{
    // The names are derived from the labels by GAIL, GTK's accessibility module. If its type is
    // not registered, the checks below would fail for a reason outside the dialog.
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    const std::pair<GtkWidget *, const char *> buttons[] = {
        {record->ok_button, "OK"},
        {record->yes_button, "Yes"},
        {record->yes_to_all_button, "Yes To All"},
        {record->no_button, "No"},
        {record->cancel_button, "Cancel"},
        {record->ignore_button, "Ignore"},
        {record->retry_button, "Retry"},
        {record->abort_button, "Abort"},
        {record->help_button, "Help"}};
    for (const auto &button : buttons)
        EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button.first)), button.second);
}

TEST(CDialogIconImage, CodesWithImagesOfTheirOwn)
{
    const char **info = CDialogIconImage(CDialogIconInfo);
    ASSERT_NE(info, nullptr);
    std::vector<const char **> own;
    for (int code = 0; code < 120; code++) {
        const char **xpm = CDialogIconImage(code);
        ASSERT_NE(xpm, nullptr);
        // rfind with position 0 only matches at the start, where an XPM gives its width and
        // height.
        EXPECT_EQ(std::string(xpm[0]).rfind("32 32 ", 0), 0u) << "code " << code << ": 32 x 32";
        // 18 + 9 + 4 = 31 codes lie in these ranges, the number that `own` must hold for the last
        // check to reach 32.
        bool has_own =
            (code >= 1 && code <= 18) || (code >= 50 && code <= 58) || (code >= 100 && code <= 103);
        // These two share the image of code 50, so they stay out of `own`, where a repeated
        // pointer counts as a failure.
        if (code == 71 || code == 72)
            EXPECT_EQ(xpm, CDialogIconImage(50)) << code;
        else if (has_own)
            own.push_back(xpm);
        else
            EXPECT_EQ(xpm, info) << "code " << code << " gives the default";
    }
    EXPECT_EQ(CDialogIconImage(-4), info);
    // std::unique only finds equal neighbours, so the pointers are sorted first. It compares
    // addresses, not pixels.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(std::unique(own.begin(), own.end()), own.end()) << "one image per code";
    EXPECT_EQ(own.size() + 1, 32u);
}

/* The window is made at the first use; that first showing works and looks as every later one:
 * the same ask twice gives the same answer to the same key and the same pixels. */
TEST(CDialogFirstUse, TheFirstAskBehavesAndLooksAsTheNext)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the dialog";
    struct FirstUse {
        const char *what;
        GUIXpm image; /* null: code 1, the warning sign of the creation */
        bool transient_first;
    };
    const FirstUse uses[] = {{"an ask with the creation's icon", nullptr, false},
                             {"an ask with an image of its own", test_image_xpm, false},
                             {"an ask after a transient setting", nullptr, true}};
    for (const FirstUse &use : uses) {
        SCOPED_TRACE(use.what);
        // Each use needs a dialog without a window, so whatever the previous round left is
        // destroyed first.
        CDialogDestroy();
        int before = HarnessToplevelCount();
        CDialogCreate();
        EXPECT_EQ(HarnessToplevelCount(), before) << "nothing is built before it is needed";
        GtkWidget *parent = use.transient_first ? ToolkitWindowAt(10, 10, 80, 60) : nullptr;
        if (parent)
            CDialogSetTransientFor(parent);
        std::vector<guchar> looks[2];
        int responses[2] = {-2, -2};
        for (int showing = 0; showing < 2; showing++) {
            ToolkitLater(10, [&, showing] {
                // Fetched inside the callback, so that the ask comes first and is what puts the
                // window to use.
                CDialog *record = CDialogGet();
                bool shown = HarnessRunUntil(
                    [&] {
                        return gtk_widget_get_mapped(record->dialog_window) &&
                               record->message_label->allocation.width > 1;
                    },
                    2000);
                EXPECT_TRUE(shown);
                /* Without a window manager the focus (and its ring on the default button)
                 * follows the pointer, which the first showing may not have yet. */
                HarnessPointerTo(record->dialog_window, 5, 5);
                HarnessRunUntil(
                    [&] { return gtk_window_is_active(GTK_WINDOW(record->dialog_window)); }, 1000);
                EXPECT_NE(record->icon, nullptr);
                EXPECT_NE(record->help_icon, nullptr);
                EXPECT_EQ(record->icon_area->requisition.width, use.image ? 4 : 32);
                EXPECT_EQ(record->no_button->allocation.width, 106);
                EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(record->dialog_window)),
                          parent ? GTK_WINDOW(parent) : nullptr);
                // Taken before the key, because the answer hides the window.
                looks[showing] = HarnessWindowPixels(record->dialog_window);
                HarnessKeyTap(record->dialog_window, GDK_n);
                if (CDialogIsRunning())
                    ToolkitCloseRequest(record->dialog_window);
            });
            // Both showings pass the same texts, buttons and default, so any difference in the
            // pixels comes from the first use itself.
            responses[showing] =
                use.image ? CDialogAskWithImage("Confirm", "Delete it?", nullptr, use.image,
                                                CDialogBtnYes | CDialogBtnNo, CDialogBtnNo)
                          : CDialogAsk("Confirm", "Delete it?", nullptr, CDialogIconWarning,
                                       CDialogBtnYes | CDialogBtnNo, CDialogBtnNo);
        }
        EXPECT_EQ(responses[0], CDialogResponseNo);
        EXPECT_EQ(responses[1], CDialogResponseNo);
        // Two failed captures would both be empty and pass as equal looks.
        EXPECT_FALSE(looks[0].empty());
        EXPECT_TRUE(looks[0] == looks[1]) << "the first showing looks as the second";
        if (parent) {
            // Cleared before the parent is destroyed, so the dialog is no longer tied to a window
            // that is going away.
            CDialogSetTransientFor(nullptr);
            gtk_widget_destroy(parent);
        }
    }
    CDialogDestroy();
}

TEST(CDialogLifecycle, AsksBeforeCreationAreRefused)
{
    // An earlier test may have left a dialog; this one needs there to be none. The ask must then
    // return at once, and the other two calls must cope without a record.
    CDialogDestroy();
    EXPECT_EQ(CDialogAsk("t", "m", nullptr, 0, CDialogBtnOK, CDialogBtnOK), CDialogResponseNone);
    CDialogSetTransientFor(nullptr);
    EXPECT_EQ(CDialogIsRunning(), 0);
}

TEST_F(CDialogFixture, TransientForAWindowOnlyAndMakesTheDialogModal)
{
    GtkWidget *parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_modal(GTK_WINDOW(parent), TRUE);
    GtkWidget *label = gtk_label_new("not a window");
    // A new label has a floating reference. Sinking it makes the test the owner, so the unref at
    // the end frees the label.
    g_object_ref_sink(label);
    // A label is a widget but no window, so the call must leave the parent unset.
    CDialogSetTransientFor(label);
    EXPECT_EQ(record->transient_parent, nullptr);
    CDialogSetTransientFor(parent);
    EXPECT_EQ(record->transient_parent, parent);
    // The parent was made modal above. The dialog takes that over, since a parent that stayed
    // modal would compete with it for input.
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(parent)));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(record->dialog_window)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(record->dialog_window)), GTK_WINDOW(parent));
    // Null undoes both effects: the dialog stops being modal and loses its parent.
    CDialogSetTransientFor(nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(record->dialog_window)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(record->dialog_window)), nullptr);
    gtk_widget_destroy(parent);
    g_object_unref(label);
}

} // namespace
