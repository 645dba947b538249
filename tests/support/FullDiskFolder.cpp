/*
 * Mounts a 64 KiB tmpfs over the given folder when the process runs as root, and otherwise keeps
 * the first reason it could not. The destructor unmounts it, falling back to a lazy detach when a
 * plain unmount fails. fill needs the mount: it writes a reserve file of the requested size, then
 * fills a second file until the filesystem reports ENOSPC, then deletes the reserve so that
 * exactly its pages become free again. Tests call fill after writing their own files.
 */
#include "support/FullDiskFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace halvane::test
{
    FullDiskFolder::FullDiskFolder (const juce::File& mountPoint)
        : folder (mountPoint)
    {
        if (! folder.createDirectory())
        {
            problem = "cannot create " + folder.getFullPathName();
            return;
        }

        // Checked before mounting so that a run without root reports a plain reason instead of a
        // permission errno from mount.
        if (::geteuid() != 0)
        {
            problem = "mounting a tmpfs needs root";
            return;
        }

        // 64 KiB: room for a few presets and nothing more.
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        {
            problem = "mount failed: " + juce::String (std::strerror (errno));
            return;
        }

        mounted = true;
    }

    FullDiskFolder::~FullDiskFolder()
    {
        // A plain unmount fails while files inside are still open; MNT_DETACH then detaches it
        // lazily.
        if (mounted && ::umount2 (folder.getFullPathName().toRawUTF8(), 0) != 0)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool FullDiskFolder::fill (size_t bytesLeftFree)
    {
        // Held while the rest fills up, then given back.
        const auto reserve = folder.getChildFile ("reserve");

        if (bytesLeftFree > 0 && ! reserve.replaceWithData (std::vector<char> (bytesLeftFree, 'r').data(), bytesLeftFree))
            return false;

        const auto filler = folder.getChildFile ("filler");
        const int descriptor = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (descriptor < 0)
            return false;

        const std::vector<char> block (4096, 'x');
        auto full = false;

        // 1000 blocks of 4096 bytes is far more than 64 KiB, so the loop ends on ENOSPC. Any other
        // write error leaves full false.
        for (int i = 0; i < 1000 && ! full; ++i)
        {
            if (::write (descriptor, block.data(), block.size()) < 0)
                full = errno == ENOSPC;
        }

        // The last page may be partly free: take single bytes until none is left.
        while (full && ::write (descriptor, block.data(), 1) == 1)
        {
        }

        ::close (descriptor);
        // With bytesLeftFree 8192, deleting the two-page reserve leaves exactly 8192 bytes free.
        return full && (bytesLeftFree == 0 || reserve.deleteFile());
    }
}
