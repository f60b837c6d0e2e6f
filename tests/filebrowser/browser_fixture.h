#pragma once

/* The browser shown on the test's X server, pointed at directories made in a temporary
 * folder, with helpers for real key and button input. */

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_window.h"
#include "tests/harness/harness.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/value_prompt.h"

/* The browser is shown on the test's X server and pointed at directories made in a
 * temporary folder; input goes through real key and button events. */
class FileBrowserTest : public testing::Test {
  protected:
    FileBrowser *browser = nullptr;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "these tests need an X server (DISPLAY)";
        dir = HarnessTempDir();
        ASSERT_FALSE(dir.empty());
        FileBrowserCreate();
        browser = FileBrowserGet();
        ASSERT_NE(browser, nullptr);
        gtk_widget_show(browser->toplevel);
        ASSERT_TRUE(HarnessRunUntil(
            [this] { return gtk_widget_get_mapped(browser->list_area) && browser->back_buffer; },
            3000))
            << "the browser window did not map";
    }

    void TearDown() override
    {
        if (FileBrowserGet() && GTK_IS_MENU(browser->menu))
            gtk_menu_popdown(GTK_MENU(browser->menu));
        FileBrowserDestroy();
        HarnessRemoveTree(dir);
    }

    std::string Path(const std::string &name) const
    {
        return dir + "/" + name;
    }

    void Touch(const std::string &name, mode_t mode = 0644)
    {
        ASSERT_TRUE(HarnessWriteFile(Path(name), {'x'})) << name;
        ASSERT_EQ(chmod(Path(name).c_str(), mode), 0) << name;
    }

    void MakeDir(const std::string &name)
    {
        ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
    }

    void Show(const std::string &path)
    {
        FileBrowserSetLocation(browser, path.c_str());
        HarnessRunFor(30);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < browser->object_count; i++)
            names.push_back(browser->objects[i]->name);
        return names;
    }

    std::vector<int> Selection() const
    {
        std::vector<int> indices;
        for (GList *node = browser->selection; node; node = node->next)
            indices.push_back(GPOINTER_TO_INT(node->data));
        return indices;
    }

    /* A click on the middle of an object as it is on screen. */
    void ClickObject(int index, guint button = 1, GdkModifierType mods = GdkModifierType(0))
    {
        FileBrowserObject *object = FileBrowserGetObject(browser, index);
        ASSERT_NE(object, nullptr) << index;
        int x = object->x + object->width / 2 - FileBrowserScrollOffset(browser->hscrollbar);
        int y = object->y + object->height / 2 - FileBrowserScrollOffset(browser->vscrollbar);
        if (browser->listing_style == FileBrowserStyleStandard)
            y = object->y + object->height / 2;
        else
            x = object->x + object->width / 2;
        ASSERT_TRUE(HarnessClick(browser->list_area, x, y, button, mods));
    }

    std::string EntryText() const
    {
        return HarnessText(browser->name_entry);
    }

    void FocusList()
    {
        gtk_widget_grab_focus(browser->list_area);
        HarnessRunFor(30);
    }
};

/* The browser with the shared confirmation dialog and value prompt that its query and
 * operations use, created in the program's order. */
class FileBrowserDialogTest : public FileBrowserTest {
  protected:
    void SetUp() override
    {
        CDialogCreate();
        ValuePromptCreate();
        FileBrowserTest::SetUp();
    }

    void TearDown() override
    {
        FileBrowserTest::TearDown();
        ValuePromptDestroy();
        CDialogDestroy();
    }
};

/* What a confirmation dialog showed. */
struct DialogSeen {
    std::string title;
    std::string message;
    bool operator==(const DialogSeen &other) const
    {
        return title == other.title && message == other.message;
    }
};

inline std::ostream &operator<<(std::ostream &out, const DialogSeen &seen)
{
    return out << "{\"" << seen.title << "\", \"" << seen.message << "\"}";
}

/* A click on a button as a user makes it: the pointer goes there first, so the button sees
 * the pointer enter and takes the release as a click. */
inline void ClickButton(GtkWidget *button)
{
    HarnessPointerTo(button, button->allocation.width / 2, button->allocation.height / 2);
    HarnessClickCentre(button);
}

/* Sends the window the request to close that a window manager's close control sends. */
inline void RequestClose(GtkWidget *window)
{
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(window->window));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

/* While it lives, every confirmation dialog that opens is recorded and answered: by a click
 * on the button of the first answer still listed (the last one is reused), or by a close
 * request for a null button field. */
class DialogAnswerer {
  public:
    typedef GtkWidget *CDialog::*Button;

    explicit DialogAnswerer(std::vector<Button> answers) : answers_(std::move(answers))
    {
        source_ = g_timeout_add(20, Tick, this);
    }
    ~DialogAnswerer()
    {
        g_source_remove(source_);
    }

    std::vector<DialogSeen> seen;

  private:
    static gboolean Tick(gpointer data)
    {
        DialogAnswerer *self = static_cast<DialogAnswerer *>(data);
        CDialog *dialog = CDialogGet();
        if (!CDialogIsRunning() || !dialog->mapped || !gtk_widget_get_mapped(dialog->dialog_window))
            return TRUE;
        self->seen.push_back({gtk_window_get_title(GTK_WINDOW(dialog->dialog_window)),
                              HarnessText(dialog->message_label)});
        size_t at = std::min(self->seen.size() - 1, self->answers_.size() - 1);
        Button answer = self->answers_.empty() ? nullptr : self->answers_[at];
        if (answer)
            ClickButton(dialog->*answer);
        else
            RequestClose(dialog->dialog_window);
        return TRUE;
    }

    std::vector<Button> answers_;
    guint source_ = 0;
};
