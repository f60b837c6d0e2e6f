/*
 * Records selected sound client calls in one global list and passes each on to the real client
 * with its arguments unchanged. AppRecord appends the common fields and returns the new entry, and
 * the wrapper adds the rest. Entries are in the order of recording, which for Open and Play is
 * after the real call.
 */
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

/* Linked with --wrap=NAME, every call of NAME reaches __wrap_NAME and the client's own NAME
 * is __real_NAME; both take NAME's prototype from the client's header. */
extern "C" {
decltype(SoundClientOpen) __real_SoundClientOpen, __wrap_SoundClientOpen;
decltype(SoundClientSetMode) __real_SoundClientSetMode, __wrap_SoundClientSetMode;
decltype(SoundClientPlay) __real_SoundClientPlay, __wrap_SoundClientPlay;
decltype(SoundClientSetValues) __real_SoundClientSetValues, __wrap_SoundClientSetValues;
decltype(SoundClientStop) __real_SoundClientStop, __wrap_SoundClientStop;
}

// The reference is valid only until the next recorded call, since growing the vector may move its
// elements.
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

SoundConnection *__wrap_SoundClientOpen(const char *address, int reserved, int cooperation,
                                        GdkWindow *window)
{
    // The real call comes first because the connection to record is its result.
    SoundConnection *connection = __real_SoundClientOpen(address, reserved, cooperation, window);
    AppRecord("Open", connection, address).window = window;
    return connection;
}

int __wrap_SoundClientSetMode(SoundConnection *connection, const char *name)
{
    // Recorded before the real call, so the entry precedes whatever that call itself causes to be
    // recorded.
    AppRecord("SetMode", connection, name);
    return __real_SoundClientSetMode(connection, name);
}

int __wrap_SoundClientPlay(SoundConnection *connection, const char *path,
                           const SoundPlayValues *values)
{
    // The id exists only after the real call. Recording afterwards also means that no nested call
    // can move the entry while it is being filled in.
    int id = __real_SoundClientPlay(connection, path, values);
    AppClientCall &call = AppRecord("Play", connection, path);
    call.id = id;
    if (values)
        call.values = *values;
    return id;
}

void __wrap_SoundClientSetValues(SoundConnection *connection, int id, const SoundPlayValues *values)
{
    // The entry is completed before the real call, which might record more and invalidate the
    // reference. Null values leave the zeroed defaults.
    AppClientCall &call = AppRecord("SetValues", connection, nullptr);
    call.id = id;
    if (values)
        call.values = *values;
    __real_SoundClientSetValues(connection, id, values);
}

void __wrap_SoundClientStop(SoundConnection *connection, int id)
{
    AppRecord("Stop", connection, nullptr).id = id;
    __real_SoundClientStop(connection, id);
}
