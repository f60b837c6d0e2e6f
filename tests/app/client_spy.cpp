#include "tests/app/client_spy.h"

std::vector<AppClientCall> app_client_calls;

void AppClientCallsClear()
{
    app_client_calls.clear();
}

std::vector<AppClientCall> AppClientCallsOf(const std::string &operation)
{
    std::vector<AppClientCall> calls;
    for (const AppClientCall &call : app_client_calls)
        if (call.operation == operation)
            calls.push_back(call);
    return calls;
}

/* The linker's --wrap names for the client's (C++) symbols. */
#define APP_REAL(name) __asm__("__real_" name)
#define APP_WRAP(name) __asm__("__wrap_" name)
#define APP_OPEN "_Z15SoundClientOpenPKciiP12_GdkDrawable"
#define APP_SET_MODE "_Z18SoundClientSetModeP15SoundConnectionPKc"
#define APP_PLAY "_Z15SoundClientPlayP15SoundConnectionPKcPK15SoundPlayValues"
#define APP_SET_VALUES "_Z20SoundClientSetValuesP15SoundConnectioniPK15SoundPlayValues"
#define APP_STOP "_Z15SoundClientStopP15SoundConnectioni"

SoundConnection *AppRealOpen(const char *, int, int, GdkWindow *) APP_REAL(APP_OPEN);
int AppRealSetMode(SoundConnection *, const char *) APP_REAL(APP_SET_MODE);
int AppRealPlay(SoundConnection *, const char *, const SoundPlayValues *) APP_REAL(APP_PLAY);
void AppRealSetValues(SoundConnection *, int, const SoundPlayValues *) APP_REAL(APP_SET_VALUES);
void AppRealStop(SoundConnection *, int) APP_REAL(APP_STOP);

SoundConnection *AppSpyOpen(const char *, int, int, GdkWindow *) APP_WRAP(APP_OPEN);
int AppSpySetMode(SoundConnection *, const char *) APP_WRAP(APP_SET_MODE);
int AppSpyPlay(SoundConnection *, const char *, const SoundPlayValues *) APP_WRAP(APP_PLAY);
void AppSpySetValues(SoundConnection *, int, const SoundPlayValues *) APP_WRAP(APP_SET_VALUES);
void AppSpyStop(SoundConnection *, int) APP_WRAP(APP_STOP);

static AppClientCall &AppRecord(const char *operation, SoundConnection *connection,
                                const char *text)
{
    AppClientCall call;
    call.operation = operation;
    call.connection = connection;
    call.text = text ? text : "";
    app_client_calls.push_back(call);
    return app_client_calls.back();
}

SoundConnection *AppSpyOpen(const char *address, int reserved, int cooperation, GdkWindow *window)
{
    SoundConnection *connection = AppRealOpen(address, reserved, cooperation, window);
    AppRecord("Open", connection, address).window = window;
    return connection;
}

int AppSpySetMode(SoundConnection *connection, const char *name)
{
    AppRecord("SetMode", connection, name);
    return AppRealSetMode(connection, name);
}

int AppSpyPlay(SoundConnection *connection, const char *path, const SoundPlayValues *values)
{
    int id = AppRealPlay(connection, path, values);
    AppClientCall &call = AppRecord("Play", connection, path);
    call.id = id;
    if (values)
        call.values = *values;
    return id;
}

void AppSpySetValues(SoundConnection *connection, int id, const SoundPlayValues *values)
{
    AppClientCall &call = AppRecord("SetValues", connection, nullptr);
    call.id = id;
    if (values)
        call.values = *values;
    AppRealSetValues(connection, id, values);
}

void AppSpyStop(SoundConnection *connection, int id)
{
    AppRecord("Stop", connection, nullptr).id = id;
    AppRealStop(connection, id);
}
