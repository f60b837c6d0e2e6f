#pragma once

/* A main window connected to the real sound client on the test sound server, driven with real
 * input events. Message boxes are recorded instead of shown. */

#include "app/main_window.h"
#include "platform/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/app/client_spy.h"
#include "tests/harness/harness.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

const char *const session_idle = "1111101111";
const char *const session_playing = "0000010111";
const char *const session_offline = "1000000000";

class SessionTest : public testing::Test {
  protected:
    AppLabelCatcher catcher;
    MainWindow *w = nullptr;
    AppLabelLog log; /* the status line after start-up */
    std::vector<std::string> messages;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
        ASSERT_TRUE(HarnessSoundServerUp()) << "needs the sound server of the test command";
        PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
        dir = HarnessTempDir();
        /* Out of the window's way, so no pointer hint mixes into the status line. */
        HarnessPointerToScreen(gdk_screen_width() - 1, gdk_screen_height() - 1);
        AppClientCallsClear();
        w = MainWindowNew(0, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(w->toplevel); }, 3000));
        HarnessRunFor(50);
        log.Watch(w->status_label);
    }

    void TearDown() override
    {
        MainWindowDestroy(w);
        PlatformMessageBoxSetHook(nullptr, nullptr);
        HarnessRemoveTree(dir);
    }

    std::string Status()
    {
        return HarnessText(w->status_label);
    }

    bool WaitStatus(const std::string &text, int timeout_ms = 3000)
    {
        return HarnessRunUntil([&] { return Status() == text; }, timeout_ms);
    }

    /* Waits until the status line has shown `text` (a pointer hint may follow it at once). */
    bool WaitMessage(const std::string &text, int timeout_ms = 3000)
    {
        auto shown = [&] {
            std::vector<std::string> messages = log.Messages();
            return std::find(messages.begin(), messages.end(), text) != messages.end();
        };
        return HarnessRunUntil(shown, timeout_ms);
    }

    std::string Tone(const std::string &name, int rate, int channels, double frequency,
                     double seconds)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(HarnessWriteFile(path, AppToneWav(rate, channels, frequency, seconds)));
        return path;
    }

    /* Presses or releases the left button in the middle of a button, on the input window
     * that takes its clicks; false when it could not be sent. */
    static bool Button(GtkWidget *button, GdkEventType type)
    {
        GdkWindow *window = GTK_BUTTON(button)->event_window;
        return window &&
               gdk_test_simulate_button(window, button->allocation.width / 2,
                                        button->allocation.height / 2, 1, GdkModifierType(0), type);
    }

    /* Moves the pointer onto the button (it takes a click only with the pointer in it) and
     * clicks its middle. */
    void Click(GtkWidget *button)
    {
        HarnessPointerTo(button, button->allocation.width / 2, button->allocation.height / 2);
        EXPECT_TRUE(Button(button, GDK_BUTTON_PRESS));
        HarnessRunFor(20);
        EXPECT_TRUE(Button(button, GDK_BUTTON_RELEASE));
        HarnessRunFor(20);
    }

    void KeyTo(GtkWidget *widget, guint keyval)
    {
        gtk_widget_grab_focus(widget);
        HarnessKeyTap(widget, keyval);
    }

    /* Clicks a row of the mode list, which takes clicks in its own inner window. */
    void ClickRow(int row)
    {
        GtkCList *list = GTK_CLIST(w->mode_list);
        gtk_clist_moveto(list, row, -1, 0.5, 0.0);
        HarnessRunFor(50);
        int y = row * (list->row_height + 1) + 1 + list->voffset + list->row_height / 2;
        gdk_test_simulate_button(list->clist_window, 20, y, 1, GdkModifierType(0),
                                 GDK_BUTTON_PRESS);
        HarnessRunFor(20);
        gdk_test_simulate_button(list->clist_window, 20, y, 1, GdkModifierType(0),
                                 GDK_BUTTON_RELEASE);
        HarnessRunFor(20);
    }

    /* From here on a poll tick runs only when the test calls MainWindowPoll. */
    void StopTheTimer()
    {
        g_source_remove(guint(w->poll_timer));
        w->poll_timer = -1;
    }

    int SelectedRow()
    {
        GList *selection = GTK_CLIST(w->mode_list)->selection;
        if (!selection || selection->next)
            return -1;
        return GPOINTER_TO_INT(selection->data);
    }

    std::string Cell(int row, int column)
    {
        gchar *text = nullptr;
        gtk_clist_get_text(GTK_CLIST(w->mode_list), row, column, &text);
        return text ? text : "";
    }
};
