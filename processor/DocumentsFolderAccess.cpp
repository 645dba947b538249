#include "processor/DocumentsFolderAccess.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

void restoreOwnerWriteAccess (const juce::File& folder)
{
#if JUCE_WINDOWS
    folder.setReadOnly (false, false);
#else
    const auto path = folder.getFullPathName();
    struct stat info
    {
    };

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return;

    if ((info.st_mode & S_IWUSR) == 0)
        ::chmod (path.toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
#endif
}
