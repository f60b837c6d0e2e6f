/* Listing a big directory in the file browser against GNU ls -l of the same directory and
 * against a bare loop of readdir, stat of each entry and a sort of the names (the floor).
 * Also times one redraw of the list, which draws only the visible objects. */

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_window.h"

extern char **environ;

static const int kSizes[] = {1000, 10000, 100000};
// Highest accepted ratio of browser time to ls time, applied only to the largest directory.
static const double kGoal = 1.0;

// Milliseconds, from GLib's microsecond clock; only differences between two calls mean anything.
static double Now()
{
    return g_get_monotonic_time() / 1000.0;
}

// Sorts its own copy, so the caller's samples keep their order. Needs at least one value: 7
// samples give index 3, an even count the mean of the middle two.
static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* A fresh directory of `count` empty files, made in a shuffled order so that the directory
 * does not hand the names back sorted. */
static std::string MakeDirectory(int count)
{
    char *made = g_dir_make_tmp("brelvo-listing-XXXXXX", nullptr);
    std::string dir = made ? made : "";
    g_free(made);
    std::vector<int> order(count);
    for (int i = 0; i < count; i++)
        order[i] = i;
    // Seeding with the count repeats the same shuffle for a given size, so runs stay comparable.
    srand(unsigned(count));
    for (int i = count - 1; i > 0; i--)
        std::swap(order[i], order[rand() % (i + 1)]);
    for (int i : order) {
        char name[64];
        g_snprintf(name, sizeof name, "%s/sound_%06d.wav", dir.c_str(), i);
        int fd = open(name, O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            close(fd);
    }
    return dir;
}

// Removes plain entries only, which is enough for the flat directories made above; rmdir needs the
// directory empty.
static void RemoveDirectory(const std::string &dir)
{
    DIR *handle = opendir(dir.c_str());
    struct dirent *entry;
    while (handle && (entry = readdir(handle)))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
            unlink((dir + "/" + entry->d_name).c_str());
    if (handle)
        closedir(handle);
    rmdir(dir.c_str());
}

// qsort hands over pointers to the array's elements, which are themselves char pointers, hence the
// extra dereference.
static int CompareNames(const void *a, const void *b)
{
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

static double TimeFloor(const std::string &dir)
{
    double start = Now();
    DIR *handle = opendir(dir.c_str());
    std::vector<char *> names;
    struct dirent *entry;
    struct stat status;
    while (handle && (entry = readdir(handle))) {
        std::string path = dir + "/" + entry->d_name;
        stat(path.c_str(), &status);
        // The name is copied because a later readdir may overwrite the entry.
        names.push_back(g_strdup(entry->d_name));
    }
    if (handle)
        closedir(handle);
    qsort(names.data(), names.size(), sizeof(char *), CompareNames);
    // The clock stops before the names are freed, so cleanup is not part of the floor.
    double elapsed = Now() - start;
    for (char *name : names)
        g_free(name);
    return elapsed;
}

// Wall time from spawning ls to its exit, so process start-up is included; -1 when it cannot start
// or exits with an error. Its output goes to /dev/null, which keeps terminal speed out of the
// figure.
static double TimeLs(const std::string &dir)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>("ls"), const_cast<char *>("-l"),
                    const_cast<char *>(dir.c_str()), nullptr};
    double start = Now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0)
        return -1;
    waitpid(pid, &status, 0);
    double elapsed = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// Lists whatever location the browser was last given, so Measure sets the location first.
static double TimeBrowser(FileBrowser *browser)
{
    double start = Now();
    FileBrowserListDirectory(browser, nullptr);
    return Now() - start;
}

static double TimeRedraw(FileBrowser *browser)
{
    double start = Now();
    FileBrowserDrawList(browser);
    // Waits until the X server has handled the queued drawing requests; without it only the
    // queuing would be timed.
    gdk_flush();
    return Now() - start;
}

// Result for one directory size. The times are median milliseconds; drawn and listed are read
// after the last round and show how few of the objects a redraw touches.
struct Row {
    int count;
    double floor, ls, browser, redraw;
    int drawn, listed;
};

// Both counts are odd, so each median is a real sample; the largest size gets fewer rounds because
// each takes longer.
static int Runs(int count)
{
    return count >= 100000 ? 3 : 7;
}

static bool Measure(FileBrowser *browser, int count, Row *row)
{
    std::string dir = MakeDirectory(count);
    if (dir.empty())
        return false;
    FileBrowserSetLocation(browser, dir.c_str());
    std::vector<double> floor, ls, listing, redraw;
    /* One unmeasured round warms the caches for all three. */
    TimeFloor(dir);
    TimeLs(dir);
    TimeBrowser(browser);
    // The measurements alternate within a round, so a slow drift of the machine affects them
    // alike.
    for (int i = 0; i < Runs(count); i++) {
        floor.push_back(TimeFloor(dir));
        ls.push_back(TimeLs(dir));
        listing.push_back(TimeBrowser(browser));
        redraw.push_back(TimeRedraw(browser));
    }
    *row = {count,          Median(floor),           Median(ls),           Median(listing),
            Median(redraw), FileBrowserDrawnCount(), browser->object_count};
    // Moves the browser elsewhere before its current directory is deleted.
    FileBrowserSetLocation(browser, "/");
    RemoveDirectory(dir);
    // Failed ls runs enter as -1 and sort first, so the median turns negative once more than half
    // fail, for example 4 of 7.
    return row->ls > 0;
}

// Exit status: 0 when the goal is met, 1 when it is missed, 2 when nothing could be measured.
int main(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "listing: no X display\n");
        return 2;
    }
    FileBrowserCreate();
    FileBrowser *browser = FileBrowserGet();
    gtk_widget_show(browser->toplevel);
    // Handles events for up to 3 seconds until the window has its back buffer. The FALSE keeps
    // each iteration from blocking, so the deadline is still checked when no events arrive.
    for (double end = Now() + 3000; Now() < end && !browser->back_buffer;)
        gtk_main_iteration_do(FALSE);

    std::vector<Row> rows;
    for (int count : kSizes) {
        Row row;
        if (!Measure(browser, count, &row)) {
            fprintf(stderr, "listing: could not measure %d files (is GNU ls there?)\n", count);
            return 2;
        }
        rows.push_back(row);
    }
    FileBrowserDestroy();

    printf(
        "Listing a directory of N empty files (median ms; browser = FileBrowserListDirectory)\n");
    printf("%8s %9s %9s %9s %9s %9s %11s %8s\n", "N", "floor", "ls -l", "browser", "b/ls",
           "b/floor", "growth", "redraw");
    for (size_t i = 0; i < rows.size(); i++) {
        const Row &r = rows[i];
        /* Time per n log n relative to the previous size: 1.0 is exact n log n growth. */
        double growth = 0;
        if (i > 0) {
            const Row &p = rows[i - 1];
            // For example, going from 3 ms at 1000 files to 40 ms at 10000 gives 1.0, since n log2
            // n grows about 13.3 times. The first row has no predecessor and prints 0.
            growth = (r.browser / (r.count * std::log2(double(r.count)))) /
                     (p.browser / (p.count * std::log2(double(p.count))));
        }
        printf("%8d %9.2f %9.2f %9.2f %9.2f %9.2f %11.2f %8.2f  (%d of %d drawn)\n", r.count,
               r.floor, r.ls, r.browser, r.browser / r.ls, r.browser / r.floor, growth, r.redraw,
               r.drawn, r.listed);
    }
    // Only the last and largest size decides the verdict and the exit status; the smaller ones are
    // informative.
    const Row &big = rows.back();
    double ratio = big.browser / big.ls;
    printf("browser / ls -l at %d: %.2f (goal <= %.1f): %s\n", big.count, ratio, kGoal,
           ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
