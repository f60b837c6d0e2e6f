/* The program's side of the sound client. The client and the sound libraries behind it
 * (OpenAL Soft, FluidSynth, ALSA, libsndfile, PulseAudio) live in a module of their own that is
 * loaded at the first SoundClientOpen, after the window is shown, so that the program starts
 * without mapping them. Each function of sound_client.h forwards to the module's. */

#include "client/sound_client.h"
#include "client/sound_client_functions.h"

#include <dlfcn.h>
#include <glib.h>

namespace {

struct SoundClientModule {
#define SOUND_CLIENT_MODULE_ENTRY(load, type, name, parameters, arguments, failure)                \
    decltype(&::name) name;
    SOUND_CLIENT_FUNCTIONS(SOUND_CLIENT_MODULE_ENTRY)
#undef SOUND_CLIENT_MODULE_ENTRY
};

/* Where the module is, relative to the program's directory: where it is installed, then where
 * the build tree has it. */
constexpr const char *kModulePaths[] = {BRELVO_CLIENT_MODULE_INSTALLED, BRELVO_CLIENT_MODULE_BUILT};

SoundClientModule loaded_module;
bool module_loaded = false;

/* `candidate` from the program's directory `directory`. Free with g_free. */
char *SoundClientModuleCandidate(const char *directory, const char *candidate)
{
    return g_path_is_absolute(candidate) ? g_strdup(candidate)
                                         : g_build_filename(directory, candidate, nullptr);
}

/* The first candidate that exists; the installed path when none does. Free with g_free. */
char *SoundClientModulePath()
{
    g_autofree char *program = g_file_read_link("/proc/self/exe", nullptr);
    g_autofree char *directory = program ? g_path_get_dirname(program) : g_strdup(".");
    for (const char *candidate : kModulePaths) {
        char *path = SoundClientModuleCandidate(directory, candidate);
        if (g_file_test(path, G_FILE_TEST_EXISTS))
            return path;
        g_free(path);
    }
    return SoundClientModuleCandidate(directory, kModulePaths[0]);
}

/* Resolves every function into `module`; false, with the missing name, when one is absent. */
bool SoundClientModuleResolve(void *handle, SoundClientModule *module)
{
#define SOUND_CLIENT_MODULE_RESOLVE(load, type, name, parameters, arguments, failure)              \
    module->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                      \
    if (!module->name) {                                                                           \
        g_printerr("The sound client module lacks %s.\n", #name);                                  \
        return false;                                                                              \
    }
    SOUND_CLIENT_FUNCTIONS(SOUND_CLIENT_MODULE_RESOLVE)
#undef SOUND_CLIENT_MODULE_RESOLVE
    return true;
}

/* The loaded module, or null when it is not loaded yet. */
const SoundClientModule *SoundClientModuleLoaded()
{
    return module_loaded ? &loaded_module : nullptr;
}

/* The module, loaded now when it is not yet; null, with the reason on standard error, when it
 * cannot be loaded. A later call tries again. */
const SoundClientModule *SoundClientModuleLoad()
{
    if (module_loaded)
        return &loaded_module;
    /* FluidSynth reads a SoundFont's samples in OpenMP loops whose threads, by OpenMP's
     * default, spin between the loops: about 0.3 s of CPU per start, and a slower load on a
     * busy machine. The runtime reads the setting when the module brings it in; a setting of
     * the user's own is kept. */
    g_setenv("OMP_WAIT_POLICY", "passive", FALSE);
    g_autofree char *path = SoundClientModulePath();
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        g_printerr("Cannot load the sound client module: %s\n", dlerror());
        return nullptr;
    }
    if (!SoundClientModuleResolve(handle, &loaded_module)) {
        dlclose(handle);
        return nullptr;
    }
    module_loaded = true;
    return &loaded_module;
}

} // namespace

#define SOUND_CLIENT_FORWARD(load, type, name, parameters, arguments, failure)                     \
    type name parameters                                                                           \
    {                                                                                              \
        const SoundClientModule *module = load();                                                  \
        if (!module)                                                                               \
            return failure;                                                                        \
        return module->name arguments;                                                             \
    }
SOUND_CLIENT_FUNCTIONS(SOUND_CLIENT_FORWARD)
#undef SOUND_CLIENT_FORWARD
