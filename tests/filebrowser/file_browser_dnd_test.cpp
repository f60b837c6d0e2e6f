/*
 * Checks the bytes that FileBrowserDragDataNew makes from paths and the paths that
 * FileBrowserDropPaths reads from bytes. DragData and Dropped wrap the two calls in C++ values and
 * release what they return, so a round trip is Dropped(DragData(paths, info), info). The `info`
 * argument picks the target format and must be the same on both sides of a round trip. The Show
 * overloads serve only the failure messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filebrowser/file_browser_dnd.h"
#include "filebrowser/paths.h"

/* The drag data and the drop decoding as bytes; none of it needs an X display. */

namespace {

using Paths = std::vector<std::string>;

// The pointers lead into the strings of `paths`, so they hold only while that vector lives
// unchanged.
std::vector<const char *> Pointers(const Paths &paths)
{
    std::vector<const char *> pointers;
    for (const auto &path : paths)
        pointers.push_back(path.c_str());
    return pointers;
}

std::string DragData(const Paths &paths, guint info)
{
    std::vector<const char *> pointers = Pointers(paths);
    int length = -1;
    guchar *data = FileBrowserDragDataNew(pointers.data(), int(pointers.size()), info, &length);
    // The length is passed because the text formats put NUL bytes between items, where a plain C
    // string would end. It starts at -1, so a call that left it unset would make this constructor
    // throw.
    std::string bytes(reinterpret_cast<const char *>(data), size_t(length));
    g_free(data);
    return bytes;
}

Paths Dropped(const std::string &bytes, guint info)
{
    int count = -1;
    char **paths = FileBrowserDropPaths(reinterpret_cast<const guchar *>(bytes.data()),
                                        int(bytes.size()), info, &count);
    Paths result;
    // The array may be null when nothing was dropped, so it is tested before it is indexed.
    for (int i = 0; paths && i < count; i++)
        result.push_back(paths[i]);
    StrListFree(paths, count);
    return result;
}

// Spells out NUL, CR and LF, which would otherwise vanish from a message or break it; other bytes,
// UTF-8 included, pass unchanged.
std::string Show(const std::string &bytes)
{
    std::string shown;
    for (char c : bytes) {
        if (c == '\0')
            shown += "\\0";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

// The brackets show where a path ends: "/tmp/two  spaces " prints as [/tmp/two  spaces ], with its
// last blank visible.
std::string Show(const Paths &paths)
{
    std::string shown;
    for (const auto &path : paths)
        shown += "[" + Show(path) + "]";
    return shown;
}

// Six bytes: the five letters and the literal's closing NUL, which the constructor without a
// length would drop.
const std::string kError("Error", 6);

TEST(FileBrowserDnd, DragDataHasOneItemPerPathInOrder)
{
    using namespace std::string_literals;
    const struct {
        Paths paths;
        guint info;
        std::string expected;
    } cases[] = {
        {{"/tmp/a b", "/tmp/\xc3\xa9"},
         FileBrowserTargetPlain,
         "file:///tmp/a b\0file:///tmp/\xc3\xa9\0"s},
        {{"/tmp/100%", "/tmp/a\nb"},
         FileBrowserTargetString,
         "file:///tmp/100%\0file:///tmp/a\nb\0"s},
        {{"/tmp/a b", "/tmp/\xc3\xa9", "/tmp/100%", "/tmp/a\nb"},
         FileBrowserTargetUriList,
         "file:///tmp/a%20b\r\nfile:///tmp/%C3%A9\r\nfile:///tmp/100%25\r\n"
         "file:///tmp/a%0Ab\r\n"},
        /* A relative path makes no URI and no item. */
        {{"relative", "/tmp/x"}, FileBrowserTargetUriList, "file:///tmp/x\r\n"},
        {{}, FileBrowserTargetPlain, kError},
        {{}, FileBrowserTargetUriList, kError},
        {{"relative"}, FileBrowserTargetUriList, kError},
        {{"/tmp/x"}, FileBrowserTargetString + 1, kError},
    };
    for (const auto &c : cases) {
        std::string actual = DragData(c.paths, c.info);
        EXPECT_EQ(actual, c.expected)
            << "paths " << Show(c.paths) << " target " << c.info << ": expected "
            << Show(c.expected) << ", got " << Show(actual);
    }
}

/* What a drop of the browser's own drag data gives back. A uri-list carries every name; the
 * "file://" text items end at a line break and have their %XX escapes decoded, so a name with
 * a newline or with an escape-like "%41" does not come back whole from them. */
TEST(FileBrowserDnd, OwnDragDataDropsBackAsItsPaths)
{
    const struct {
        Paths paths;
        Paths from_text; /* what the text/plain and STRING data give back */
    } cases[] = {
        {{"/tmp/with space", "/tmp/two  spaces "}, {"/tmp/with space", "/tmp/two  spaces "}},
        {{"/tmp/\xc3\xa9t\xc3\xa9", "/tmp/\xe6\x97\xa5"},
         {"/tmp/\xc3\xa9t\xc3\xa9", "/tmp/\xe6\x97\xa5"}},
        {{"/tmp/100%", "/tmp/%"}, {"/tmp/100%", "/tmp/%"}},
        {{"/tmp/%41"}, {"/tmp/A"}},
        {{"/tmp/line\nbreak", "/tmp/after"}, {"/tmp/line", "/tmp/after"}},
    };
    for (const auto &c : cases) {
        for (guint info : {FileBrowserTargetPlain, FileBrowserTargetString}) {
            Paths actual = Dropped(DragData(c.paths, info), info);
            EXPECT_EQ(actual, c.from_text)
                << "paths " << Show(c.paths) << " target " << info << ": got " << Show(actual);
        }
        Paths actual =
            Dropped(DragData(c.paths, FileBrowserTargetUriList), FileBrowserTargetUriList);
        EXPECT_EQ(actual, c.paths)
            << "paths " << Show(c.paths) << " as a uri-list: got " << Show(actual);
    }
}

TEST(FileBrowserDnd, DropsOfNoPathsGiveNone)
{
    const struct {
        std::string bytes;
        guint info;
    } cases[] = {
        {"", FileBrowserTargetUriList},
        {kError, FileBrowserTargetPlain},
        {"file://no-slash", FileBrowserTargetPlain},
        {"file:///tmp/x\r\n", FileBrowserTargetString + 1},
    };
    for (const auto &c : cases) {
        // Starting at -1 shows that the call itself writes the 0.
        int count = -1;
        char **paths = FileBrowserDropPaths(reinterpret_cast<const guchar *>(c.bytes.data()),
                                            int(c.bytes.size()), c.info, &count);
        EXPECT_EQ(count, 0) << Show(c.bytes) << " for target " << c.info;
        StrListFree(paths, count);
    }
}

} // namespace
