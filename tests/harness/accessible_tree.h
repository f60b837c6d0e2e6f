#pragma once

/* What assistive technology sees: the accessible tree of a program, read over the AT-SPI bus
 * from outside the process. The test must run with the accessibility bus (BRELVO_ATSPI=1 in
 * its environment), which also loads GTK's accessibility bridge into the program. */

#include <string>
#include <vector>

/* One accessible object. `depth` is 0 for the application, 1 for its windows, and so on. */
struct HarnessAccessible {
    int depth = 0;
    std::string role;                /* AT-SPI role name, e.g. "push button", "menu item" */
    std::string name;                /* accessible name, "" when it has none */
    std::vector<std::string> states; /* AT-SPI state names, e.g. "focused", "selected" */
    /* The first action's key binding, "" when none. GTK writes "mnemonic;;accelerator",
     * e.g. ";;<Primary>o" for a menu item with Ctrl+O. */
    std::string key_binding;

    bool HasState(const std::string &state) const;
};

/* The tree of the application with process id `pid`, in document order (parents before their
 * children); empty when it cannot be read, `error` (may be null) then says why. The main loop
 * is iterated meanwhile, so the test's own process can be read. Waits up to `timeout_ms` for
 * the application to appear on the bus. */
std::vector<HarnessAccessible> HarnessAccessibleTree(long pid, std::string *error = nullptr,
                                                     int timeout_ms = 10000);

/* The objects of `tree` with role `role` (and name `name`, when given). */
std::vector<HarnessAccessible> HarnessAccessibleFind(const std::vector<HarnessAccessible> &tree,
                                                     const std::string &role,
                                                     const char *name = nullptr);
