#pragma once

/* Test executables linked with the link arguments `client_spy_link_args` (tests/app/meson.build)
 * route these sound client calls through a recorder that then makes the real call, so a test
 * can see exactly what the application sent. The client's own calls between its files pass
 * the recorder too (closing the devices stops each object through SoundClientStop). */

#include "client/sound_client.h"

#include <string>
#include <vector>

struct AppClientCall {
    std::string operation; /* "Open", "SetMode", "Play", "SetValues", "Stop" */
    SoundConnection *connection = nullptr;
    std::string text; /* the address, mode name or path */
    int id = 0;       /* the id passed, or the id Play gave */
    SoundPlayValues values = {};
    GdkWindow *window = nullptr;
};

/* Every call recorded since the last AppClientCallsClear. */
extern std::vector<AppClientCall> app_client_calls;
void AppClientCallsClear();
/* The recorded calls of one operation. */
std::vector<AppClientCall> AppClientCallsOf(const std::string &operation);
