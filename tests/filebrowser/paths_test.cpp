/*
 * Checks the string and path helpers against tables of inputs and expected results, plus single
 * checks for buffer reuse, length limits and the working directory. Results pass through small
 * converters that turn lists and possibly null strings into text, so a mismatch prints readably.
 * Split and directory lists go back through StrListFree and allocated strings through g_free,
 * while the results of PathJoin and PathParent sit in buffers of those functions and are not
 * freed.
 */
#include "filebrowser/paths.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Copies the words, so the vector outlives the list. A null list gives an empty vector whatever
// the count, but an entry within the count must not be null.
std::vector<std::string> Words(char **list, int count)
{
    std::vector<std::string> words;
    for (int i = 0; list && i < count; i++)
        words.push_back(list[i]);
    return words;
}

// Brackets keep empty words visible: "a" and "" give "[a][]", while no words at all give an empty
// text.
std::string Show(const std::vector<std::string> &words)
{
    std::string text;
    for (const auto &word : words)
        text += "[" + word + "]";
    return text;
}

// Copying into a std::string makes comparisons go by content rather than address, and keeps the
// value when the helper's buffer is overwritten.
std::string Str(const char *text)
{
    return text ? text : "(null)";
}

struct SplitCase {
    const char *input;
    // Checked apart from the words because Show gives the same empty text for a null list and for
    // a list without words.
    bool list;
    std::vector<std::string> words;
};

// Leading blanks vanish and a run of them separates once, but blanks at the end leave one empty
// last word, so "a b " gives three words. Quotes and backslashes are ordinary characters.
TEST(StrSplitArgs, SplitsAtBlanksAndTabsWithoutQuoting)
{
    const SplitCase cases[] = {
        {"", false, {}},
        {"a", true, {"a"}},
        {"a b", true, {"a", "b"}},
        {" a", true, {"a"}},
        {"a\t\tb", true, {"a", "b"}},
        {"a b ", true, {"a", "b", ""}},
        {"   ", true, {""}},
        {"\"a b\"", true, {"\"a", "b\""}},
        {"x\\ y", true, {"x\\", "y"}},
    };
    for (const auto &c : cases) {
        // Starting at -1 proves that the empty input really stores 0.
        int count = -1;
        char **list = StrSplitArgs(c.input, &count);
        EXPECT_EQ(list != nullptr, c.list) << "input [" << c.input << "]";
        EXPECT_EQ(count, static_cast<int>(c.words.size())) << "input [" << c.input << "]";
        EXPECT_EQ(Show(Words(list, count)), Show(c.words)) << "input [" << c.input << "]";
        // The empty input brings a null list here, so StrListFree has to accept null.
        StrListFree(list, count);
    }
    // Null input leaves the count alone, unlike empty input, which sets it to 0.
    int untouched = 7;
    EXPECT_EQ(StrSplitArgs(nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
}

// Each delimiter closes a field, and text after the last one forms another only if there is some:
// "a,b," gives two fields, "," gives one empty field.
TEST(StrSplit, FieldsBetweenDelimitersAndNoTrailingEmptyField)
{
    const SplitCase cases[] = {
        {"", false, {}},
        {"a", true, {"a"}},
        {"a,b,", true, {"a", "b"}},
        {"a,,b", true, {"a", "", "b"}},
        {",a", true, {"", "a"}},
        {",", true, {""}},
        {"a b,c", true, {"a b", "c"}},
    };
    for (const auto &c : cases) {
        int count = -1;
        char **list = StrSplit(c.input, ',', &count);
        EXPECT_EQ(list != nullptr, c.list) << "input [" << c.input << "]";
        EXPECT_EQ(count, static_cast<int>(c.words.size())) << "input [" << c.input << "]";
        EXPECT_EQ(Show(Words(list, count)), Show(c.words)) << "input [" << c.input << "]";
        StrListFree(list, count);
    }
    int untouched = 7;
    EXPECT_EQ(StrSplit(nullptr, ',', &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
}

TEST(PathIsAbsolute, FirstNonBlankCharacterIsTheRoot)
{
    const struct {
        const char *path;
        int expected;
    } cases[] = {
        {nullptr, 0}, {"", 0},      {"/", 1},       {"/dir", 1},   {"  /dir", 1},
        {"\t/x", 1},  {"dir/x", 0}, {"c:\\dir", 0}, {"c:/dir", 0}, {" ", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathIsAbsolute(c.path), c.expected) << "path [" << Str(c.path) << "]";
}

TEST(PathIsDirectory, OnlyExistingDirectories)
{
    std::string dir = HarnessTempDir();
    std::string file = dir + "/file";
    ASSERT_TRUE(HarnessWriteFile(file, {'x'}));
    // The link points at a directory, so the expected 1 shows that links are followed.
    std::string link = dir + "/link";
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        int expected;
    } cases[] = {
        {dir, 1}, {dir + "/", 1}, {"/", 1}, {file, 0}, {dir + "/missing", 0}, {link, 1}, {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathIsDirectory(c.path.c_str()), c.expected) << "path [" << c.path << "]";
    EXPECT_EQ(PathIsDirectory(nullptr), 0);
    HarnessRemoveTree(dir);
}

// An absolute name replaces the directory, and an empty directory adds no separator before "x".
TEST(PathJoin, JoinsWithOneSeparatorAndRefusesWhatCannotBeNamed)
{
    const struct {
        const char *dir, *name, *expected;
    } cases[] = {
        {"/dir", "x", "/dir/x"}, {"/dir/", "x", "/dir/x"},   {"", "x", "x"},
        {"/dir", "/y", "/y"},    {"/", "x", "/x"},           {"dir", "", "dir/"},
        {nullptr, "x", nullptr}, {"/dir", nullptr, nullptr}, {nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Str(PathJoin(c.dir, c.name)), Str(c.expected))
            << "dir [" << Str(c.dir) << "] name [" << Str(c.name) << "]";
    /* Literals may share storage, so the two empty strings are apart here. */
    char empty_dir[1] = "", empty_name[1] = "";
    EXPECT_EQ(Str(PathJoin(empty_dir, empty_name)), "/");
    // One pointer passed as both arguments is refused, although "/dir" as an absolute name would
    // otherwise come back unchanged.
    const char *same = "/dir";
    EXPECT_EQ(PathJoin(same, same), nullptr);
}

TEST(PathJoin, ResultThatWouldNotFitIsRefusedNotCut)
{
    // The directory has PATH_MAX - 3 characters, so "/x" brings the result to PATH_MAX - 1 and
    // leaves one byte for the NUL. One more character is too many.
    std::string dir = "/" + std::string(PATH_MAX - 4, 'd');
    EXPECT_EQ(Str(PathJoin(dir.c_str(), "x")), dir + "/x") << "fits with the NUL";
    EXPECT_EQ(PathJoin(dir.c_str(), "xy"), nullptr);
    std::string name = "/" + std::string(PATH_MAX - 1, 'n');
    EXPECT_EQ(PathJoin("/dir", name.c_str()), nullptr);
    EXPECT_EQ(PathJoin(std::string(PATH_MAX, 'd').c_str(), "x"), nullptr);
}

TEST(PathJoin, PreviousResultCanBeJoinedAgain)
{
    // The first result lies in PathJoin's own buffer, so the second call must cope with a
    // directory argument that overlaps its output.
    const char *first = PathJoin("/a", "b");
    EXPECT_EQ(Str(PathJoin(first, "c")), "/a/b/c");
    const char *parent = PathParent("/p/q");
    EXPECT_EQ(Str(PathJoin(parent, "r")), "/p/r");
    EXPECT_EQ(Str(parent), "/p") << "each function has its own buffer";
}

// One trailing slash is ignored before the last component is cut, together with a single
// separator: "/a//b" keeps a slash and gives "/a/". A path without a slash comes back unchanged.
TEST(PathParent, RootIsItsOwnParent)
{
    const struct {
        const char *path, *expected;
    } cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"},      {"/a/", "/"},
        {"/", "/"},     {"//", "/"},     {"abc", "abc"},   {"a/b", "a"},
        {"a/", "a"},    {"", ""},        {"/a//b", "/a/"}, {nullptr, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Str(PathParent(c.path)), Str(c.expected)) << "path [" << Str(c.path) << "]";
    EXPECT_EQ(Str(PathParent(PathParent("/x/y/z"))), "/x");
}

TEST(PathParent, PathThatWouldNotFitIsRefusedNotCut)
{
    std::string longest = "/" + std::string(PATH_MAX - 4, 'd') + "/x";
    ASSERT_EQ(longest.size(), static_cast<size_t>(PATH_MAX - 1));
    EXPECT_EQ(Str(PathParent(longest.c_str())), longest.substr(0, longest.size() - 2));
    // The parent itself would fit here; the call is refused because the input has PATH_MAX
    // characters.
    EXPECT_EQ(PathParent((longest + "y").c_str()), nullptr);
}

TEST(PathListEntries, ListsEveryNameAndStaysInTheDirectory)
{
    // A successful PathListEntries call moves the process into the listed directory, so the
    // starting point is kept for the end of the test.
    char *start = g_get_current_dir();
    std::string dir = HarnessTempDir();
    std::string empty = dir + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    ASSERT_TRUE(HarnessWriteFile(dir + "/.hidden", {'h'}));
    ASSERT_TRUE(HarnessWriteFile(dir + "/b", {'b'}));

    int count = -1;
    char **list = PathListEntries(empty.c_str(), &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[count], nullptr);
    std::vector<std::string> names = Words(list, count);
    // Directory entries arrive in no promised order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Show(names), "[.][..]");
    StrListFree(list, count);
    char *now = g_get_current_dir();
    EXPECT_EQ(std::string(now), empty);
    g_free(now);

    // The count may be omitted, since the null entry after the last name marks the end.
    list = PathListEntries(dir.c_str(), nullptr);
    ASSERT_NE(list, nullptr);
    names.clear();
    for (char **name = list; *name; name++)
        names.push_back(*name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Show(names), "[.][..][.hidden][b][empty]");
    StrListFree(list, static_cast<int>(names.size()));

    count = -1;
    EXPECT_EQ(PathListEntries((dir + "/b").c_str(), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PathListEntries(nullptr, &count), nullptr);
    now = g_get_current_dir();
    EXPECT_EQ(std::string(now), dir) << "a failed call leaves the directory alone";
    g_free(now);

    // The working directory is shared by the whole process, so it is put back before the tree
    // containing it is removed.
    ASSERT_EQ(chdir(start), 0);
    g_free(start);
    HarnessRemoveTree(dir);
}

// An empty prefix does not match, unlike in a usual prefix test.
TEST(StrHasPrefixNoCase, ComparesWithoutCase)
{
    const struct {
        const char *text, *prefix;
        int expected;
    } cases[] = {
        {"FILE://x", "file://", 1},
        {"file://x", "FILE://", 1},
        {"file", "file://", 0},
        {"abc", "", 0},
        {"", "a", 0},
        {"abc", "abd", 0},
        {"abc", "abc", 1},
        {nullptr, "a", 0},
        {"a", nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrHasPrefixNoCase(c.text, c.prefix), c.expected)
            << "text [" << Str(c.text) << "] prefix [" << Str(c.prefix) << "]";
}

TEST(StrJoin, JoinsWithTheDelimiterBetween)
{
    const char *words[] = {"/tmp/a b", "", "/tmp/\xc3\xa9"};
    const struct {
        const char *const *list;
        int count;
        const char *expected;
    } cases[] = {
        {words, 1, "/tmp/a b"},
        {words, 3, "/tmp/a b,,/tmp/\xc3\xa9"},
        {words, 0, ""},
        {nullptr, 2, ""},
    };
    for (const auto &c : cases) {
        // Even a null list or a zero count gives an allocated empty string, which the caller
        // frees.
        char *text = StrJoin(c.list, c.count, ',');
        EXPECT_STREQ(text, c.expected) << c.count << " words";
        g_free(text);
    }
}

TEST(StrAppendAndCopy, GrowAndCopyNullTolerantly)
{
    char *text = StrAppend(nullptr, "ab");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    // Appending may move the text, so the returned pointer replaces the old one. A null addition
    // returns the same pointer.
    text = StrAppend(text, "");
    text = StrAppend(text, "cd");
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(StrAppend(text, nullptr), text);
    EXPECT_EQ(StrAppend(nullptr, nullptr), nullptr);

    char *copy = StrCopy(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "abcd");
    EXPECT_EQ(StrCopy(nullptr), nullptr);
    g_free(copy);
    g_free(text);
}

TEST(StrListSort, ByteOrderWithUpperCaseFirst)
{
    const char *input[] = {"b", "a", "B", "\xc3\xa9", "A", "aa", "", "Z"};
    char *list[8];
    for (int i = 0; i < 8; i++)
        list[i] = g_strdup(input[i]);
    EXPECT_EQ(StrListSort(list, 8), list);
    // Bytes compare as unsigned: the word starting with 0xc3 comes last, where signed chars would
    // put it before the letters.
    EXPECT_EQ(Show(Words(list, 8)), Show({"", "A", "B", "Z", "a", "aa", "b", "\xc3\xa9"}));
    EXPECT_EQ(StrListSort(list, 0), nullptr);
    EXPECT_EQ(StrListSort(list, -1), nullptr);
    EXPECT_EQ(StrListSort(nullptr, 3), nullptr);
    // The array is on the stack, so just its words are freed. The refused sorts above must leave
    // them in place.
    for (char *word : list)
        g_free(word);
    StrListFree(nullptr, 3);
}

} // namespace
