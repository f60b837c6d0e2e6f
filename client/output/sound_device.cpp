#include "client/output/sound_device.h"

#include "client/output/sound_format.h"
#include "platform/grow_array.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <glib.h>

#include <cstdlib>
#include <cstring>

/* ---- OpenAL helpers ---- */

/* Reads and clears OpenAL's error state after a batch of calls. */
static HRESULT SoundAlStatus(HRESULT refused = E_FAIL)
{
    switch (alGetError()) {
    case AL_NO_ERROR:
        return S_OK;
    case AL_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case AL_INVALID_VALUE:
    case AL_INVALID_ENUM:
        return refused;
    default:
        return E_FAIL;
    }
}

/* Sets (or clears) the calls' target: OpenAL calls act on the current context only. */
static bool SoundDeviceMakeCurrent(SoundDevice *device)
{
    if (!device || !device->context)
        return false;
    if (alcGetCurrentContext() != device->context && !alcMakeContextCurrent(device->context))
        return false;
    alGetError();
    return true;
}

static bool SoundSourcePlaying(ALuint source)
{
    ALint state = AL_STOPPED;
    if (!source)
        return false;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return alGetError() == AL_NO_ERROR && state == AL_PLAYING;
}

/* ---- Calls that wait on the sound server ---- */

typedef void(ALC_APIENTRY *SoundPauseProc)(ALCdevice *device);
typedef ALCboolean(ALC_APIENTRY *SoundResetProc)(ALCdevice *device, const ALCint *attributes);

/* How long a caller waits for the worker to finish a call before going on without it. */
constexpr gint64 kSoundServerWaitUs = 250 * 1000;

enum SoundDeviceTaskKind {
    SoundDeviceTaskPause, /* pause, then reset with `attributes` */
    SoundDeviceTaskResume,
    SoundDeviceTaskClose, /* destroy `context`, close the device; the worker's last task */
};

struct SoundDeviceTask {
    SoundDeviceTaskKind kind;
    ALCcontext *context;
    ALCint attributes[3];
};

/* The device's calls that wait on the sound server run on this worker's thread in the order
 * they were made. The record is freed by the last of the device and the thread to let it
 * go, so a close stuck on the server leaves the device free to go. */
struct SoundDeviceWorker {
    ALCdevice *device;
    SoundPauseProc pause; /* null without ALC_SOFT_pause_device */
    SoundPauseProc resume;
    SoundResetProc reset; /* null without ALC_SOFT_HRTF */
    GAsyncQueue *tasks;
    GMutex lock;
    GCond done_cond;
    guint64 queued; /* the caller's count */
    guint64 done;   /* under lock */
    gint refs;
};

static void SoundWorkerUnref(SoundDeviceWorker *worker)
{
    if (!g_atomic_int_dec_and_test(&worker->refs))
        return;
    g_async_queue_unref(worker->tasks);
    g_mutex_clear(&worker->lock);
    g_cond_clear(&worker->done_cond);
    g_free(worker);
}

static void SoundWorkerRun(SoundDeviceWorker *worker, const SoundDeviceTask *task)
{
    switch (task->kind) {
    case SoundDeviceTaskPause:
        if (worker->pause)
            worker->pause(worker->device);
        if (worker->reset)
            worker->reset(worker->device, task->attributes);
        break;
    case SoundDeviceTaskResume:
        if (worker->resume)
            worker->resume(worker->device);
        break;
    case SoundDeviceTaskClose:
        if (task->context)
            alcDestroyContext(task->context);
        alcCloseDevice(worker->device);
        break;
    }
}

static gpointer SoundWorkerThread(gpointer data)
{
    auto *worker = static_cast<SoundDeviceWorker *>(data);
    bool closed = false;
    while (!closed) {
        auto *task = static_cast<SoundDeviceTask *>(g_async_queue_pop(worker->tasks));
        SoundWorkerRun(worker, task);
        closed = task->kind == SoundDeviceTaskClose;
        g_free(task);
        g_mutex_lock(&worker->lock);
        worker->done++;
        g_cond_broadcast(&worker->done_cond);
        g_mutex_unlock(&worker->lock);
    }
    SoundWorkerUnref(worker);
    return nullptr;
}

static SoundPauseProc SoundDevicePauseProc(ALCdevice *device, const char *name)
{
    if (!alcIsExtensionPresent(device, "ALC_SOFT_pause_device"))
        return nullptr;
    return reinterpret_cast<SoundPauseProc>(alcGetProcAddress(device, name));
}

/* The worker of a device just opened; null when no thread can be made. */
static SoundDeviceWorker *SoundWorkerNew(ALCdevice *device)
{
    SoundDeviceWorker *worker = g_new0(SoundDeviceWorker, 1);
    worker->device = device;
    worker->pause = SoundDevicePauseProc(device, "alcDevicePauseSOFT");
    worker->resume = SoundDevicePauseProc(device, "alcDeviceResumeSOFT");
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        worker->reset =
            reinterpret_cast<SoundResetProc>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
    worker->tasks = g_async_queue_new();
    g_mutex_init(&worker->lock);
    g_cond_init(&worker->done_cond);
    worker->refs = 2;
    GThread *thread = g_thread_try_new("brelvo-output", SoundWorkerThread, worker, nullptr);
    if (!thread) {
        worker->refs = 1;
        SoundWorkerUnref(worker);
        return nullptr;
    }
    g_thread_unref(thread);
    return worker;
}

/* True when the worker has done every task it was given. */
static bool SoundWorkerIdle(SoundDeviceWorker *worker)
{
    g_mutex_lock(&worker->lock);
    bool idle = worker->done == worker->queued;
    g_mutex_unlock(&worker->lock);
    return idle;
}

/* Hands the task to the worker and waits until it is done or the wait runs out. */
static void SoundWorkerSubmit(SoundDeviceWorker *worker, SoundDeviceTask task)
{
    guint64 ticket = ++worker->queued;
    g_async_queue_push(worker->tasks, g_memdup2(&task, sizeof task));
    gint64 deadline = g_get_monotonic_time() + kSoundServerWaitUs;
    g_mutex_lock(&worker->lock);
    while (worker->done < ticket && g_cond_wait_until(&worker->done_cond, &worker->lock, deadline))
        ;
    g_mutex_unlock(&worker->lock);
}

/* ---- Pausing the idle device ---- */

/* What a device may still hold when its latency cannot be asked: several times OpenAL
 * Soft's default output buffer (3 updates of about 23 ms). A wait that is too short cuts the
 * end of the sound off; it never holds it back for the next one. */
constexpr int kSoundDrainFallbackMs = 400;
constexpr int kSoundDrainMaxMs = 1000;

static bool SoundDeviceAnyPlaying(SoundDevice *device)
{
    for (int i = 0; i < device->set_count; ++i) {
        SoundBufferSet *set = device->sets[i];
        for (int b = 0; b < set->count; ++b) {
            if (SoundSourcePlaying(set->buffers[b].source))
                return true;
        }
    }
    return false;
}

static void SoundDeviceAttributes(const SoundDevice *device, ALCint attributes[3])
{
    attributes[0] = attributes[1] = attributes[2] = 0;
    if (device->rate > 0) {
        attributes[0] = ALC_FREQUENCY;
        attributes[1] = device->rate;
    }
}

static bool SoundDeviceReset(SoundDevice *device)
{
    auto reset =
        reinterpret_cast<SoundResetProc>(alcGetProcAddress(device->device, "alcResetDeviceSOFT"));
    if (!alcIsExtensionPresent(device->device, "ALC_SOFT_HRTF") || !reset)
        return false;
    ALCint attributes[3];
    SoundDeviceAttributes(device, attributes);
    return reset(device->device, attributes);
}

static void SoundDeviceCancelDrain(SoundDevice *device)
{
    if (device->drain_id)
        g_source_remove(device->drain_id);
    device->drain_id = 0;
}

/* A paused OpenAL Soft device keeps what it had mixed in its output stream and plays it
 * first when it resumes. The reset that follows the pause gives it a fresh, empty stream,
 * so the next sound starts at once and nothing of an earlier one comes before it. */
static void SoundDevicePauseNow(SoundDevice *device)
{
    SoundDeviceCancelDrain(device);
    if (device->paused || !device->worker || !device->worker->pause)
        return;
    SoundDeviceTask task = {SoundDeviceTaskPause, nullptr, {}};
    SoundDeviceAttributes(device, task.attributes);
    SoundWorkerSubmit(device->worker, task);
    device->paused = 1;
}

/* How long the device takes to play out what it has mixed: the output's latency plus the
 * update the mixer may be writing now. Asking waits for a call of the worker in progress, so
 * while the worker is behind the last answer stands. */
static int SoundDeviceDrainMs(SoundDevice *device)
{
    if (device->worker && !SoundWorkerIdle(device->worker))
        return device->drain_ms;
    if (!alcIsExtensionPresent(device->device, "ALC_SOFT_device_clock"))
        return kSoundDrainFallbackMs;
    auto get64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
        alcGetProcAddress(device->device, "alcGetInteger64vSOFT"));
    ALCint64SOFT latency = -1;
    ALCint refresh = 0;
    alcGetError(device->device);
    if (get64)
        get64(device->device, ALC_DEVICE_LATENCY_SOFT, 1, &latency);
    alcGetIntegerv(device->device, ALC_REFRESH, 1, &refresh);
    if (alcGetError(device->device) != ALC_NO_ERROR || latency < 0 || refresh <= 0)
        return kSoundDrainFallbackMs;
    ALCint64SOFT ms = latency / 1000000 + 1000 / refresh + 10;
    return int(ms < kSoundDrainMaxMs ? ms : kSoundDrainMaxMs);
}

static gboolean SoundDeviceDrained(gpointer data)
{
    auto *device = static_cast<SoundDevice *>(data);
    device->drain_id = 0;
    if (SoundDeviceMakeCurrent(device) && !SoundDeviceAnyPlaying(device))
        SoundDevicePauseNow(device);
    return G_SOURCE_REMOVE;
}

/* An open device mixes silence in a thread of its own, so an idle one is paused: at once
 * when a source was cut off (its rest is not wanted), else once the end of the sound that
 * ended by itself has been heard. */
static void SoundDeviceIdle(SoundDevice *device, bool cut)
{
    if (!device || !device->device || device->paused || !SoundDeviceMakeCurrent(device))
        return;
    if (SoundDeviceAnyPlaying(device))
        return;
    if (cut)
        SoundDevicePauseNow(device);
    else if (!device->drain_id) {
        device->drain_ms = SoundDeviceDrainMs(device);
        device->drain_id = g_timeout_add(guint(device->drain_ms), SoundDeviceDrained, device);
    }
}

static void SoundDeviceResume(SoundDevice *device)
{
    if (!device || !device->device)
        return;
    SoundDeviceCancelDrain(device);
    if (!device->paused)
        return;
    if (device->worker)
        SoundWorkerSubmit(device->worker, {SoundDeviceTaskResume, nullptr, {}});
    device->paused = 0;
}

/* ---- The device's list of live sets ---- */

static bool SoundDeviceAddSet(SoundDevice *device, SoundBufferSet *set)
{
    if (!GrowArrayAppend(&device->sets, &device->set_count, set))
        return false;
    set->device = device;
    return true;
}

static void SoundDeviceRemoveSet(SoundDevice *device, SoundBufferSet *set)
{
    for (int i = 0; i < device->set_count; ++i) {
        if (device->sets[i] != set)
            continue;
        memmove(device->sets + i, device->sets + i + 1,
                sizeof *device->sets * size_t(device->set_count - i - 1));
        if (--device->set_count == 0) {
            g_free(device->sets);
            device->sets = nullptr;
        }
        return;
    }
}

/* Deletes the set's OpenAL objects; the device's context must be current. */
static void SoundBufferSetDeleteAl(SoundBufferSet *set)
{
    for (int b = 0; b < set->count; ++b) {
        ALuint source = set->buffers[b].source;
        if (source) {
            alSourceStop(source);
            alDeleteSources(1, &source);
            set->buffers[b].source = 0;
        }
    }
    if (set->al_buffer) {
        alDeleteBuffers(1, &set->al_buffer);
        set->al_buffer = 0;
    }
    alGetError();
}

/* ---- The device ---- */

/* The sources and buffers go here; the context and the device are closed by the worker. */
static void SoundDeviceClose(SoundDevice *device)
{
    SoundDeviceCancelDrain(device);
    if (device->context) {
        SoundDeviceMakeCurrent(device);
        for (int i = 0; i < device->set_count; ++i) {
            SoundBufferSetDeleteAl(device->sets[i]);
            device->sets[i]->device = nullptr;
        }
        alcMakeContextCurrent(nullptr);
    }
    if (device->worker) {
        SoundWorkerSubmit(device->worker, {SoundDeviceTaskClose, device->context, {}});
        SoundWorkerUnref(device->worker);
    } else if (device->device) {
        if (device->context)
            alcDestroyContext(device->context);
        alcCloseDevice(device->device);
    }
    device->worker = nullptr;
    device->context = nullptr;
    g_free(device->sets);
    device->sets = nullptr;
    device->set_count = 0;
    device->device = nullptr;
    device->paused = 0;
    device->rate = 0;
}

HRESULT SoundDeviceCreate(SoundDevice *device, void *window, uint32_t level, int channels,
                          int sample_rate, int sample_size)
{
    (void)window;
    (void)level;
    if (!device)
        return E_INVALIDARG;
    SoundDeviceClose(device);
    device->device = alcOpenDevice(nullptr);
    if (!device->device)
        return DSERR_NODRIVER;
    device->worker = SoundWorkerNew(device->device);
    SoundDeviceSetPrimaryFormat(device, channels, sample_rate, sample_size);
    if (!device->context) {
        device->rate = 0;
        device->context = alcCreateContext(device->device, nullptr);
    }
    if (!device->context || !SoundDeviceMakeCurrent(device)) {
        SoundDeviceClose(device);
        return E_FAIL;
    }
    device->drain_ms = SoundDeviceDrainMs(device);
    SoundDevicePauseNow(device);
    return S_OK;
}

/* The mixing rate is a context attribute: a device without a context gets one at that rate;
 * an existing one is reset to it, which keeps its sources and buffers. */
HRESULT SoundDeviceSetPrimaryFormat(SoundDevice *device, int channels, int sample_rate,
                                    int sample_size)
{
    (void)channels;
    (void)sample_size;
    if (!device || !device->device)
        return CO_E_NOTINITIALIZED;
    device->rate = sample_rate > 0 ? sample_rate : 0;
    if (!device->context) {
        ALCint attributes[3];
        SoundDeviceAttributes(device, attributes);
        device->context = alcCreateContext(device->device, attributes);
        return device->context && SoundDeviceMakeCurrent(device) ? S_OK : E_FAIL;
    }
    return SoundDeviceReset(device) ? S_OK : E_FAIL;
}

void SoundDeviceRelease(SoundDevice *device)
{
    if (device)
        SoundDeviceClose(device);
}

/* A running device with no source playing holds at most the end of a sound that ended by
 * itself, and silence. A source started now would be heard only after all of it, so the
 * device gets a fresh, empty stream, as a stop gives it. */
void SoundDeviceFlushIdle(SoundDevice *device)
{
    if (!device || !device->device || device->paused || !SoundDeviceMakeCurrent(device))
        return;
    if (!SoundDeviceAnyPlaying(device))
        SoundDevicePauseNow(device);
}

/* OpenAL Soft notices the loss of its server in its own threads; asking does not wait. */
int SoundDeviceIsConnected(SoundDevice *device)
{
    if (!device || !device->device || !alcIsExtensionPresent(device->device, "ALC_EXT_disconnect"))
        return 1;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device->device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

/* ---- Buffer sets ---- */

static bool SoundBufferSetUsable(SoundBufferSet *set)
{
    return set && set->buffers && set->device && SoundDeviceMakeCurrent(set->device);
}

/* OpenAL refuses new data for a buffer that a source holds, so the sources let it go first. */
static HRESULT SoundBufferSetDetach(SoundBufferSet *set)
{
    for (int b = 0; b < set->count; ++b) {
        ALuint source = set->buffers[b].source;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    return SoundAlStatus();
}

static HRESULT SoundBufferSetAttach(SoundBufferSet *set)
{
    for (int b = 0; b < set->count; ++b)
        alSourcei(set->buffers[b].source, AL_BUFFER, ALint(set->al_buffer));
    return SoundAlStatus();
}

/* OpenAL Soft's buffer mapping, which lets the sound be read straight into OpenAL's own
 * memory. Its write flag differs between the experimental extension of 1.19 and the final
 * one. */
typedef void(AL_APIENTRY *SoundStorageProc)(ALuint buffer, ALenum format, const ALvoid *data,
                                            ALsizei size, ALsizei frequency, unsigned int flags);
typedef void *(AL_APIENTRY *SoundMapProc)(ALuint buffer, ALsizei offset, ALsizei length,
                                          unsigned int access);
typedef void(AL_APIENTRY *SoundUnmapProc)(ALuint buffer);

struct SoundMapping {
    SoundStorageProc storage;
    SoundMapProc map;
    SoundUnmapProc unmap;
    unsigned int write_bit;
};

static bool SoundMappingLookup(SoundMapping *mapping)
{
    if (alIsExtensionPresent("AL_SOFT_map_buffer"))
        mapping->write_bit = 0x02000000;
    else if (alIsExtensionPresent("AL_SOFTX_map_buffer"))
        mapping->write_bit = 0x00000002;
    else
        return false;
    mapping->storage = reinterpret_cast<SoundStorageProc>(alGetProcAddress("alBufferStorageSOFT"));
    mapping->map = reinterpret_cast<SoundMapProc>(alGetProcAddress("alMapBufferSOFT"));
    mapping->unmap = reinterpret_cast<SoundUnmapProc>(alGetProcAddress("alUnmapBufferSOFT"));
    alGetError();
    return mapping->storage && mapping->map && mapping->unmap;
}

/* Puts `al_buffer`, which holds the new sound, in the place of the set's buffer. */
static HRESULT SoundBufferSetSwap(SoundBufferSet *set, ALuint al_buffer)
{
    HRESULT hr = SoundBufferSetDetach(set);
    if (hr < 0) {
        alDeleteBuffers(1, &al_buffer);
        alGetError();
        return hr;
    }
    alDeleteBuffers(1, &set->al_buffer);
    set->al_buffer = al_buffer;
    return SoundBufferSetAttach(set);
}

/* Reads the sound straight into a new mapped OpenAL buffer, so that no copy of it is ever
 * made; the set's buffer is replaced only once the whole sound is in. S_FALSE when the device
 * cannot map a buffer of this format; the caller then copies. */
static HRESULT SoundBufferSetFillMapped(SoundBufferSet *set, const SoundAlFormat *format,
                                        size_t upload)
{
    SoundMapping mapping;
    if (!format->al_bytes || upload == 0 || !SoundMappingLookup(&mapping))
        return S_FALSE;
    ALuint fresh = 0;
    alGenBuffers(1, &fresh);
    HRESULT hr = SoundAlStatus(E_OUTOFMEMORY);
    if (hr < 0)
        return hr;
    mapping.storage(fresh, format->format, nullptr, ALsizei(upload), format->frequency,
                    mapping.write_bit);
    guint8 *out = nullptr;
    if (alGetError() == AL_NO_ERROR)
        out = static_cast<guint8 *>(mapping.map(fresh, 0, ALsizei(upload), mapping.write_bit));
    if (!out) {
        alDeleteBuffers(1, &fresh);
        alGetError();
        return S_FALSE;
    }
    hr = SoundFormatReadSound(set->wave, format, out, upload);
    mapping.unmap(fresh);
    if (hr >= 0)
        hr = SoundAlStatus();
    if (hr < 0) {
        alDeleteBuffers(1, &fresh);
        alGetError();
        return hr;
    }
    return SoundBufferSetSwap(set, fresh);
}

/* OpenAL keeps its own copy of the data, so the block is freed as soon as it has them. */
static HRESULT SoundBufferSetFillCopied(SoundBufferSet *set, const SoundAlFormat *format,
                                        size_t upload)
{
    auto *block = static_cast<guint8 *>(g_try_malloc(upload ? upload : 1));
    if (!block)
        return E_OUTOFMEMORY;
    HRESULT hr = SoundFormatReadSound(set->wave, format, block, upload);
    if (hr >= 0 && (hr = SoundBufferSetDetach(set)) >= 0) {
        if (format->block_samples)
            alBufferi(set->al_buffer, AL_UNPACK_BLOCK_ALIGNMENT_SOFT, format->block_samples);
        alBufferData(set->al_buffer, format->format, block, ALsizei(upload), format->frequency);
        hr = SoundAlStatus(DSERR_BADFORMAT);
        if (hr >= 0)
            hr = SoundBufferSetAttach(set);
    }
    g_free(block);
    return hr;
}

/* A fill that fails leaves the sound that was there. */
HRESULT SoundBufferSetFill(SoundBufferSet *set, SoundBuffer *buffer)
{
    if (!buffer || !set || !set->wave || !SoundBufferSetUsable(set))
        return CO_E_NOTINITIALIZED;
    HRESULT hr = SoundBufferSetRestore(set, buffer, nullptr);
    if (hr < 0)
        return hr;
    SoundAlFormat format;
    if ((hr = SoundFormatChoose(set->wave, &format)) < 0)
        return hr;
    size_t upload = SoundFormatUploadSize(&format, set->buffer_size);
    if (upload > size_t(G_MAXINT32))
        return E_OUTOFMEMORY;
    hr = SoundBufferSetFillMapped(set, &format, upload);
    if (hr == S_FALSE)
        hr = SoundBufferSetFillCopied(set, &format, upload);
    return hr < 0 ? hr : S_OK;
}

HRESULT SoundBufferSetRestore(SoundBufferSet *set, SoundBuffer *buffer, int *restored)
{
    if (!set || !buffer)
        return CO_E_NOTINITIALIZED;
    if (restored)
        *restored = 0;
    return 1;
}

SoundBuffer *SoundBufferSetPickFree(SoundBufferSet *set, int *index)
{
    if (index)
        *index = -1;
    if (!set || !set->buffers || set->count < 1)
        return nullptr;
    bool current = SoundBufferSetUsable(set);
    for (int b = 0; b < set->count; ++b) {
        if (!current || !SoundSourcePlaying(set->buffers[b].source)) {
            if (index)
                *index = b;
            return &set->buffers[b];
        }
    }
    return &set->buffers[rand() % set->count];
}

HRESULT SoundBufferSetPlay(SoundBufferSet *set, uint32_t priority, uint32_t flags)
{
    (void)priority;
    if (!set || !set->buffers)
        return CO_E_NOTINITIALIZED;
    SoundBuffer *buffer = SoundBufferSetPickFree(set, nullptr);
    if (!buffer || !SoundBufferSetUsable(set) || !buffer->source)
        return E_FAIL;
    int restored = 0;
    HRESULT hr = SoundBufferSetRestore(set, buffer, &restored);
    if (hr < 0)
        return hr;
    if (restored) {
        if ((hr = SoundBufferSetFill(set, buffer)) < 0)
            return hr;
        SoundBufferSetRewind(set);
    }
    /* Started while the device is still paused, the source is in the first block the
     * resumed device mixes, rather than behind a block of silence. */
    alSourcei(buffer->source, AL_LOOPING, (flags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
    alSourcePlay(buffer->source);
    hr = SoundAlStatus();
    if (hr < 0)
        SoundDeviceIdle(set->device, false);
    else
        SoundDeviceResume(set->device);
    return hr;
}

HRESULT SoundBufferSetStop(SoundBufferSet *set)
{
    if (!SoundBufferSetUsable(set))
        return CO_E_NOTINITIALIZED;
    HRESULT result = S_OK;
    bool cut = false;
    for (int b = 0; b < set->count; ++b) {
        cut = SoundSourcePlaying(set->buffers[b].source) || cut;
        alSourceStop(set->buffers[b].source);
        result |= SoundAlStatus();
    }
    SoundDeviceIdle(set->device, cut);
    return result;
}

HRESULT SoundBufferSetRewind(SoundBufferSet *set)
{
    if (!SoundBufferSetUsable(set))
        return CO_E_NOTINITIALIZED;
    HRESULT result = S_OK;
    for (int b = 0; b < set->count; ++b) {
        alSourceRewind(set->buffers[b].source);
        result |= SoundAlStatus();
    }
    return result;
}

int SoundBufferSetIsPlaying(SoundBufferSet *set)
{
    if (!SoundBufferSetUsable(set))
        return 0;
    for (int b = 0; b < set->count; ++b) {
        if (SoundSourcePlaying(set->buffers[b].source))
            return 1;
    }
    SoundDeviceIdle(set->device, false);
    return 0;
}

HRESULT SoundBufferSetSetGains(SoundBufferSet *set, const float *gains)
{
    if (!set || !set->wave)
        return CO_E_NOTINITIALIZED;
    if (gains)
        memcpy(set->wave->gains, gains, sizeof set->wave->gains);
    return S_OK;
}

HRESULT SoundBufferSetSetRate(SoundBufferSet *set, int sample_rate)
{
    if (!set || !set->wave)
        return CO_E_NOTINITIALIZED;
    set->wave->sample_rate = sample_rate;
    return S_OK;
}

uint32_t SoundBufferSetDataSize(SoundBufferSet *set)
{
    return set && set->wave ? set->wave->data_size : 0;
}

void SoundBufferSetDestroy(SoundBufferSet *set)
{
    if (!set)
        return;
    SoundDevice *device = set->device;
    bool cut = false;
    if (device && set->buffers && SoundDeviceMakeCurrent(device)) {
        for (int b = 0; b < set->count; ++b)
            cut = SoundSourcePlaying(set->buffers[b].source) || cut;
        SoundBufferSetDeleteAl(set);
    }
    if (device) {
        SoundDeviceRemoveSet(device, set);
        SoundDeviceIdle(device, cut);
    }
    g_free(set->buffers);
    WaveFileDestroy(set->wave);
    g_free(set);
}

/* Makes the OpenAL buffer and one source per entry. The sources sit at the listener, so
 * mono sounds come from the centre and nothing is attenuated by distance. */
static HRESULT SoundBufferSetMakeAl(SoundBufferSet *set)
{
    alGenBuffers(1, &set->al_buffer);
    HRESULT hr = SoundAlStatus(E_OUTOFMEMORY);
    if (hr < 0) {
        set->al_buffer = 0;
        return hr;
    }
    for (int b = 0; b < set->count; ++b) {
        ALuint source = 0;
        alGenSources(1, &source);
        if ((hr = SoundAlStatus(E_OUTOFMEMORY)) < 0)
            return hr;
        set->buffers[b].source = source;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    return SoundAlStatus();
}

HRESULT SoundDeviceCreateBufferSet(SoundDevice *device, SoundBufferSet **set_out, const char *path,
                                   uint32_t flags, GUID algorithm, int count, const float *gains,
                                   int sample_rate)
{
    (void)flags;
    (void)algorithm;
    if (set_out)
        *set_out = nullptr;
    if (!device || !SoundDeviceMakeCurrent(device))
        return CO_E_NOTINITIALIZED;
    if (!path || !set_out || count < 1)
        return E_INVALIDARG;
    SoundBufferSet *set = g_try_new0(SoundBufferSet, 1);
    if (!set)
        return E_OUTOFMEMORY;
    HRESULT hr = E_OUTOFMEMORY;
    SoundAlFormat format;
    set->count = count;
    if (!(set->buffers = g_try_new0(SoundBuffer, size_t(count))) || !(set->wave = WaveFileNew()))
        goto fail;
    if ((hr = SoundFormatOpenWave(set->wave, path, &format)) < 0)
        goto fail;
    set->buffer_size = set->wave->data_size;
    hr = E_OUTOFMEMORY;
    if (!SoundDeviceAddSet(device, set))
        goto fail;
    if ((hr = SoundBufferSetMakeAl(set)) < 0)
        goto fail;
    if (gains)
        memcpy(set->wave->gains, gains, sizeof set->wave->gains);
    if (sample_rate != 0)
        set->wave->sample_rate = sample_rate;
    if ((hr = SoundBufferSetFill(set, &set->buffers[0])) < 0)
        goto fail;
    SoundBufferSetRewind(set);
    *set_out = set;
    return S_OK;
fail:
    SoundBufferSetDestroy(set);
    return hr;
}
