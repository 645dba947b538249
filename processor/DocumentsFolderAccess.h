#pragma once

#include <juce_core/juce_core.h>

/** Makes a folder writable for its owner again, so the preset folder can be
    created below the user's documents folder.

    On POSIX systems only the owner's write bit is added; group and other
    permissions are never widened (juce::File::setReadOnly (false) would give
    write access to everyone there). The folder's contents are not touched and
    failures are ignored. Elsewhere the folder's read-only attribute is cleared. */
void restoreOwnerWriteAccess (const juce::File& folder);

/** True when HOME (or, without one, the account's home folder) is an absolute
    path to an existing folder, so the user's own files may be written below it. */
bool homeFolderIsUsable();

/** The user's documents folder when presets may live below it, else an empty
    file. The framework turns an empty or relative HOME into a folder at the
    file system's root or below the host's working folder: no place for the
    user's files, so then there is none. The documents folder must exist, or
    be missing directly in an existing home folder (a fresh account), where it
    is made along with the preset folder. */
juce::File usableDocumentsFolder();
