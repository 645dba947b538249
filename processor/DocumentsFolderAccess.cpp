/*
 * These helpers decide whether the user's files may be written under the home and documents
 * folders. homeFolderIsUsable checks HOME. usableDocumentsFolder builds on that check to pick the
 * documents folder. restoreOwnerWriteAccess adds the owner's write bit on POSIX, or clears the
 * read-only attribute elsewhere.
 */
#include "processor/DocumentsFolderAccess.h"

#if ! JUCE_WINDOWS
#include <cstdlib>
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

    // A path that is empty or cannot be stat'ed is left alone.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return;

    if ((info.st_mode & S_IWUSR) == 0)
        ::chmod (path.toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
#endif
}

bool homeFolderIsUsable()
{
#if ! JUCE_WINDOWS
    // Read before the framework, which makes any HOME into an absolute path.
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != '/')
        return false;
#endif

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return juce::File::isAbsolutePath (home.getFullPathName()) && home.isDirectory();
}

juce::File usableDocumentsFolder()
{
    if (! homeFolderIsUsable())
        return {};

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (! juce::File::isAbsolutePath (documents.getFullPathName()))
        return {};

    // A missing documents folder is accepted only when it would sit directly in the home folder. A
    // missing one elsewhere, or a path that exists but is not a folder, gives an empty file.
    if (documents.isDirectory() || (! documents.exists() && documents.getParentDirectory() == home))
        return documents;

    return {};
}
