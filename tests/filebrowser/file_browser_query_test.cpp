/*
 * Tests FileBrowserQuery, which blocks in a nested main loop until the user confirms or cancels.
 * Query arms two timers and then makes the blocking call: RunScript runs the test's lambda once
 * the browser is ready, and EndStuckQuery cancels a query that nothing ended. The lambda therefore
 * acts in the middle of the call and must end the query itself, by OK, Cancel, Return or a close
 * request. Whatever it reads from the window goes into locals of the test, and the checks on
 * response, results and chosen type follow after the return.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filebrowser/file_browser_query.h"
#include "filebrowser/file_browser_window.h"
#include "tests/filebrowser/browser_fixture.h"
#include "tests/harness/harness.h"
#include "toolkit/combo_history.h"
#include "toolkit/value_prompt.h"

/* The modal query: each test runs FileBrowserQuery and acts on the shown browser from inside
 * its nested loop with real input. */
class FileBrowserQueryTest : public FileBrowserDialogTest {
  protected:
    // The type list is the fixture's own and is freed in TearDown. The results and the selected
    // type are what the last query handed out, and the fixture doesn't free them.
    FileBrowserFileType **types = nullptr;
    int type_count = 0;
    char **results = nullptr;
    // -1 until the first query writes it, so Results gives an empty list before that.
    int result_count = -1;
    FileBrowserFileType *selected = nullptr;

    void SetUp() override
    {
        FileBrowserDialogTest::SetUp();
        // Hidden first, so that a window seen during a query was shown by the query.
        gtk_widget_hide(browser->toplevel);
        FileBrowserTypeListAppend(&types, &type_count, ".wav .voc .mid", "Sound files");
        FileBrowserTypeListAppend(&types, &type_count, "*.*", "All files");
    }

    void TearDown() override
    {
        FileBrowserTypeListFree(types, type_count);
        FileBrowserDialogTest::TearDown();
    }

    // Lives on the stack of Query while two timers point to it, so neither timer may outlast that
    // call.
    struct Script {
        std::function<void()> during;
        bool ran = false;
        bool stuck = false;
    };

    static gboolean RunScript(gpointer data)
    {
        Script *script = static_cast<Script *>(data);
        /* As a user would: once the window shows and the watch cursor has gone. */
        FileBrowser *browser = FileBrowserGet();
        // Returning TRUE keeps the timer, which tries again 20 ms later; the script runs once and
        // the timer then removes itself.
        if (!FileBrowserIsQuerying() || !gtk_widget_get_mapped(browser->list_area) ||
            browser->busy_count > 0)
            return TRUE;
        // Set before the script starts, because it tells Query that this timer is spent and must
        // not be removed again.
        script->ran = true;
        script->during();
        return FALSE;
    }

    static gboolean EndStuckQuery(gpointer data)
    {
        Script *script = static_cast<Script *>(data);
        FileBrowser *browser = FileBrowserGet();
        // Cancels only a query that is still running, and marks it as stuck so that Query reports
        // the failure after the call returns.
        if (browser && browser->run_level > 0) {
            script->stuck = true;
            ValuePromptDismiss();
            FileBrowserCancel(nullptr, browser);
        }
        return FALSE;
    }

    /* Runs a query in `initial` while `during` acts on the browser; the query's outs land in
     * the fixture. A query that `during` leaves running is cancelled after 5 s and fails. */
    int Query(const std::string &initial, std::function<void()> during,
              FileBrowserFileType **query_types = nullptr, int query_count = -1)
    {
        Script script{std::move(during)};
        // Both timers are added before the call below, because that call doesn't return until the
        // query has ended; they fire inside its loop.
        guint run = g_timeout_add(20, RunScript, &script);
        guint stop = g_timeout_add(5000, EndStuckQuery, &script);
        // An empty `initial` is passed as null, which leaves the browser where it was. A negative
        // `query_count` stands for the fixture's own two types, so that a test can still pass 0
        // for no types.
        int response = FileBrowserQuery(
            "Select Sound Object", "Select", "Cancel", initial.empty() ? nullptr : initial.c_str(),
            query_count < 0 ? types : query_types, query_count < 0 ? type_count : query_count,
            &results, &result_count, &selected);
        // A timer that has returned FALSE is gone, and removing its id again would draw a GLib
        // warning, so only one that hasn't fired is removed.
        if (!script.ran)
            g_source_remove(run);
        if (!script.stuck)
            g_source_remove(stop);
        EXPECT_TRUE(script.ran) << "the query's loop did not run the script";
        EXPECT_FALSE(script.stuck) << "the query did not end";
        return response;
    }

    // Copies the paths into strings, so that a test can keep them for comparison after a later
    // query.
    std::vector<std::string> Results() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < result_count; i++)
            paths.push_back(results[i] ? results[i] : "(none)");
        return paths;
    }

    void TypeName(const std::string &text)
    {
        gtk_entry_set_text(GTK_ENTRY(browser->name_entry), text.c_str());
        // Lets the main loop handle what the new text has set off before the test acts on it.
        HarnessRunFor(20);
    }

    void PressReturnInName()
    {
        // Return goes to the entry with the focus in it, as when a user types there.
        gtk_widget_grab_focus(browser->name_entry);
        HarnessKeyTap(browser->name_entry, GDK_Return);
    }

    std::string TypeText() const
    {
        return HarnessText(GTK_COMBO(browser->type_combo)->entry);
    }
};

TEST_F(FileBrowserQueryTest, OkWithAnEmptyNameGivesTheLocationAndHidesTheWindow)
{
    std::string title, ok, cancel;
    bool mapped = false;
    int response = Query(dir, [&] {
        // The title and labels are read while the query runs, since that is when the texts passed
        // to it are on show.
        title = gtk_window_get_title(GTK_WINDOW(browser->toplevel));
        ok = HarnessText(browser->ok_label);
        cancel = HarnessText(browser->cancel_label);
        mapped = browser->mapped && gtk_widget_get_visible(browser->toplevel);
        TypeName("");
        ClickButton(browser->ok_button);
    });
    EXPECT_EQ(response, 1);
    EXPECT_EQ(Results(), std::vector<std::string>{dir});
    EXPECT_EQ(title, "Select Sound Object");
    EXPECT_EQ(ok, "Select");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_TRUE(mapped);
    EXPECT_FALSE(browser->mapped);
    EXPECT_FALSE(gtk_widget_get_visible(browser->toplevel));
    EXPECT_EQ(browser->run_level, 0);
}

TEST_F(FileBrowserQueryTest, NameListsAreSplitAtCommasAndKeepTheirBlanks)
{
    // Only the comma splits and blanks belong to the name, so "a.wav, b.wav" gives a second file
    // called " b.wav". A name that starts with a slash isn't put under the location, and the comma
    // at the end adds no empty result.
    struct {
        const char *text;
        bool by_return;
        std::vector<std::string> results;
    } cases[] = {
        {"a.wav,b.wav", false, {dir + "/a.wav", dir + "/b.wav"}},
        {"a.wav, b.wav", false, {dir + "/a.wav", dir + "/ b.wav"}},
        {"/elsewhere/x.wav,c.wav,", false, {"/elsewhere/x.wav", dir + "/c.wav"}},
        {"a.wav,b.wav", true, {dir + "/a.wav", dir + "/b.wav"}},
    };
    // The cases run one after another on the same browser, and a name left by one must not reach
    // the next.
    for (const auto &c : cases) {
        int response = Query(dir, [&] {
            TypeName(c.text);
            if (c.by_return)
                PressReturnInName();
            else
                ClickButton(browser->ok_button);
        });
        EXPECT_EQ(response, 1) << c.text;
        EXPECT_EQ(Results(), c.results)
            << "\"" << c.text << "\" by " << (c.by_return ? "Return" : "OK");
    }
}

TEST_F(FileBrowserQueryTest, ReturnEntersDirectoriesAndConfirmsNamesAndFiles)
{
    MakeDir("sub");
    Touch("sub/x.wav");
    std::vector<std::string> locations;
    int running_after_sub = 0;
    int response = Query(dir, [&] {
        // The name of a directory moves the browser there and leaves the query running: sub, then
        // up again, then "." staying in place, then the absolute path of sub. Only new.wav, which
        // names no directory, ends the query, and it comes back under sub although no such file
        // exists.
        TypeName("sub");
        PressReturnInName();
        locations.push_back(FileBrowserGetLocation(browser));
        running_after_sub = FileBrowserIsQuerying();
        TypeName("..");
        PressReturnInName();
        locations.push_back(FileBrowserGetLocation(browser));
        TypeName(".");
        PressReturnInName();
        locations.push_back(FileBrowserGetLocation(browser));
        TypeName(dir + "/sub");
        PressReturnInName();
        locations.push_back(FileBrowserGetLocation(browser));
        TypeName("new.wav");
        PressReturnInName();
    });
    EXPECT_EQ(locations, (std::vector<std::string>{dir + "/sub", dir, dir, dir + "/sub"}));
    EXPECT_EQ(running_after_sub, 1);
    EXPECT_EQ(response, 1);
    EXPECT_EQ(Results(), std::vector<std::string>{dir + "/sub/new.wav"});

    // No location is given, so the query opens in sub, where the first one ended; the result below
    // depends on that.
    response = Query("", [&] {
        TypeName("x.wav");
        PressReturnInName();
    });
    EXPECT_EQ(response, 1);
    EXPECT_EQ(Results(), std::vector<std::string>{dir + "/sub/x.wav"}) << "an existing file";
}

TEST_F(FileBrowserQueryTest, TheFirstTypeFiltersFromTheStartAndTheComboSwitchesIt)
{
    Touch("a.wav");
    Touch("b.txt");
    MakeDir("sub");
    std::vector<std::string> first, all;
    std::string label;
    int response = Query(dir, [&] {
        label = TypeText();
        first = Names();
        // Changing the entry's text is what switches the type, as a choice from the combo's list
        // would. Directories stay listed under either type; only files are filtered.
        gtk_entry_set_text(GTK_ENTRY(GTK_COMBO(browser->type_combo)->entry), "All files (*.*)");
        HarnessRunFor(20);
        all = Names();
        ClickButton(browser->ok_button);
    });
    EXPECT_EQ(label, "Sound files (.wav .voc .mid)");
    EXPECT_EQ(first, (std::vector<std::string>{"sub", "a.wav"}));
    EXPECT_EQ(all, (std::vector<std::string>{"sub", "a.wav", "b.txt"}));
    EXPECT_EQ(response, 1);
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->name, "All files");
    EXPECT_STREQ(selected->pattern, "*.*");

    // The combo's history holds the labels in the order of the type list, and choosing the second
    // one doesn't move it to the front.
    GUIComboHistory *history = GUIComboHistoryGet(browser->type_combo);
    ASSERT_NE(history, nullptr);
    std::vector<std::string> entries;
    for (GList *node = history->history; node; node = node->next)
        entries.push_back(static_cast<const char *>(node->data));
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Sound files (.wav .voc .mid)", "All files (*.*)"}));
}

TEST_F(FileBrowserQueryTest, ASecondQueryInTheSameDirectoryListsItAnew)
{
    Touch("a.wav");
    EXPECT_EQ(Query(dir, [&] { ClickButton(browser->cancel_button); }), 0);
    // Created between the two queries, so it can be listed only if the second query reads the
    // directory again.
    Touch("late.wav");
    std::vector<std::string> names;
    Query(dir, [&] {
        names = Names();
        ClickButton(browser->cancel_button);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "late.wav"}));
}

TEST_F(FileBrowserQueryTest, APatternInTheNameRelistsAndKeepsTheType)
{
    Touch("a.wav");
    Touch("b.txt");
    std::vector<std::string> names;
    std::string label;
    int running = 0;
    Query(dir, [&] {
        // The pattern takes the place of the type's filter for the listing, so b.txt appears, but
        // the combo's label and the type handed back remain those of the sound files. The query
        // goes on running.
        TypeName("*");
        PressReturnInName();
        names = Names();
        label = TypeText();
        running = FileBrowserIsQuerying();
        ClickButton(browser->cancel_button);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.txt"}));
    EXPECT_EQ(label, "Sound files (.wav .voc .mid)");
    EXPECT_EQ(running, 1);
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->pattern, ".wav .voc .mid");
}

TEST_F(FileBrowserQueryTest, CancelAndTheCloseRequestReturnZeroWithTheEarlierResults)
{
    ASSERT_EQ(Query(dir,
                    [&] {
                        TypeName("a.wav");
                        ClickButton(browser->ok_button);
                    }),
              1);
    // Kept as strings of its own, to compare with after the later queries have used the same outs.
    const std::vector<std::string> earlier{dir + "/a.wav"};
    EXPECT_EQ(Results(), earlier);

    EXPECT_EQ(Query(dir,
                    [&] {
                        // A name is typed and then cancelled; b.wav must not get into the results.
                        TypeName("b.wav");
                        ClickButton(browser->cancel_button);
                    }),
              0);
    EXPECT_EQ(Results(), earlier);

    // Closing the window counts as Cancel: the query returns 0, and the window is hidden but still
    // exists for the next query.
    EXPECT_EQ(Query(dir, [&] { RequestClose(browser->toplevel); }), 0);
    EXPECT_EQ(Results(), earlier);
    EXPECT_TRUE(GTK_IS_WINDOW(browser->toplevel)) << "the close request destroyed the window";
    EXPECT_FALSE(gtk_widget_get_visible(browser->toplevel));
    EXPECT_EQ(browser->run_level, 0);
}

TEST_F(FileBrowserQueryTest, AQueryInsideAQueryReturnsZeroWithEmptyOuts)
{
    int inner = -1, inner_count = -1, running = 0;
    // The outs start as pointers that are not null and are never followed, so the null values
    // checked below must have been written by the inner call.
    char **inner_results = reinterpret_cast<char **>(this);
    FileBrowserFileType *inner_type = reinterpret_cast<FileBrowserFileType *>(this);
    Query(dir, [&] {
        running = FileBrowserIsQuerying();
        // Returns at once without a loop of its own, and the outer query remains in charge until
        // its Cancel is clicked.
        inner = FileBrowserQuery("Inner", nullptr, nullptr, "/", types, type_count, &inner_results,
                                 &inner_count, &inner_type);
        ClickButton(browser->cancel_button);
    });
    EXPECT_EQ(running, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(inner_results, nullptr);
    EXPECT_EQ(inner_count, 0);
    EXPECT_EQ(inner_type, nullptr);
    EXPECT_EQ(FileBrowserIsQuerying(), 0);
}

TEST_F(FileBrowserQueryTest, OkFirstClosesTheValuePromptThenConfirms)
{
    int prompt_after_first = -1, running_after_first = 0;
    int response = Query(dir, [&] {
        // Opens a prompt over the running query. The first click on OK is spent on closing it, and
        // only the second confirms the query.
        ValuePromptMap(nullptr, "floating", nullptr, ValuePromptPlaceStay, -1, -1, 0, nullptr,
                       nullptr, nullptr, nullptr);
        HarnessRunFor(20);
        ClickButton(browser->ok_button);
        prompt_after_first = ValuePromptIsMapped();
        running_after_first = FileBrowserIsQuerying();
        ClickButton(browser->ok_button);
    });
    EXPECT_EQ(prompt_after_first, 0);
    EXPECT_EQ(running_after_first, 1);
    EXPECT_EQ(response, 1);
}

TEST_F(FileBrowserQueryTest, WithoutATypeListTheComboKeepsItsTextAndEveryFileIsListed)
{
    Touch("b.txt");
    std::vector<std::string> names;
    std::string label;
    // With a count of 0 the query gets no types at all, not the fixture's.
    Query(
        dir,
        [&] {
            names = Names();
            label = TypeText();
            ClickButton(browser->cancel_button);
        },
        nullptr, 0);
    EXPECT_EQ(label, "All files (*.*)");
    EXPECT_EQ(names, std::vector<std::string>{"b.txt"});
    // The selected type is still an object, but its two fields are null, so a caller has to test
    // the fields and not only the pointer.
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->pattern, nullptr);
    EXPECT_EQ(selected->name, nullptr);
}

TEST_F(FileBrowserQueryTest, AnUnnamedFirstTypeShowsItsPatternAndFiltersByIt)
{
    Touch("a.wav");
    Touch("b.txt");
    FileBrowserFileType **unnamed = nullptr;
    int count = 0;
    FileBrowserTypeListAppend(&unnamed, &count, ".txt", "");
    std::vector<std::string> names;
    std::string label;
    Query(
        dir,
        [&] {
            names = Names();
            label = TypeText();
            ClickButton(browser->cancel_button);
        },
        unnamed, count);
    // The list is freed before `selected` is read below, so the type that a query hands out must
    // not point into the caller's list.
    FileBrowserTypeListFree(unnamed, count);
    EXPECT_EQ(label, ".txt");
    EXPECT_EQ(names, std::vector<std::string>{"b.txt"});
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->pattern, ".txt");
    EXPECT_STREQ(selected->name, "");
}

TEST_F(FileBrowserQueryTest, TypeLabelsAreParsedIntoNameAndPattern)
{
    // The pattern starts at the last opening parenthesis and blanks around both parts are dropped:
    // "Odd (a) ( .b" gives "Odd (a)" and ".b", even without a closing parenthesis. A label with no
    // parenthesis has a null pattern and is all name.
    struct {
        const char *text;
        const char *name;
        const char *pattern;
    } cases[] = {
        {"Sound files (.wav .voc .mid)", "Sound files", ".wav .voc .mid"},
        {"Text \t(  .txt \t)", "Text", ".txt"},
        {"Odd (a) ( .b", "Odd (a)", ".b"},
        {"Just a name", "Just a name", nullptr},
        {"(.c)", "", ".c"},
    };
    for (const auto &c : cases) {
        // Setting the text is enough to have it parsed; no query is running here.
        gtk_entry_set_text(GTK_ENTRY(GTK_COMBO(browser->type_combo)->entry), c.text);
        EXPECT_STREQ(browser->type_name, c.name) << c.text;
        EXPECT_STREQ(browser->type_pattern, c.pattern) << c.text;
    }
}

TEST_F(FileBrowserQueryTest, TypeListAppendCopiesAndCountsFromZero)
{
    FileBrowserFileType **list = nullptr;
    // A wrong count on purpose: with a null list the count starts from 0 whatever it held, so the
    // first type gets index 0. The call returns the new type's index, or -1 without touching the
    // count when there is no list to append to.
    int count = -3;
    EXPECT_EQ(FileBrowserTypeListAppend(&list, &count, ".a", nullptr), 0);
    EXPECT_EQ(FileBrowserTypeListAppend(&list, &count, nullptr, "B"), 1);
    EXPECT_EQ(FileBrowserTypeListAppend(nullptr, &count, ".c", "C"), -1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0]->pattern, ".a");
    EXPECT_EQ(list[0]->name, nullptr);
    EXPECT_EQ(list[1]->pattern, nullptr);
    EXPECT_STREQ(list[1]->name, "B");
    FileBrowserTypeListFree(list, count);
}

TEST_F(FileBrowserQueryTest, TransientForTakesOnlyWindows)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *button = gtk_button_new();
    // The button is never put into a container, so the test takes its floating reference and
    // releases it at the end.
    g_object_ref_sink(button);
    GtkWindow *browser_window = GTK_WINDOW(browser->toplevel);
    FileBrowserSetTransientFor(window);
    EXPECT_EQ(gtk_window_get_transient_for(browser_window), GTK_WINDOW(window));
    // A widget that isn't a window is ignored and the earlier parent stays, whereas null below
    // clears it.
    FileBrowserSetTransientFor(button);
    EXPECT_EQ(gtk_window_get_transient_for(browser_window), GTK_WINDOW(window)) << "a button";
    FileBrowserSetTransientFor(nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(browser_window), nullptr);
    g_object_unref(button);
    gtk_widget_destroy(window);
}

/* Names written by the selection are taken from the selected objects, so a name holding ','
 * or '*' comes back whole; a typed name holding '*' that names an object is not a filter. */
TEST_F(FileBrowserQueryTest, SelectedNamesComeBackWhole)
{
    Touch("a,b.wav");
    Touch("c*.wav");
    Touch("d.wav");
    // The files are listed as 0 "a,b.wav", 1 "c*.wav" and 2 "d.wav". Typed by hand, "a,b.wav"
    // would be split into two names; selected, it is one result.
    struct {
        const char *what;
        std::function<void()> act;
        std::vector<std::string> results;
    } cases[] = {
        {"click, OK",
         [&] {
             ClickObject(0);
             ClickButton(browser->ok_button);
         },
         {dir + "/a,b.wav"}},
        {"click, Return",
         [&] {
             ClickObject(0);
             PressReturnInName();
         },
         {dir + "/a,b.wav"}},
        {"two selected, Return",
         [&] {
             ClickObject(1);
             // A Ctrl click adds to the selection, and the results keep the order of the clicks,
             // so c*.wav comes before a,b.wav.
             ClickObject(0, 1, GDK_CONTROL_MASK);
             PressReturnInName();
         },
         {dir + "/c*.wav", dir + "/a,b.wav"}},
        {"typed c*.wav, Return",
         [&] {
             TypeName("c*.wav");
             PressReturnInName();
         },
         {dir + "/c*.wav"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Query(dir, c.act), 1) << c.what;
        EXPECT_EQ(Results(), c.results) << c.what;
    }
}

TEST_F(FileBrowserQueryTest, RightClickThenTheMenusSelectGivesTheRightClickedFile)
{
    Touch("a.wav");
    Touch("b.wav");
    std::string entry;
    int response = Query(dir, [&] {
        ClickObject(0);
        // Button 3 moves the selection from a.wav to b.wav before the menu opens, and the menu's
        // command then applies to b.wav.
        ClickObject(1, 3);
        entry = EntryText();
        ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(browser->menu); }, 2000));
        GList *items = gtk_container_get_children(GTK_CONTAINER(browser->menu));
        // The menu's first item is the one that confirms. The list returned above is the caller's
        // to free, but the items in it belong to the menu.
        GtkWidget *select = GTK_WIDGET(items->data);
        g_list_free(items);
        /* A menu takes a release as a choice only once it has been up for half a second, on
         * the item the pointer has entered; the click is the X server's own (XTest). */
        HarnessRunFor(600);
        int x = select->allocation.width / 2, y = select->allocation.height / 2;
        HarnessPointerTo(select, x, y);
        g_spawn_command_line_sync("xdotool click 1", nullptr, nullptr, nullptr, nullptr);
        // The spawn waits for xdotool without running the main loop, so the click is handled only
        // here.
        HarnessRunFor(100);
    });
    EXPECT_EQ(entry, "b.wav");
    EXPECT_EQ(response, 1);
    EXPECT_EQ(Results(), std::vector<std::string>{dir + "/b.wav"});
}

/* Events handled while the query starts see it running; a new query starts with an empty
 * name entry. */
TEST_F(FileBrowserQueryTest, AQueryStartsRunningAndWithAnEmptyName)
{
    Touch("a.wav");
    // Leaves "a.wav" in the name entry by selecting it, so that the next query has something to
    // clear.
    Query(dir, [&] {
        ClickObject(0);
        ClickButton(browser->cancel_button);
    });
    struct Inner {
        FileBrowserQueryTest *test;
        int running = -1, response = -1;
    } inner{this};
    // Added before the query starts, so it runs as soon as events are handled, well ahead of the
    // script's timer.
    g_idle_add(
        [](gpointer data) -> gboolean {
            Inner *inner = static_cast<Inner *>(data);
            inner->running = FileBrowserIsQuerying();
            // The nested call is made only while a query is running, when it returns 0 at once.
            // Otherwise it would start a real query that nothing here would end.
            if (inner->running)
                inner->response = FileBrowserQuery("Inner", nullptr, nullptr, nullptr, nullptr, 0,
                                                   nullptr, nullptr, nullptr);
            return FALSE;
        },
        &inner);
    // A value the entry can't hold by chance, so that a script that never read it doesn't pass for
    // an empty name.
    std::string entry = "unread";
    Query(dir, [&] {
        entry = EntryText();
        ClickButton(browser->cancel_button);
    });
    EXPECT_EQ(inner.running, 1);
    EXPECT_EQ(inner.response, 0);
    EXPECT_EQ(entry, "");
}

/* The window is made at the first use; that first query lists, takes a name and draws its
 * list (icons and names) as the next one. */
TEST_F(FileBrowserQueryTest, TheFirstQueryAfterCreationBehavesAndLooksAsTheNext)
{
    FileBrowserDestroy();
    // Counts the toplevel windows to show that FileBrowserCreate alone opens none; the first query
    // below has to build them.
    int before = HarnessToplevelCount();
    FileBrowserCreate();
    EXPECT_EQ(HarnessToplevelCount(), before) << "nothing is built before it is needed";
    MakeDir("sub");
    Touch("a.wav");
    Touch("b.mid");
    std::vector<guchar> looks[2];
    // Both rounds make the same checks, so the first query, which also builds the window, is held
    // to the same results as the second.
    for (int query = 0; query < 2; query++) {
        std::vector<std::string> names;
        std::string type;
        int response = Query(dir, [&] {
            names = Names();
            type = TypeText();
            // Taken before anything is typed, so both pictures show the list in the same state.
            looks[query] = HarnessWindowPixels(browser->list_area);
            TypeName("b.mid");
            PressReturnInName();
        });
        EXPECT_EQ(response, 1);
        EXPECT_EQ(Results(), std::vector<std::string>{Path("b.mid")});
        EXPECT_EQ(names, (std::vector<std::string>{"sub", "a.wav", "b.mid"}));
        EXPECT_EQ(type, "Sound files (.wav .voc .mid)");
    }
    // Two failed captures would compare as equal, so the first must hold pixels.
    EXPECT_FALSE(looks[0].empty());
    EXPECT_TRUE(looks[0] == looks[1]) << "the first listing looks as the second";
}
