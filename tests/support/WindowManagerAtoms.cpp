#include "support/WindowManagerAtoms.h"

#include <dlfcn.h>
#include <initializer_list>

namespace halvane::test
{
    void internWindowManagerAtoms()
    {
        // libX11 is loaded the way JUCE loads it, so the tests need no X11 link.
        static void* display = nullptr;

        if (display != nullptr)
            return;

        auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto* openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        auto* internAtom = reinterpret_cast<InternAtom> (::dlsym (library, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        // The connection stays open: Xvfb forgets its atoms when its last client leaves.
        for (const auto* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            internAtom (display, name, 0);
    }

    namespace
    {
        // Before main, so before JUCE opens the display in any test of this binary.
        const bool windowManagerAtomsInterned = (internWindowManagerAtoms(), true);
    }
}
