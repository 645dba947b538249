"""Contact sheet: the background with every control's design rectangle
outlined, the editor as it would look (each control's frame drawn over the
background at its bounds, as the editor draws it), and a few frames of every
strip and button."""
import os

from PIL import Image, ImageDraw

import layout as L

SCALE = 0.5


def _frames(img, count):
    w, h = img.size
    fh = h // count
    return [img.crop((0, i * fh, w, (i + 1) * fh)) for i in range(count)]


def _composite(res):
    bg = Image.open(os.path.join(res, "HALV_BACK.png")).convert("RGBA")
    strips = {
        "driveSlider": ("Knob1.png", 60, 40), "outPSlider": ("Knob2.png", 60, 30),
        "intrimSlider": ("knob_bidirectional.png", 130, 80), "outtrimSlider": ("knob_bidirectional.png", 130, 64),
        "drymixSlider": ("knob.png", 60, 58), "lpSlider": ("knob_reverse.png", 60, 58), "hpSlider": ("knob.png", 60, 0),
        "leftMeter": ("meter_led.png", 141, 100), "rightMeter": ("meter_led.png", 141, 92),
        "powerButton": ("BL1.png", 2, 1), "ZButton": ("BL1.png", 2, 0), "PhaseButton": ("BL1.png", 2, 1),
        "OVDButton": ("RED1.png", 2, 1), "AGButton": ("RED1.png", 2, 0), "ultraButton": ("UltraX_Button.png", 2, 1),
    }
    for name, (file_name, count, frame) in strips.items():
        x, y, w, h = L.CONTROLS[name]
        img = _frames(Image.open(os.path.join(res, file_name)).convert("RGBA"), count)[frame]
        bg.alpha_composite(img.resize((w, h), Image.BILINEAR), (x, y))
    for name, file_name in (("saveButton", "Save_60x60.png"), ("deleteButton", "Delete_60x60.png"),
                            ("previousPresetButton", "LeftPreset_60x60.png"), ("nextPresetButton", "RightPreset_60x60.png")):
        x, y, w, h = L.CONTROLS[name]
        img = _frames(Image.open(os.path.join(res, file_name)).convert("RGBA"), 2)[0]
        bg.alpha_composite(img.resize((w, h // 2), Image.BILINEAR), (x, y))
    draw = ImageDraw.Draw(bg)
    x, y, w, h = L.CONTROLS["presetBox"]
    draw.text((x + 20, y + 95), "Default", fill=(255, 255, 255, 255),
              font=__import__("artlib").font("Vogie-SemiBoldExpanded.ttf", 64))
    return bg


def write(res, path):
    bg = Image.open(os.path.join(res, "HALV_BACK.png")).convert("RGB")
    outlined = bg.copy()
    draw = ImageDraw.Draw(outlined)
    for name, (x, y, w, h) in L.CONTROLS.items():
        draw.rectangle((x, y, x + w - 1, y + h - 1), outline=(0, 255, 160), width=4)
    sw, sh = int(L.DESIGN_W * SCALE), int(L.DESIGN_H * SCALE)
    panels = [outlined.resize((sw, sh), Image.LANCZOS), _composite(res).convert("RGB").resize((sw, sh), Image.LANCZOS),
              _composite(res).convert("RGB").resize((640, 266), Image.LANCZOS)]

    row = Image.new("RGB", (sw, 300), (46, 48, 52))
    x = 10
    for file_name, count, picks, scale in (("Knob1.png", 60, (0, 30, 59), 0.4), ("Knob2.png", 60, (0, 30, 59), 0.55),
                                           ("knob.png", 60, (0, 29, 59), 1.5), ("knob_reverse.png", 60, (0, 29, 59), 1.5),
                                           ("knob_bidirectional.png", 130, (0, 64, 65, 129), 1.5)):
        frames = _frames(Image.open(os.path.join(res, file_name)).convert("RGBA"), count)
        for p in picks:
            f = frames[p]
            f = f.resize((int(f.width * scale), int(f.height * scale)), Image.LANCZOS)
            row.paste(f, (x, 10), f)
            x += f.width + 6
        x += 14
    row2 = Image.new("RGB", (sw, 330), (46, 48, 52))
    x = 10
    for file_name, count in (("BL1.png", 2), ("RED1.png", 2), ("UltraX_Button.png", 2), ("Save_60x60.png", 2),
                             ("Delete_60x60.png", 2), ("LeftPreset_60x60.png", 2), ("RightPreset_60x60.png", 2),
                             ("button_settings_151x72.png", 2)):
        for f in _frames(Image.open(os.path.join(res, file_name)).convert("RGBA"), count):
            row2.paste(f, (x, 10), f)
            x += f.width + 6
        x += 14
    meter = _frames(Image.open(os.path.join(res, "meter_led.png")).convert("RGBA"), 141)
    for p in (0, 1, 2, 20, 70, 138, 139, 140):
        f = meter[p].resize((16, 280), Image.NEAREST)
        row2.paste(f, (x, 10), f)
        x += 22
    vu = _frames(Image.open(os.path.join(res, "VU meter_single_207x29px.png")).convert("RGBA"), 38)
    for i, p in enumerate((0, 20, 37)):
        row2.paste(vu[p], (x + 10, 10 + i * 35), vu[p])

    total_h = sum(p.height for p in panels[:2]) + panels[2].height + row.height + row2.height + 40
    sheet = Image.new("RGB", (sw, total_h), (20, 20, 22))
    y = 0
    for p in panels[:2]:
        sheet.paste(p, (0, y))
        y += p.height + 10
    sheet.paste(panels[2], (0, y))
    sheet.paste(row2.crop((0, 0, sw - 660, row2.height)), (660, y))
    y += max(panels[2].height, row2.height) + 10
    sheet.paste(row, (0, y))
    sheet = sheet.crop((0, 0, sw, y + row.height))
    sheet.save(path)
