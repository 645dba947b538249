#!/usr/bin/python3
"""Renders every image of the resource table into resources/, writes the
unused entries, and draws a contact sheet for looking at the design.

    /usr/bin/python3 tools/artwork/render_artwork.py [--only NAME ...] [--sheet PATH]

The output is deterministic: the same sources give the same bytes.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artlib as A          # noqa: E402
import buttons as B         # noqa: E402
import contact_sheet        # noqa: E402
import extras as X          # noqa: E402
import knobs as K           # noqa: E402
import meter as M           # noqa: E402
import panel as P           # noqa: E402
import pngwrite             # noqa: E402
import style as S           # noqa: E402

OUT = A.RESOURCE_DIR


def background():
    rgb = P.Panel().render()
    pngwrite.write(A.to_uint8(rgb), os.path.join(OUT, "HALV_BACK.png"), band_rows=64)


def knob1():
    strip = K.big_knob_strip(567, 554, S.KNOB1_RADIUS)
    pngwrite.write(A.to_uint8(strip), os.path.join(OUT, "Knob1.png"), band_rows=554)


def knob2():
    strip = K.big_knob_strip(382, 375, S.KNOB2_RADIUS)
    pngwrite.write(A.to_uint8(strip), os.path.join(OUT, "Knob2.png"), band_rows=375)


def rings():
    A.save_palette(K.knob_strip(), os.path.join(OUT, "knob.png"))
    A.save_palette(K.knob_reverse_strip(), os.path.join(OUT, "knob_reverse.png"))
    A.save_palette(K.knob_bidirectional_strip(), os.path.join(OUT, "knob_bidirectional.png"))


def meter():
    pngwrite.write(A.to_uint8(M.meter_strip()), os.path.join(OUT, "meter_led.png"), band_rows=140)


def buttons():
    pngwrite.write(A.to_uint8(B.toggle_image(S.LAMP_BLUE)), os.path.join(OUT, "BL1.png"), band_rows=303)
    pngwrite.write(A.to_uint8(B.toggle_image(S.LAMP_RED)), os.path.join(OUT, "RED1.png"), band_rows=303)
    pngwrite.write(A.to_uint8(B.ultra_image()), os.path.join(OUT, "UltraX_Button.png"), band_rows=101)
    A.save_palette(B.save_icon(), os.path.join(OUT, "Save_60x60.png"))
    A.save_palette(B.delete_icon(), os.path.join(OUT, "Delete_60x60.png"))
    A.save_palette(B.arrow_icon(True), os.path.join(OUT, "LeftPreset_60x60.png"), colours=16, bits=4)
    A.save_palette(B.arrow_icon(False), os.path.join(OUT, "RightPreset_60x60.png"), colours=16, bits=4)


def unused():
    A.save_palette(B.settings_icon(), os.path.join(OUT, "button_settings_151x72.png"))
    pngwrite.write(A.to_uint8(X.vu_strip()), os.path.join(OUT, "VU meter_single_207x29px.png"), band_rows=29)
    X.write_tape_models(OUT)
    X.write_wav(OUT)
    X.write_pxd(OUT)


STEPS = {
    "background": background, "knob1": knob1, "knob2": knob2, "rings": rings, "meter": meter,
    "buttons": buttons, "unused": unused,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", nargs="*", choices=sorted(STEPS), help="render only these parts")
    parser.add_argument("--sheet", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "out", "contact_sheet.png"),
                        help="where to write the contact sheet")
    parser.add_argument("--no-sheet", action="store_true")
    args = parser.parse_args()
    for name in args.only or STEPS:
        print("rendering", name, flush=True)
        STEPS[name]()
    if not args.no_sheet:
        os.makedirs(os.path.dirname(args.sheet), exist_ok=True)
        contact_sheet.write(OUT, args.sheet)
        print("contact sheet:", args.sheet)


if __name__ == "__main__":
    main()
