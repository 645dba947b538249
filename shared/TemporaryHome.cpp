/*
 * Makes a unique folder from the pattern with mkdtemp and points HOME and the XDG folder variables
 * beneath it for the whole process. ScopedTemporaryHome keeps the returned path and deletes the
 * whole tree when it is destroyed, and it skips the removal when no folder was made.
 */
#include "shared/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace halvane
{
    std::string redirectHomeToNewTemporaryFolder (const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        // mkdtemp rewrites the six X characters in place, so it needs a writable buffer that ends
        // in a zero byte, not the string's own data.
        std::vector<char> writable (pattern.begin(), pattern.end());
        writable.push_back ('\0');

        const char* made = ::mkdtemp (writable.data());

        if (made == nullptr)
            return {};

        const std::string home = made;
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
        // Nor the machine's own configuration folders.
        ::unsetenv ("XDG_CONFIG_DIRS");
        return home;
    }

    ScopedTemporaryHome::ScopedTemporaryHome (const std::string& prefix)
        : folder (redirectHomeToNewTemporaryFolder (prefix))
    {
    }

    ScopedTemporaryHome::~ScopedTemporaryHome()
    {
        std::error_code ignored;

        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }
}
