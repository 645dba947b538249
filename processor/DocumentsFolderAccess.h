#pragma once

#include <juce_core/juce_core.h>

/** Makes a folder writable for its owner again, so the preset folder can be
    created below the user's documents folder.

    On POSIX systems only the owner's write bit is added; group and other
    permissions are never widened (juce::File::setReadOnly (false) would give
    write access to everyone there). The folder's contents are not touched and
    failures are ignored. Elsewhere the folder's read-only attribute is cleared. */
void restoreOwnerWriteAccess (const juce::File& folder);
