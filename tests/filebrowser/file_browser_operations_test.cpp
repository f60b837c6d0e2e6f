/*
 * Runs the browser's new directory, rename, delete and change mode commands on real files and
 * checks the disk, the listing and the dialogs. A test creates files, lists them with Show, picks
 * objects by name with Select and starts a command. Rename and change mode then wait in the shared
 * value prompt, which AnswerPrompt completes, while delete asks through the confirmation dialog. A
 * DialogAnswerer has to exist before the step that may raise a dialog; it presses the buttons it
 * was given in turn and records title and text in `seen`.
 */
#include <errno.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filebrowser/file_browser_input.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_operations.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/paths.h"
#include "tests/filebrowser/browser_fixture.h"
#include "tests/harness/harness.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/value_prompt.h"

/* New directory, rename, delete and change mode on real directories; every message is read
 * from the confirmation dialog's label as it is shown. */
class FileBrowserOperationsTest : public FileBrowserDialogTest {
  protected:
    // Path of the tmpfs that a test has mounted, empty when there is none; TearDown unmounts it.
    std::string mounted;

    void TearDown() override
    {
        if (!mounted.empty()) {
            /* Listing a directory enters it; leave the mount before it goes. */
            EXPECT_EQ(chdir("/"), 0);
            // MNT_DETACH takes the mount out of the tree even if something still uses it. This
            // happens before the base TearDown, so the base fixture finds a plain directory again.
            EXPECT_EQ(umount2(mounted.c_str(), MNT_DETACH), 0) << strerror(errno);
        }
        FileBrowserDialogTest::TearDown();
    }

    bool Exists(const std::string &name) const
    {
        struct stat status;
        // lstat looks at the name itself, so a symbolic link counts as existing whether or not its
        // target does.
        return lstat(Path(name).c_str(), &status) == 0;
    }

    // A file that is missing or can't be opened gives an empty string, the same as an empty file.
    std::string Contents(const std::string &name) const
    {
        std::ifstream in(Path(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void Write(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(
            HarnessWriteFile(Path(name), std::vector<unsigned char>(text.begin(), text.end())))
            << name;
    }

    // The index is good only for the present listing, so it has to be looked up again after
    // anything that relists. -1 means the name isn't listed, even if it exists on disk.
    int IndexOf(const std::string &name) const
    {
        for (int i = 0; i < browser->object_count; i++)
            if (name == browser->objects[i]->name)
                return i;
        return -1;
    }

    /* Makes exactly these objects selected, in this order. */
    void Select(const std::vector<std::string> &names)
    {
        FileBrowserSelectionClear(browser);
        for (const std::string &name : names) {
            int index = IndexOf(name);
            // A failed ASSERT leaves only this helper; the calling test goes on with the objects
            // selected so far.
            ASSERT_GE(index, 0) << name << " is not listed";
            // The order matters to callers: change mode, for one, offers the mode of the object
            // selected last.
            FileBrowserSelectionAppend(browser, index);
        }
    }

    mode_t Mode(const std::string &name) const
    {
        struct stat status;
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
        // The failure value can't be mistaken for a mode, as a masked one is at most 07777. Unlike
        // Exists, this follows symbolic links.
        return stat(Path(name).c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
    }

    /* Types `text` into the shown value prompt and presses Return in it. */
    void AnswerPrompt(const std::string &text)
    {
        ValuePrompt *prompt = ValuePromptGet();
        // The key is sent only once the window is mapped, with up to two seconds allowed for it.
        ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(prompt->window); }, 2000));
        // Replaces the whole entry, so the name or mode the prompt offered doesn't mix with the
        // answer.
        gtk_entry_set_text(GTK_ENTRY(prompt->entry), text.c_str());
        HarnessKeyTap(prompt->entry, GDK_Return);
    }
};

typedef std::vector<DialogSeen> Seen;
// A pointer to a CDialog member names the button to press; a null one closes the dialog without an
// answer.
const DialogAnswerer::Button ok_button = &CDialog::ok_button;

TEST_F(FileBrowserOperationsTest, NewDirectoryTakesTheFirstFreeNumberAndSelectsIt)
{
    MakeDir("new_directory");
    MakeDir("new_directory2");
    /* Listed before it, so that the new directory lies beyond the visible columns. */
    for (int i = 0; i < 120; i++)
        MakeDir("a" + std::to_string(100 + i));
    Show(dir);
    // The 120 directories a100 to a219 sort before the two existing ones, which makes 122 objects
    // with the last at index 121. That one being out of view is what gives the last check its
    // meaning: the new directory can be fully visible only if the list scrolled to it.
    ASSERT_EQ(FileBrowserObjectVisibility(browser, 121), FileBrowserVisibilityNone)
        << "the list is too short";
    DialogAnswerer dialogs({ok_button});
    FileBrowserNewDirectory(nullptr, browser);
    // The answerer stands ready only so that an unexpected dialog would be closed and recorded;
    // none may appear.
    EXPECT_EQ(dialogs.seen, Seen{});
    EXPECT_TRUE(PathIsDirectory(Path("new_directory3").c_str()));
    int index = IndexOf("new_directory3");
    ASSERT_GE(index, 0) << "not listed";
    EXPECT_EQ(Selection(), std::vector<int>{index});
    EXPECT_EQ(browser->focus_index, index);
    EXPECT_EQ(FileBrowserObjectVisibility(browser, index), FileBrowserVisibilityFully);
}

// The bare name and the numbers 2 to 99 are taken, 99 directories in total. The command gives up
// there without a message and does not go on to 100.
TEST_F(FileBrowserOperationsTest, NewDirectoryStopsSilentlyWhenEveryNameIsTaken)
{
    MakeDir("new_directory");
    for (int i = 2; i < 100; i++)
        MakeDir("new_directory" + std::to_string(i));
    Show(dir);
    DialogAnswerer dialogs({ok_button});
    FileBrowserNewDirectory(nullptr, browser);
    EXPECT_EQ(dialogs.seen, Seen{});
    EXPECT_FALSE(Exists("new_directory100"));
}

TEST_F(FileBrowserOperationsTest, NewDirectoryOnAReadOnlyFilesystemSaysSoOnce)
{
    MakeDir("ro");
    // Mounting needs privileges that a normal user lacks, so the test is skipped where the call
    // fails.
    if (mount("tmpfs", Path("ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (" << strerror(errno)
                     << "), so there is no read-only location to try";
    // Set only after the mount succeeded, so that TearDown never unmounts something that isn't
    // there.
    mounted = Path("ro");
    Show(mounted);
    DialogAnswerer dialogs({ok_button});
    FileBrowserNewDirectory(nullptr, browser);
    // One message, although the command has many candidate names: it stops at the first failure of
    // this kind and doesn't try the next number.
    EXPECT_EQ(dialogs.seen, (Seen{{"Create New Directory Failed",
                                   "The current location is at a read-only filesystem."}}));
}

TEST_F(FileBrowserOperationsTest, RenameRefusesSlashesAndExistingNames)
{
    Write("a.txt", "first");
    Write("b.txt", "second");
    Show(dir);
    // The object's own name is accepted without a dialog and changes nothing, though an object of
    // that name exists; a slash or another object's name is refused with a message.
    struct {
        const char *name;
        Seen seen;
    } cases[] = {
        {"a.txt", {}},
        {"x/y",
         {{"Rename Failed", "The new name \"x/y\" contains '/' directory\ndeliminators which "
                            "are not allowed in an object's name"}}},
        {"b.txt", {{"Rename Failed", "An object by the name of \"b.txt\" already exists."}}},
    };
    for (const auto &c : cases) {
        // The rename works on the selected object, so a.txt is selected afresh for each case.
        Select({"a.txt"});
        FileBrowserStartRename(nullptr, browser);
        DialogAnswerer dialogs({ok_button});
        AnswerPrompt(c.name);
        EXPECT_EQ(dialogs.seen, c.seen) << c.name;
        EXPECT_EQ(Contents("a.txt"), "first") << c.name;
        EXPECT_EQ(Contents("b.txt"), "second") << c.name;
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"})) << c.name;
    }
}

TEST_F(FileBrowserOperationsTest, RenameThroughThePromptLaidOverTheObject)
{
    Write("a.txt", "first");
    Touch("z.txt");
    Show(dir);
    Select({"a.txt"});
    FileBrowserStartRename(nullptr, browser);
    ValuePrompt *prompt = ValuePromptGet();
    ASSERT_TRUE(ValuePromptIsMapped());
    EXPECT_EQ(HarnessText(prompt->entry), "a.txt");
    EXPECT_FALSE(gtk_widget_get_visible(prompt->label));
    // The origins read below are the real screen positions only after the prompt's window has been
    // mapped.
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(prompt->window); }, 2000));
    FileBrowserObject *object = FileBrowserGetObject(browser, 0);
    int list_x = 0, list_y = 0, prompt_x = 0, prompt_y = 0;
    gdk_window_get_origin(browser->list_area->window, &list_x, &list_y);
    gdk_window_get_origin(prompt->window->window, &prompt_x, &prompt_y);
    // The prompt starts 2 pixels left of and above the object and is 4 wider, which leaves 2 on
    // either side, but it is never narrower than 100: an object 60 wide gets 100, one 120 wide
    // gets 124.
    EXPECT_EQ(prompt_x, list_x + object->x - 2);
    EXPECT_EQ(prompt_y, list_y + object->y - 2);
    EXPECT_EQ(prompt->width, std::max(object->width + 4, 100));

    DialogAnswerer dialogs({ok_button});
    AnswerPrompt("renamed.txt");
    EXPECT_FALSE(ValuePromptIsMapped());
    EXPECT_EQ(dialogs.seen, Seen{});
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(Contents("renamed.txt"), "first");
    object = FileBrowserGetObject(browser, 0);
    EXPECT_STREQ(object->name, "renamed.txt") << "the object keeps its place";
    EXPECT_EQ(std::string(object->path), Path("renamed.txt"));
    EXPECT_EQ(EntryText(), "renamed.txt");
}

TEST_F(FileBrowserOperationsTest, DeleteReportsANonEmptyDirectoryAndGoesOn)
{
    MakeDir("full");
    Touch("full/inside");
    Touch("x.wav");
    Show(dir);
    Select({"full", "x.wav"});
    // The first button answers the question, the second the failure message about "full". That
    // directory is selected before x.wav, so the removal of x.wav shows that the command went on
    // after the failure.
    DialogAnswerer dialogs({&CDialog::yes_button, ok_button});
    FileBrowserDelete(nullptr, browser);
    EXPECT_EQ(dialogs.seen,
              (Seen{{"Confirm Delete", "Delete 2 selected objects?\n"},
                    {"Delete Failed", "The directory \"full\" is not empty, you must\nmake sure "
                                      "that the directory is empty before you can delete it."}}));
    EXPECT_TRUE(Exists("full/inside"));
    EXPECT_FALSE(Exists("x.wav"));
    EXPECT_EQ(Names(), std::vector<std::string>{"full"});
    EXPECT_EQ(Selection(), std::vector<int>{});
}

TEST_F(FileBrowserOperationsTest, DeleteAnsweredNoOrClosedDeletesNothing)
{
    Touch("x.wav");
    Show(dir);
    // Closing the dialog has to count as No. With one object selected the question gives its name,
    // where the test above, with two, gets their number.
    for (DialogAnswerer::Button answer :
         {DialogAnswerer::Button(&CDialog::no_button), DialogAnswerer::Button(nullptr)}) {
        Select({"x.wav"});
        DialogAnswerer dialogs({answer});
        FileBrowserDelete(nullptr, browser);
        EXPECT_EQ(dialogs.seen,
                  (Seen{{"Confirm Delete", "Are you sure you want to delete \"x.wav\"?"}}))
            << (answer ? "No" : "closed");
        EXPECT_TRUE(Exists("x.wav")) << (answer ? "No" : "closed");
    }
    EXPECT_EQ(CDialogGet()->icon_code, -4) << "the question shows its own image";
}

TEST_F(FileBrowserOperationsTest, DeleteRemovesSymbolicLinksAndNotTheirTargets)
{
    MakeDir("target_dir");
    Touch("target_dir/kept");
    Write("target.txt", "kept");
    // The relative targets resolve from the directory holding the links, so both links lead to
    // something that a careless delete could reach.
    ASSERT_EQ(symlink("target_dir", Path("dir_link").c_str()), 0);
    ASSERT_EQ(symlink("target.txt", Path("file_link").c_str()), 0);
    Show(dir);
    Select({"dir_link", "file_link"});
    DialogAnswerer dialogs({&CDialog::yes_button, ok_button});
    FileBrowserDelete(nullptr, browser);
    // The second answer stays unused. A delete that tried to remove the directory behind dir_link
    // would have met target_dir/kept and raised a second dialog.
    EXPECT_EQ(dialogs.seen.size(), 1u) << "only the question";
    EXPECT_FALSE(Exists("dir_link"));
    EXPECT_FALSE(Exists("file_link"));
    EXPECT_TRUE(Exists("target_dir/kept"));
    EXPECT_EQ(Contents("target.txt"), "kept");
}

TEST_F(FileBrowserOperationsTest, ChangeModeTakesAnOctalModeFromThePrompt)
{
    Touch("m.txt", 0644);
    Touch("n.txt", 0640);
    Show(dir);

    Select({});
    FileBrowserChangeMode(nullptr, browser);
    EXPECT_FALSE(ValuePromptIsMapped()) << "nothing is selected";

    // m.txt comes last, so its 644 is offered and not n.txt's 640; the answer then applies to both
    // files.
    Select({"n.txt", "m.txt"});
    FileBrowserChangeMode(nullptr, browser);
    ASSERT_TRUE(ValuePromptIsMapped());
    EXPECT_EQ(HarnessText(ValuePromptGet()->entry), "644") << "the last selected object's mode";
    {
        // The inner block ends this answerer before the loop below makes its own.
        DialogAnswerer dialogs({ok_button});
        AnswerPrompt("600");
        EXPECT_EQ(dialogs.seen, Seen{});
    }
    EXPECT_EQ(Mode("m.txt"), mode_t(0600));
    EXPECT_EQ(Mode("n.txt"), mode_t(0600));

    // The refused texts include one with a digit that isn't octal, one above 7777 and a negative
    // number. The file still has the 0600 set above, so any change would show.
    for (const char *text : {"9x", "17777", "", "-1"}) {
        Select({"m.txt"});
        FileBrowserChangeMode(nullptr, browser);
        DialogAnswerer dialogs({ok_button});
        AnswerPrompt(text);
        std::string message = std::string("\"") + text +
                              "\" is not a mode, enter the mode as an octal number\nfrom 0 to "
                              "7777 (for example 644).";
        EXPECT_EQ(dialogs.seen, (Seen{{"Change Mode Failed", message}})) << text;
        EXPECT_EQ(Mode("m.txt"), mode_t(0600)) << text;
    }
}

TEST_F(FileBrowserOperationsTest, ChangeModeOnALinkLeavesTheTargetAlone)
{
    Touch("target.txt", 0644);
    ASSERT_EQ(symlink("target.txt", Path("link").c_str()), 0);
    Show(dir);
    Select({"link"});
    FileBrowserChangeMode(nullptr, browser);
    ASSERT_TRUE(ValuePromptIsMapped());
    // On Linux a symbolic link reports mode 777 itself, while its target has 644, so the text
    // shows which of the two was read.
    EXPECT_EQ(HarnessText(ValuePromptGet()->entry), "777") << "the link's own mode";
    DialogAnswerer dialogs({ok_button});
    AnswerPrompt("666");
    // The command refuses a link instead of following it, since following would change the mode of
    // target.txt.
    EXPECT_EQ(dialogs.seen, (Seen{{"Change Mode Failed", "Changing the mode of objects is not "
                                                         "supported on this system."}}));
    EXPECT_EQ(Mode("target.txt"), mode_t(0644));
}

/* The prompt's OK acts on what it was opened over, whatever is selected by then, and on
 * nothing when that object went or the listing was read again under the prompt. */
TEST_F(FileBrowserOperationsTest, PromptsActOnTheObjectsTheyWereOpenedOver)
{
    Write("B.wav", "b");
    Touch("c.wav", 0640);
    Show(dir);

    Select({"B.wav"});
    FileBrowserStartRename(nullptr, browser);
    // Moves the selection away while the prompt is open; the answer must still go to B.wav.
    Select({"c.wav"});
    AnswerPrompt("renamed.wav");
    EXPECT_EQ(Contents("renamed.wav"), "b");
    EXPECT_FALSE(Exists("B.wav"));
    EXPECT_TRUE(Exists("c.wav"));

    Select({"c.wav"});
    FileBrowserChangeMode(nullptr, browser);
    // The same for change mode: c.wav goes from 640 to 600 although renamed.wav is selected when
    // Return is pressed.
    Select({"renamed.wav"});
    AnswerPrompt("600");
    EXPECT_EQ(Mode("c.wav"), mode_t(0600));
    EXPECT_EQ(Mode("renamed.wav"), mode_t(0644));

    /* The same name, another object (the first one is kept, so its inode is not reused). */
    Select({"c.wav"});
    FileBrowserStartRename(nullptr, browser);
    // Done behind the browser's back, so its listing still holds the old c.wav while the path now
    // leads to a different file. The rename has to notice this and touch neither of them.
    ASSERT_EQ(rename(Path("c.wav").c_str(), Path("aside.wav").c_str()), 0);
    Write("c.wav", "new");
    AnswerPrompt("gone.wav");
    EXPECT_FALSE(Exists("gone.wav"));
    EXPECT_EQ(Contents("c.wav"), "new");
    EXPECT_TRUE(Exists("aside.wav"));

    /* A new directory (its key or menu entry) relists under the prompt: the prompt ends, and
     * Return in it renames nothing. */
    Show(dir);
    Select({"renamed.wav"});
    FileBrowserStartRename(nullptr, browser);
    ValuePrompt *prompt = ValuePromptGet();
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(prompt->window); }, 2000));
    // The text is typed but not confirmed, so that the new directory comes between typing and
    // Return. AnswerPrompt would do both at once.
    gtk_entry_set_text(GTK_ENTRY(prompt->entry), "other.wav");
    FileBrowserNewDirectory(nullptr, browser);
    EXPECT_TRUE(Exists("new_directory"));
    EXPECT_FALSE(ValuePromptIsMapped());
    // The key goes straight to the entry of the prompt that has just been hidden; a target
    // remembered from before the relisting would be renamed now.
    HarnessKeyTap(prompt->entry, GDK_Return);
    EXPECT_TRUE(Exists("renamed.wav"));
    EXPECT_FALSE(Exists("other.wav"));
}
