/*
 * Drives the main window's browse command through the real file browser and checks the file entry,
 * the status line and the requests made to the sound client. Opening the browser blocks until its
 * query ends, so each test hands Browse a script that a timer runs inside that wait. The script
 * acts on the browser and copies what it sees into locals, which the test checks after the browser
 * has closed. The client's attribute call is replaced by a stub whose answer lives in file
 * statics; SetUp resets them for each test.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_browse.h"
#include "client/sound_client.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_query.h"
#include "filebrowser/file_browser_window.h"
#include "platform/message_box.h"
#include "tests/harness/harness.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/value_prompt.h"

/* The link routes SoundClientGetObjectAttributes here, so that each test decides what the
 * client reports of the chosen file; the real client reports no format for any file. */
static int attributes_result = 0;
static SoundObjectAttributes attributes_reported;
static std::vector<std::string> attributes_paths;

// Declares the stub with the client's own prototype and C linkage. The definition below takes over
// that linkage, which keeps its symbol name unmangled, as the linker needs.
extern "C" decltype(SoundClientGetObjectAttributes) __wrap_SoundClientGetObjectAttributes;

int __wrap_SoundClientGetObjectAttributes(SoundConnection *connection, const char *path,
                                          SoundObjectAttributes *attributes)
{
    (void)connection;
    // A null path is recorded as a visible word, so it cannot pass for an empty path. The
    // attributes are filled in even when the result reports failure, which lets a test show that
    // the result decides.
    attributes_paths.push_back(path ? path : "(none)");
    if (attributes)
        *attributes = attributes_reported;
    return attributes_result;
}

/* The pointer goes to the button first, so that the button takes the release as a click. */
static void ClickButton(GtkWidget *button)
{
    HarnessPointerTo(button, button->allocation.width / 2, button->allocation.height / 2);
    HarnessClickCentre(button);
}

/* The main window on the test sound server with the shared dialog, prompt and browser made
 * in the program's order; the browser is driven from inside its query. */
class BrowseTest : public testing::Test {
  protected:
    MainWindow *w = nullptr;
    FileBrowser *browser = nullptr;
    std::string dir;
    std::vector<std::string> messages;

    // The message hook comes first, so that a box raised while the window is built is recorded
    // instead of waiting for an answer. The shared dialogs exist before the window that uses them.
    // A failed assertion here makes googletest skip the test body but still run TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
        ASSERT_TRUE(HarnessSoundServerUp()) << "needs the sound server of the test command";
        PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
        dir = HarnessTempDir();
        ASSERT_FALSE(dir.empty());
        attributes_result = 0;
        memset(&attributes_reported, 0, sizeof attributes_reported);
        attributes_paths.clear();
        CDialogCreate();
        ValuePromptCreate();
        FileBrowserCreate();
        browser = FileBrowserGet();
        w = MainWindowNew(0, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(w->toplevel); }, 3000));
        ASSERT_NE(w->connection, nullptr) << "the window did not connect";
        // One name passes the browser's sound file filter and the other does not, so a listing
        // shows whether the filter was applied.
        for (const char *name : {"tone.wav", "notes.txt"})
            ASSERT_TRUE(HarnessWriteFile(dir + "/" + name, {'x'}));
    }

    // Takes things down in the reverse of SetUp's order, the window before the shared dialogs. The
    // message hook stays until they are gone, so their boxes are still caught.
    void TearDown() override
    {
        MainWindowDestroy(w);
        FileBrowserDestroy();
        ValuePromptDestroy();
        CDialogDestroy();
        PlatformMessageBoxSetHook(nullptr, nullptr);
        HarnessRemoveTree(dir);
    }

    // Shared between Browse and its timer; `ran` tells Browse whether the timer source has already
    // removed itself.
    struct Script {
        std::function<void()> during;
        bool ran = false;
    };

    // Polls until the browser is in a query, its list is mapped and at least one object is listed,
    // then runs the script once. The script may run the main loop itself: GLib does not dispatch a
    // source again while its callback is running, so the script is not entered twice.
    static gboolean RunScript(gpointer data)
    {
        Script *script = static_cast<Script *>(data);
        FileBrowser *browser = FileBrowserGet();
        if (!FileBrowserIsQuerying() || !gtk_widget_get_mapped(browser->list_area) ||
            browser->object_count == 0)
            return TRUE;
        script->ran = true;
        script->during();
        // A script that fails an assertion returns early with the query still open. Cancelling
        // here lets `browse` return, so the test fails instead of hanging.
        if (FileBrowserIsQuerying()) {
            ADD_FAILURE() << "the script left the browser open";
            FileBrowserCancel(nullptr, browser);
        }
        return FALSE;
    }

    /* Runs `browse` (which opens the browser) while `during` acts on the shown browser. */
    void Browse(std::function<void()> browse, std::function<void()> during)
    {
        // Lives on this stack frame, which is enough because `browse` returns only when the query
        // has ended.
        Script script{std::move(during)};
        guint source = g_timeout_add(20, RunScript, &script);
        browse();
        // The source is still attached if the browser never opened, and it points at the local
        // script, so it must go before this function returns.
        if (!script.ran)
            g_source_remove(source);
        ASSERT_TRUE(script.ran) << "the browser did not open";
    }

    // Calls the button's handler directly, for tests that are not about the mouse.
    void Browse(std::function<void()> during)
    {
        Browse([&] { MainWindowBrowse(w->browse_button, w); }, std::move(during));
    }

    void SetFileText(const std::string &text)
    {
        gtk_entry_set_text(GTK_ENTRY(w->file_entry), text.c_str());
    }

    void ChooseByName(const std::string &name)
    {
        gtk_entry_set_text(GTK_ENTRY(browser->name_entry), name.c_str());
        ClickButton(browser->ok_button);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < browser->object_count; i++)
            names.push_back(browser->objects[i]->name);
        return names;
    }

    std::string Status() const
    {
        return HarnessText(w->status_label);
    }
};

TEST_F(BrowseTest, TheBrowseButtonChoosesAFileWithTheMouse)
{
    // This file does not exist; only its parent directory matters for where the browser starts.
    SetFileText(dir + "/earlier.wav");
    attributes_reported.format = SoundFormatDsp;
    attributes_reported.sample_rate = 22050;
    attributes_reported.sample_size = 16;
    attributes_reported.channels = 2;
    std::string title, select_label, location, type_label;
    std::vector<std::string> names;
    bool transient = false, still_open = false;
    Browse(
        [&] { ClickButton(w->browse_button); },
        [&] {
            /* Beside the main window, so that the pointer can reach the browse button. */
            gtk_window_move(GTK_WINDOW(browser->toplevel), w->toplevel->allocation.width + 20, 0);
            // Lets the window manager's or server's answer to the move arrive before the position
            // is read.
            HarnessRunFor(50);
            int x = 0, y = 0;
            gdk_window_get_origin(browser->toplevel->window, &x, &y);
            // A fatal assertion in a lambda leaves only the lambda; RunScript then cancels the
            // query.
            ASSERT_GT(x, w->toplevel->allocation.width) << "the browser did not move";
            title = gtk_window_get_title(GTK_WINDOW(browser->toplevel));
            select_label = HarnessText(browser->ok_label);
            location = FileBrowserGetLocation(browser);
            type_label = HarnessText(GTK_COMBO(browser->type_combo)->entry);
            names = Names();

            // Clicked while the query runs, to show that a second browse request neither ends it
            // nor gives the browser another parent.
            ClickButton(w->browse_button);
            still_open = FileBrowserIsQuerying();
            transient = gtk_window_get_transient_for(GTK_WINDOW(browser->toplevel)) ==
                        GTK_WINDOW(w->toplevel);

            // The filter leaves tone.wav as the only entry, so it is object 0. Its box is in list
            // area coordinates, and the click goes to the middle of it.
            FileBrowserObject *tone = FileBrowserGetObject(browser, 0);
            ASSERT_NE(tone, nullptr);
            HarnessClick(browser->list_area, tone->x + tone->width / 2, tone->y + tone->height / 2);
            ClickButton(browser->ok_button);
        });
    EXPECT_EQ(title, "Select Sound Object");
    EXPECT_EQ(select_label, "Select");
    EXPECT_EQ(location, dir) << "the parent of the entry's absolute path";
    EXPECT_EQ(type_label, "Sound files (.wav .voc .mid)");
    EXPECT_EQ(names, std::vector<std::string>{"tone.wav"});
    EXPECT_TRUE(still_open) << "a second click ended the query";
    EXPECT_TRUE(transient) << "a second click changed the browser's parent";

    std::string chosen = dir + "/tone.wav";
    EXPECT_EQ(HarnessText(w->file_entry), chosen);
    // The cursor stands after the last character, so the end of a long path is in view. The
    // position counts characters, which equals the byte size for an ASCII path.
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(w->file_entry)), int(chosen.size()));
    EXPECT_EQ(Status(), "DSP Sound Object  22050 Hz  16 Bits  2 Ch");
    EXPECT_EQ(attributes_paths, std::vector<std::string>{chosen});
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(browser->toplevel)), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(browser->toplevel));
    EXPECT_TRUE(gtk_widget_get_sensitive(w->play_button));
    EXPECT_EQ(messages, std::vector<std::string>{});
}

// A known format gives a text, while no format and the unknown format 7 both clear the line. A
// failed call leaves the line as it was, even though the stub fills in a MIDI format.
TEST_F(BrowseTest, TheStatusLineTellsTheFormatTheClientReports)
{
    struct {
        int result;
        int format;
        const char *status;
    } cases[] = {
        {0, SoundFormatMidi, "MIDI Sound Object"},
        {0, SoundFormatNone, ""},
        {0, 7, ""},
        {-1, SoundFormatMidi, "left alone"},
    };
    SetFileText(dir + "/tone.wav");
    for (const auto &c : cases) {
        // Set again in each round, so that a cleared line can be told from an untouched one.
        MainWindowSetStatus(w, "left alone", 0);
        attributes_result = c.result;
        attributes_reported.format = c.format;
        // Typed names need not be listed: notes.txt is chosen although the filter hides it. Of the
        // two names, the first one reaches the entry.
        Browse([&] { ChooseByName("notes.txt,tone.wav"); });
        EXPECT_EQ(HarnessText(w->file_entry), dir + "/notes.txt") << "only the first path";
        EXPECT_EQ(Status(), c.status) << "result " << c.result << ", format " << c.format;
    }
}

TEST_F(BrowseTest, CancelLeavesTheEntryAndTheStatusLine)
{
    SetFileText("relative.wav");
    MainWindowSetStatus(w, "Ready", 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string location;
    Browse([&] {
        location = FileBrowserGetLocation(browser);
        // A valid name is typed before cancelling, so the unchanged entry shows that Cancel
        // discards it.
        gtk_entry_set_text(GTK_ENTRY(browser->name_entry), "tone.wav");
        ClickButton(browser->cancel_button);
    });
    EXPECT_EQ(location, dir) << "a relative entry starts in the working directory";
    EXPECT_EQ(HarnessText(w->file_entry), "relative.wav");
    EXPECT_EQ(Status(), "Ready");
    EXPECT_EQ(attributes_paths, std::vector<std::string>{});
}
