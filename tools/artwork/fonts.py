"""Copies the embedded fonts from Debian font packages into resources/ under
the file names the resource table uses, with each package's copyright file.

Needs the packages listed in FONTS (apt-get install them first). The build
does not: the copied fonts are committed.
"""
import os
import shutil
import struct
import zlib

from artlib import RESOURCE_DIR

# resource file name: (Debian package, file installed by the package)
FONTS = {
    "Techovier Black.ttf": ("fonts-manrope", "/usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf"),
    "Techovier Bold.otf": ("fonts-sora", "/usr/share/fonts/opentype/sora/Sora-Bold.otf"),
    "Techovier Light.ttf": ("fonts-manrope", "/usr/share/fonts/truetype/manrope/Manrope-Light.ttf"),
    "Techovier Thin.ttf": ("fonts-manrope", "/usr/share/fonts/truetype/manrope/Manrope-ExtraLight.ttf"),
    "Techovier.ttf": ("fonts-manrope", "/usr/share/fonts/truetype/manrope/Manrope-Regular.ttf"),
    "01 Digit.ttf": ("fonts-dseg", "/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf"),
    "basic_sans_serif_7.ttf": ("fonts-opendin", "/usr/share/fonts/truetype/opendin/OSP-DIN.ttf"),
    "CHUBBYCHOO-SEMIBOLD.OTF": ("fonts-cherrybomb", "/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf"),
    "Vogie-SemiBoldExpanded.ttf": ("fonts-karmilla", "/usr/share/fonts/truetype/karmilla/Karmilla-Bold.ttf"),
}

MTT_NAME = "01_Digit.mtt"
MTT_SOURCE = "01 Digit.ttf"
MTT_HEADER_SIZE = 388
MTT_TRAILER_SIZE = 239
LICENCE_DIR = os.path.join(RESOURCE_DIR, "fonts-LICENSES")


def mtt_wrap(font_bytes):
    """Our own container around a TrueType font: a fixed 388-byte header that
    names and checksums the payload, the font unchanged, a 239-byte trailer."""
    crc = zlib.crc32(font_bytes)
    header = b"HVMTT\x00\x01\x00" + struct.pack("<III", MTT_HEADER_SIZE, len(font_bytes), crc)
    header += b"Halvane embedded typeface container. Payload: 01 Digit.ttf (fonts-dseg, OFL-1.1).\n"
    header = header.ljust(MTT_HEADER_SIZE, b"\x00")
    trailer = b"HVMTT-END\x00" + struct.pack("<II", len(font_bytes), crc)
    trailer = trailer.ljust(MTT_TRAILER_SIZE, b"\x00")
    assert len(header) == MTT_HEADER_SIZE and len(trailer) == MTT_TRAILER_SIZE
    return header + font_bytes + trailer


def install():
    os.makedirs(LICENCE_DIR, exist_ok=True)
    packages = {}
    for name, (package, source) in FONTS.items():
        shutil.copyfile(source, os.path.join(RESOURCE_DIR, name))
        packages.setdefault(package, []).append((name, os.path.basename(source)))
    with open(os.path.join(RESOURCE_DIR, MTT_SOURCE), "rb") as f:
        wrapped = mtt_wrap(f.read())
    with open(os.path.join(RESOURCE_DIR, MTT_NAME), "wb") as f:
        f.write(wrapped)

    lines = ["Fonts embedded in Halvane, copied unmodified from Debian 12 packages.",
             "Each package's copyright file (with its licence text) is beside this one.",
             "", "resource file -> package: original file", ""]
    for package in sorted(packages):
        for name, original in packages[package]:
            lines.append("%s -> %s: %s" % (name, package, original))
        shutil.copyfile("/usr/share/doc/%s/copyright" % package, os.path.join(LICENCE_DIR, "%s.copyright" % package))
    lines += ["%s -> fonts-dseg: DSEG7Classic-Bold.ttf, unchanged, between a %d-byte header and a %d-byte trailer of our own"
              % (MTT_NAME, MTT_HEADER_SIZE, MTT_TRAILER_SIZE), ""]
    with open(os.path.join(LICENCE_DIR, "README.txt"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    install()
