#include "app/font_setup_ahead.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace vorlo {

FontSetUpAhead::FontSetUpAhead()
{
#if defined(__linux__)
    // Found only when Qt brought fontconfig in; FcInit is safe to call from
    // any thread and does its work once per process.
    using FcInitCall = int (*)();
    auto* init = reinterpret_cast<FcInitCall>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init == nullptr) return;
    try {
        reader_ = std::thread([init] { init(); });
    } catch (...) {
        // No thread to spare: Qt reads the configuration itself when needed.
    }
#endif
}

} // namespace vorlo
