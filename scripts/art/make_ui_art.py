#!/usr/bin/python3
"""Draws every image and writes every SVG drawing of the TAMZO interface.

Run it by hand after changing a drawing (Debian: python3-pil, python3-fonttools):

    /usr/bin/python3 scripts/art/make_ui_art.py

It rewrites the files under src/assets/ui; the build only embeds the committed outputs. Lettering is
made of the outlines of the embedded Montserrat fonts, so that it looks the same everywhere. Pixel
art is made at twice the size at which it is drawn; random grain uses fixed seeds, so a run on an
unchanged script gives the same files.
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "src", "assets")
UI = os.path.join(ASSETS, "ui")
FONTS = os.path.join(ASSETS, "fonts")

SS = 4  # supersampling factor of the vector-like PNG drawings


# ------------------------------------------------------------------------------------------------
# helpers

def out(group, name):
    folder = os.path.join(UI, group)
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def save_png(img, group, name):
    img.save(out(group, name), "PNG", optimize=True)


def rgba(hex_rgb, a=255):
    hex_rgb = hex_rgb.lstrip("#")
    return (int(hex_rgb[0:2], 16), int(hex_rgb[2:4], 16), int(hex_rgb[4:6], 16), a)


def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def rrect(draw, box, r, fill=None, outline=None, width=1):
    x0, y0, x1, y1 = [v * SS for v in box]
    draw.rounded_rectangle((x0, y0, x1 - 1, y1 - 1), radius=r * SS, fill=fill, outline=outline,
                           width=width * SS)


def vertical_gradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(h - 1, 1)
        c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(4))
        for x in range(w):
            px[x, y] = c
    return img


def grain(w, h, seed, base, spread, alpha_lo, alpha_hi, density=1.0):
    """Grey grain: every pixel a grey around base, alpha between the two bounds."""
    rnd = random.Random(seed)
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            if rnd.random() > density:
                px[x, y] = (0, 0, 0, 0)
                continue
            g = max(0, min(255, int(base + rnd.uniform(-spread, spread))))
            px[x, y] = (g, g, g, rnd.randint(alpha_lo, alpha_hi))
    return img


# ------------------------------------------------------------------------------------------------
# lettering from the embedded fonts

_fonts = {}


def font(weight):
    if weight not in _fonts:
        _fonts[weight] = TTFont(os.path.join(FONTS, "Montserrat-%s.ttf" % weight))
    return _fonts[weight]


def text_paths(text, weight, size=20.0, tracking=0.0):
    """Outlines of text as SVG path data in pixel units (y down), with the tight bounds."""
    f = font(weight)
    glyphs = f.getGlyphSet()
    cmap = f.getBestCmap()
    scale = size / f["head"].unitsPerEm
    x = 0.0
    parts = []
    bounds = None
    for ch in text:
        name = cmap.get(ord(ch))
        if name is None:
            continue
        glyph = glyphs[name]
        if ch != " ":
            pen = SVGPathPen(glyphs, ntos=fmt)
            tpen = TransformPen(pen, (scale, 0, 0, -scale, x, 0))
            glyph.draw(tpen)
            d = pen.getCommands()
            bpen = BoundsPen(glyphs)
            glyph.draw(TransformPen(bpen, (scale, 0, 0, -scale, x, 0)))
            if d and bpen.bounds:
                parts.append(d)
                b = bpen.bounds
                bounds = b if bounds is None else (min(bounds[0], b[0]), min(bounds[1], b[1]),
                                                   max(bounds[2], b[2]), max(bounds[3], b[3]))
        x += glyph.width * scale + tracking
    return parts, bounds


def fmt(v):
    s = "%.3f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def svg_document(body, bounds):
    x0, y0, x1, y1 = bounds
    w, h = x1 - x0, y1 - y0
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="%s %s %s %s">\n%s</svg>\n'
            % (fmt(w), fmt(h), fmt(x0), fmt(y0), fmt(w), fmt(h), body))


def write_svg(name, document):
    with open(out("binary", name), "w", encoding="utf-8") as fh:
        fh.write(document)


def lettering_svg(name, text, weight, colour, tracking=0.0):
    parts, bounds = text_paths(text, weight, tracking=tracking)
    body = "".join('  <path fill="%s" d="%s"/>\n' % (colour, d) for d in parts)
    write_svg(name, svg_document(body, bounds))


# Colours that recolouring replaces, and the authored greys of the drawings that keep theirs.
TINT_WHITE = "#FFFFFF"
TINT_GREY = "#A3A3A3"
OWN_TITLE = "#9F9D9D"
OWN_LABEL = "#A6A4A4"
OWN_BUTTON = "#A19F9F"
OWN_DRUM = "#B2B0B0"

UNTINTED = {
    "mutate.svg", "clap.svg", "crash.svg", "hh open.svg", "hh.svg", "snare.svg", "tom 3.svg",
    "tom 2.svg", "tom 1.svg", "kick.svg", "button-label-reset.svg", "button-label-random.svg",
    "button-label-export.svg", "button-label-save.svg", "button-label-load.svg",
    "button-label-clear.svg", "button-label-edit.svg", "icon-mutate.svg", "title-blend.svg",
    "title-filter.svg", "title-master.svg", "title-sculpt.svg", "title-dirt.svg",
    "title-sound-sources.svg", "title-texture.svg", "title-a-bold.svg", "title-d-bold.svg",
    "title-s-bold.svg", "title-r-bold.svg", "label-osc1.svg", "label-osc2.svg", "label-fm.svg",
    "label-noise.svg", "label-crust.svg", "label-distort.svg", "label-punch.svg",
    "label-pitch.svg", "label-vol.svg", "label-pan.svg", "label-res.svg", "label-cut-off.svg",
    "label-env-amt.svg", "button-label-mute.svg", "button-label-solo.svg",
    "title-edit-steps.svg", "title-export.svg", "title-steps-bold.svg", "title-mix-bold.svg",
    "label-texture.svg",
}

# Lettering drawings: file name -> text (weight and colour follow from the name).
LETTERING = {
    "button-label-clear.svg": "CLEAR", "button-label-edit.svg": "EDIT",
    "button-label-export.svg": "EXPORT", "button-label-load.svg": "LOAD",
    "button-label-mutate-clap.svg": "MUTATE CLAP", "button-label-mutate-crash.svg": "MUTATE CRASH",
    "button-label-mutate-hh-open.svg": "MUTATE HH OPEN", "button-label-mutate-hh.svg": "MUTATE HH",
    "button-label-mutate-kick.svg": "MUTATE KICK", "button-label-mutate-snare.svg": "MUTATE SNARE",
    "button-label-mutate-tom1.svg": "MUTATE TOM 1", "button-label-mutate-tom2.svg": "MUTATE TOM 2",
    "button-label-mutate-tom3.svg": "MUTATE TOM 3", "button-label-mutate.svg": "MUTATE",
    "button-label-mute.svg": "MUTE", "button-label-random.svg": "RANDOM",
    "button-label-reset.svg": "RESET", "button-label-save.svg": "SAVE",
    "button-label-solo.svg": "SOLO",
    "clap.svg": "CLAP", "crash.svg": "CRASH", "hh open.svg": "HH OPEN", "hh.svg": "HH",
    "kick.svg": "KICK", "snare.svg": "SNARE", "tom 1.svg": "TOM 1", "tom 2.svg": "TOM 2",
    "tom 3.svg": "TOM 3",
    "drumpad-clap.svg": "CLAP", "drumpad-crash.svg": "CRASH", "drumpad-hh-open.svg": "HH OPEN",
    "drumpad-hh.svg": "HH", "drumpad-kick.svg": "KICK", "drumpad-snare.svg": "SNARE",
    "drumpad-tom1.svg": "TOM 1", "drumpad-tom2.svg": "TOM 2", "drumpad-tom3.svg": "TOM 3",
    "label-1-bar.svg": "1 BAR", "label-2-bars.svg": "2 BARS", "label-amp.svg": "AMP",
    "label-bp.svg": "BP", "label-choke-bold.svg": "CHOKE", "label-crust.svg": "CRUST",
    "label-cut-off.svg": "CUT OFF", "label-distort.svg": "DISTORT", "label-drive.svg": "DRIVE",
    "label-env-amt-bold.svg": "ENV AMT", "label-env-amt.svg": "ENV AMT", "label-filter.svg": "FILTER",
    "label-fm.svg": "FM", "label-fuzz.svg": "FUZZ", "label-glue-bold.svg": "GLUE",
    "label-host.svg": "HOST", "label-hp.svg": "HP", "label-loop.svg": "LOOP", "label-lp.svg": "LP",
    "label-midi.svg": "MIDI", "label-mix.svg": "MIX", "label-new.svg": "NEW",
    "label-noise.svg": "NOISE", "label-nz.svg": "NZ", "label-off.svg": "OFF", "label-old.svg": "OLD",
    "label-on.svg": "ON", "label-osc-tight.svg": "OSC", "label-osc.svg": "OSC",
    "label-osc1.svg": "OSC 1", "label-osc2.svg": "OSC 2", "label-pan.svg": "PAN",
    "label-pink.svg": "PINK", "label-pitch-tight.svg": "PITCH", "label-pitch.svg": "PITCH",
    "label-pnk.svg": "PNK", "label-post.svg": "POST", "label-pre.svg": "PRE",
    "label-punch.svg": "PUNCH", "label-res.svg": "RES", "label-roll.svg": "ROLL",
    "label-seq.svg": "SEQ", "label-sequencer-semibold.svg": "SEQUENCER",
    "label-sequencer.svg": "SEQUENCER", "label-slice-bold.svg": "SLICE",
    "label-sounds-semibold.svg": "SOUNDS", "label-sounds.svg": "SOUNDS", "label-step.svg": "STEP",
    "label-steps.svg": "STEPS", "label-straight.svg": "STRAIGHT", "label-swing.svg": "SWING",
    "label-tail-bold.svg": "TAIL", "label-target-bold.svg": "TARGET", "label-texture.svg": "TEXTURE",
    "label-time-sig-2-4.svg": "2/4", "label-time-sig-3-4.svg": "3/4", "label-time-sig-4-4.svg": "4/4",
    "label-time-sig-5-4.svg": "5/4", "label-time-sig-6-8.svg": "6/8", "label-time-sig-7-8.svg": "7/8",
    "label-time-sig-12-8.svg": "12/8", "label-time-sig-bpm.svg": "BPM",
    "label-type-bold.svg": "TYPE", "label-velocity.svg": "VELOCITY", "label-vol.svg": "VOL",
    "label-white.svg": "WHITE", "label-wht.svg": "WHT", "label-x.svg": "X", "mutate.svg": "MUTATE",
    "title-a-bold.svg": "A", "title-blend.svg": "BLEND", "title-body-bold.svg": "BODY",
    "title-d-bold.svg": "D", "title-dirt.svg": "DIRT", "title-dynamics-bold.svg": "DYNAMICS",
    "title-dynamics.svg": "DYNAMICS", "title-edit-bold.svg": "EDIT", "title-edit-steps.svg": "EDIT STEPS",
    "title-edit.svg": "EDIT", "title-export.svg": "EXPORT", "title-filter.svg": "FILTER",
    "title-hard-sync-bold.svg": "HARD SYNC", "title-master.svg": "MASTER",
    "title-metallic-bold.svg": "METALLIC", "title-mix-bold.svg": "MIX", "title-mode-bold.svg": "MODE",
    "title-mode.svg": "MODE", "title-r-bold.svg": "R", "title-s-bold.svg": "S",
    "title-sculpt.svg": "SCULPT", "title-seq-length-bold.svg": "SEQ LENGTH",
    "title-seq-length.svg": "SEQ LENGTH", "title-snap-bold.svg": "SNAP",
    "title-sound-sources.svg": "SOUND SOURCES", "title-spread-bold.svg": "SPREAD",
    "title-steps-bold.svg": "STEPS", "title-texture-bold.svg": "TEXTURE", "title-texture.svg": "TEXTURE",
    "title-timbre.svg": "TIMBRE", "title-time-sig-bold.svg": "TIME SIG", "title-time-sig.svg": "TIME SIG",
    "title-time-swing-bold.svg": "SWING", "title-time-swing.svg": "SWING",
    "title-time-tempo-bold.svg": "TEMPO", "title-time-tempo.svg": "TEMPO",
}
for digit in range(10):
    LETTERING["label-time-sig-%d.svg" % digit] = str(digit)


def lettering_weight(name):
    if "-semibold" in name:
        return "SemiBold"
    if "-bold" in name or name.startswith("drumpad-"):
        return "Bold"
    if name.startswith("title-") or name.startswith("button-label-"):
        return "SemiBold"
    return "Medium"


def lettering_colour(name):
    if name in UNTINTED:
        if name.startswith("title-"):
            return OWN_TITLE
        if name.startswith("button-label-"):
            return OWN_BUTTON
        if name.startswith("label-"):
            return OWN_LABEL
        return OWN_DRUM
    if name.startswith("label-"):
        return TINT_GREY
    return TINT_WHITE


def make_lettering():
    for name, text in sorted(LETTERING.items()):
        tracking = -0.8 if "-tight" in name else 0.6
        lettering_svg(name, text, lettering_weight(name), lettering_colour(name), tracking)


# ------------------------------------------------------------------------------------------------
# drawn SVGs: icons, logo, scale

def shape_svg(name, width, height, body):
    write_svg(name, svg_document(body, (0, 0, width, height)))


def make_drawn_svgs():
    # The logo: the product name in bold with a teal bar under its first letters.
    parts, b = text_paths("TAMZO", "Bold", size=40.0, tracking=3.0)
    body = "".join('  <path fill="#FFFFFF" d="%s"/>\n' % d for d in parts)
    body += '  <rect x="%s" y="%s" width="%s" height="3" fill="#2FA79A"/>\n' % (fmt(b[0]), fmt(b[3] + 3), fmt((b[2] - b[0]) * 0.28))
    write_svg("tamzo-logo-3.svg", svg_document(body, (b[0], b[1], b[2], b[3] + 6)))

    # Chevron: a light arrow on a dark disc (its two greys are recoloured by the sequencer header).
    shape_svg("chevron-down.svg", 12, 12,
              '  <circle cx="6" cy="6" r="6" fill="#353535"/>\n'
              '  <path fill="none" stroke="#ADADAC" stroke-width="1.5" stroke-linecap="round" '
              'stroke-linejoin="round" d="M3.5 5 L6 7.5 L8.5 5"/>\n')
    shape_svg("prev.svg", 8, 12, '  <path fill="#7F7F7F" d="M7 0.5 L7 11.5 L0.5 6 Z"/>\n')
    shape_svg("next.svg", 8, 12, '  <path fill="#7F7F7F" d="M1 0.5 L1 11.5 L7.5 6 Z"/>\n')
    shape_svg("folder.svg", 16, 13,
              '  <path fill="#FFFFFF" d="M0 1.5 Q0 0 1.5 0 L5.5 0 L7 2 L14.5 2 Q16 2 16 3.5 L16 11.5 '
              'Q16 13 14.5 13 L1.5 13 Q0 13 0 11.5 Z"/>\n')

    # Browser tab icons: black, two greys and white only (the browser retints exactly these).
    shape_svg("icon-patch.svg", 16, 16,
              '  <rect x="0" y="4" width="11" height="12" rx="1.5" fill="#A0A0A0"/>\n'
              '  <rect x="4" y="0" width="12" height="10" rx="1.5" fill="#ADADAD"/>\n'
              '  <rect x="6" y="2" width="8" height="6" rx="1" fill="#000000"/>\n'
              '  <rect x="2" y="12" width="7" height="2" fill="#FFFFFF"/>\n')
    shape_svg("icon-kit.svg", 16, 16,
              '  <circle cx="5" cy="10" r="5" fill="#A0A0A0"/>\n'
              '  <circle cx="5" cy="10" r="2" fill="#000000"/>\n'
              '  <circle cx="12" cy="5" r="4" fill="#ADADAD"/>\n'
              '  <circle cx="12" cy="5" r="1.5" fill="#FFFFFF"/>\n')
    shape_svg("icon-drum.svg", 16, 16,
              '  <ellipse cx="8" cy="5" rx="7.5" ry="3" fill="#ADADAD"/>\n'
              '  <path fill="#A0A0A0" d="M0.5 5 L0.5 12 Q8 17 15.5 12 L15.5 5 Q8 10 0.5 5 Z"/>\n'
              '  <ellipse cx="8" cy="5" rx="5" ry="1.6" fill="#FFFFFF"/>\n'
              '  <path fill="#000000" d="M4 8.5 L5 8.8 L5 13.6 L4 13.2 Z M11 8.8 L12 8.5 L12 13.2 L11 13.6 Z"/>\n')
    shape_svg("icon-sequencer.svg", 16, 16,
              '  <rect x="0" y="0" width="16" height="16" rx="2" fill="#000000"/>\n'
              '  <rect x="2" y="6" width="2.5" height="8" fill="#A0A0A0"/>\n'
              '  <rect x="5.5" y="3" width="2.5" height="11" fill="#ADADAD"/>\n'
              '  <rect x="9" y="8" width="2.5" height="6" fill="#FFFFFF"/>\n'
              '  <rect x="12.5" y="5" width="2" height="9" fill="#A0A0A0"/>\n')

    # The view switcher's icons, white (drawn as authored at full or reduced opacity).
    shape_svg("icon-sounds.svg", 14, 14,
              '  <path fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" '
              'd="M1 7 L3 7 L4.5 2 L7 12 L9.5 4 L11 7 L13 7"/>\n')
    shape_svg("icon-random.svg", 14, 14,
              '  <rect x="0.75" y="0.75" width="12.5" height="12.5" rx="2.5" fill="none" stroke="#FFFFFF" stroke-width="1.5"/>\n'
              '  <circle cx="4.5" cy="4.5" r="1.3" fill="#FFFFFF"/>\n'
              '  <circle cx="9.5" cy="9.5" r="1.3" fill="#FFFFFF"/>\n'
              '  <circle cx="7" cy="7" r="1.3" fill="#FFFFFF"/>\n')
    shape_svg("icon-mutate.svg", 14, 14,
              '  <path fill="#A19F9F" d="M7 0 L8.6 5.4 L14 7 L8.6 8.6 L7 14 L5.4 8.6 L0 7 L5.4 5.4 Z"/>\n')

    # The fader scale: tick marks down the right of the track, long ones at the ends and centre.
    ticks = []
    count = 21
    for i in range(count):
        y = 6.363636 * 2 + i * (247.43939 - 6.363636) * 2 / (count - 1)
        long_tick = i in (0, count // 2, count - 1)
        w = 22 if long_tick else 12
        ticks.append('  <rect x="4" y="%s" width="%d" height="2" fill="#A3A3A3"/>\n' % (fmt(y - 1), w))
    shape_svg("slider-scale.svg", 64, 508, "".join(ticks))


# ------------------------------------------------------------------------------------------------
# PNG art

FACE = rgba("1f1f21")
FACE_HOVER = rgba("27282a")
FACE_ACTIVE = rgba("161617")
FACE_ON = rgba("173230")
EDGE = rgba("38393c")
EDGE_ON = rgba("2f6f66")
SHADOW = (0, 0, 0, 150)


def button_face(w, face_h, shadow_h, face, edge, left_round, right_round, inset_light=True):
    """A face of face_h rows with a darker shadow band of shadow_h rows under it (2x art)."""
    h = face_h + shadow_h
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    r = 6
    ext_l = 0 if left_round else r + 2
    ext_r = 0 if right_round else r + 2
    rrect(d, (-ext_l, 3, w + ext_r, h), r, fill=SHADOW)
    rrect(d, (-ext_l, 0, w + ext_r, face_h), r, fill=face, outline=edge, width=2)
    if inset_light:
        top = tuple(min(255, c + 14) for c in face[:3]) + (255,)
        d.line(((-ext_l + r) * SS, 3 * SS, (w + ext_r - r) * SS, 3 * SS), fill=top, width=SS)
    return finish(img, w, h)


def make_action_buttons():
    # 78 rows: a 64-row face and a 14-row shadow, drawn as 32 + 7 pixels; caps 40 wide, drawn as 20.
    states = {"": (FACE, EDGE), "-hover": (FACE_HOVER, rgba("46474a")),
              "-active": (FACE_ACTIVE, rgba("2c2d30")), "-on": (FACE_ON, EDGE_ON)}
    for suffix, (face, edge) in states.items():
        save_png(button_face(40, 64, 14, face, edge, True, False), "binary", "button-left%s.png" % suffix)
        save_png(button_face(8, 64, 14, face, edge, False, False), "binary", "button-centre%s.png" % suffix)
        save_png(button_face(40, 64, 14, face, edge, False, True), "binary", "button-right%s.png" % suffix)
    # The modal face and the selected-segment fallback: plain stretched panels.
    save_png(vertical_gradient(64, 64, rgba("2a2a2c"), rgba("1b1b1d")), "binary", "button.png")
    save_png(vertical_gradient(64, 64, rgba("1f4a45"), rgba("143330")), "binary", "button-current.png")


def make_segmented():
    # Large style: 62 face rows and 10 shadow rows; small style: 64 face rows and 10 shadow rows.
    face_default, face_hover = rgba("1d1e20"), rgba("252629")
    face_sel, face_sel_hover = rgba("163532"), rgba("1b3f3b")
    edge, edge_sel = rgba("36373a"), rgba("2f6f66")

    # A set's outer end is rounded; where it meets the other set's segment it is square.
    def slices(prefix, face_h, variants, name_fmt):
        for variant, (face, e) in variants.items():
            for part, size in (("left", 16), ("centre", 8), ("right", 16)):
                outer_left = part == "left" and prefix == "left"
                outer_right = part == "right" and prefix == "right"
                img = button_face(size, face_h, 10, face, e, outer_left, outer_right)
                save_png(img, "segmented", name_fmt % (prefix, part, variant))

    large = {"": (face_default, edge), "-hover": (face_hover, rgba("46474a")),
             "-selected": (face_sel, edge_sel), "-selected-hover": (face_sel_hover, rgba("3a8479"))}
    for side in ("left", "right"):
        slices(side, 62, large, "%s-segmented-control-%s%s.png")
    small = {"": (face_default, edge), "-selected": (face_sel, edge_sel)}
    for side in ("left", "right"):
        slices(side, 64, small, "%s-segmented-control-small-%s%s.png")
    for part, round_l, round_r in (("left", False, False), ("right", False, False)):
        for variant, (face, e) in small.items():
            img = button_face(16, 64, 10, face, e, round_l, round_r)
            save_png(img, "segmented", "centre-segmented-control-small-%s%s.png" % (part, variant))

    # The misspelt slices are kept as their names stand; they carry the same art.
    misspelt = {
        "left-segmented-contol-%s%s.png": ("left", ["centre-hover", "centre-selected-hover", "centre-selected",
                                                     "left-hover", "left-selected-hover", "left-selected",
                                                     "right-hover", "right-selected-hover", "right-selected"]),
        "right-segmented-contol-%s%s.png": ("right", ["centre-hover", "centre-selected-hover", "centre",
                                                       "left-hover", "left-selected-hover", "left",
                                                       "right-hover", "right-selected-hover", "right-selected",
                                                       "right"]),
    }
    for pattern, (side, names) in misspelt.items():
        for n in names:
            part, _, variant = n.partition("-")
            src = out("segmented", "%s-segmented-control-%s%s.png" % (side, part, ("-" + variant) if variant else ""))
            Image.open(src).save(out("segmented", pattern % (part, ("-" + variant) if variant else "")))
    Image.open(out("segmented", "left-segmented-control-left-selected.png")).save(
        out("segmented", "left-segmented-conttol-left-selected.png"))


def make_pads():
    w, h = 234, 240
    looks = {
        "drum-pad.png": (rgba("232427"), rgba("1a1b1d"), rgba("37383b"), None),
        "drum-pad-hover.png": (rgba("2a2b2e"), rgba("1f2022"), rgba("46474b"), None),
        "drum-pad-active.png": (rgba("1a1b1d"), rgba("141516"), rgba("505155"), None),
        "drum-pad-selected.png": (rgba("163a36"), rgba("10292a"), rgba("2f7a70"), rgba("2fa79a", 70)),
        "drum-pad-selected-hover.png": (rgba("1a433e"), rgba("12302f"), rgba("3a8d81"), rgba("2fa79a", 90)),
        "drum-pad-selected-active.png": (rgba("12302d"), rgba("0e2423"), rgba("46a394"), rgba("2fa79a", 120)),
    }
    for name, (top, bottom, edge, glow) in looks.items():
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        rrect(d, (4, 8, w - 4, h - 2), 14, fill=(0, 0, 0, 140))
        face = vertical_gradient((w - 8) * SS, (h - 14) * SS, top, bottom)
        mask = Image.new("L", face.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, face.size[0] - 1, face.size[1] - 1), radius=14 * SS, fill=255)
        img.paste(face, (4 * SS, 2 * SS), mask)
        rrect(d, (4, 2, w - 4, h - 12), 14, outline=edge, width=2)
        if glow is not None:
            d.line((24 * SS, 6 * SS, (w - 24) * SS, 6 * SS), fill=glow, width=2 * SS)
        save_png(finish(img, w, h), "binary", name)


def make_knob():
    w, h = 146, 140
    cx, cy, r = 73, 57, 57
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.ellipse(((cx - r) * SS, (cy - r + 8) * SS, (cx + r) * SS, (cy + r + 8) * SS), fill=(0, 0, 0, 120))
    cap = vertical_gradient(2 * r * SS, 2 * r * SS, rgba("3a3b3f"), rgba("1c1d20"))
    mask = Image.new("L", cap.size, 0)
    ImageDraw.Draw(mask).ellipse((0, 0, cap.size[0] - 1, cap.size[1] - 1), fill=255)
    img.paste(cap, ((cx - r) * SS, (cy - r) * SS), mask)
    d.ellipse(((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS), outline=rgba("4a4b50"), width=2 * SS)
    d.ellipse(((cx - r + 10) * SS, (cy - r + 10) * SS, (cx + r - 10) * SS, (cy + r - 10) * SS),
              outline=rgba("2b2c30"), width=2 * SS)
    save_png(finish(img, w, h), "binary", "knob.png")


def make_sliders():
    # Fader track 48 x 540 (24 x 270 drawn) and knob 80 x 144 (40 x 72 drawn).
    img = canvas(48, 540)
    d = ImageDraw.Draw(img)
    rrect(d, (14, 6, 34, 534), 10, fill=rgba("0b0b0c"), outline=rgba("303134"), width=2)
    save_png(finish(img, 48, 540), "binary", "slider-background.png")
    img = canvas(80, 144)
    d = ImageDraw.Draw(img)
    rrect(d, (6, 10, 74, 140), 8, fill=(0, 0, 0, 130))
    face = vertical_gradient(68 * SS, 124 * SS, rgba("4a4b4f"), rgba("26272a"))
    mask = Image.new("L", face.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, face.size[0] - 1, face.size[1] - 1), radius=8 * SS, fill=255)
    img.paste(face, (6 * SS, 4 * SS), mask)
    d.line((14 * SS, 66 * SS, 66 * SS, 66 * SS), fill=rgba("d0d0d0"), width=3 * SS)
    save_png(finish(img, 80, 144), "binary", "slider-knob.png")

    # The two-way switch: background 116 x 36 and switch 72 x 52.
    img = canvas(116, 36)
    rrect(ImageDraw.Draw(img), (2, 2, 114, 34), 14, fill=rgba("0b0b0c"), outline=rgba("303134"), width=2)
    save_png(finish(img, 116, 36), "select", "select-background.png")
    img = canvas(72, 52)
    d = ImageDraw.Draw(img)
    d.ellipse((10 * SS, 8 * SS, 62 * SS, 50 * SS), fill=(0, 0, 0, 130))
    d.ellipse((12 * SS, 2 * SS, 60 * SS, 46 * SS), fill=rgba("4a4b4f"), outline=rgba("6a6b70"), width=2 * SS)
    save_png(finish(img, 72, 52), "select", "select-switch.png")

    # The on/off toggle: 156 x 136, the on frame above the off frame.
    img = canvas(156, 136)
    d = ImageDraw.Draw(img)
    for frame, on in ((0, True), (1, False)):
        y = frame * 68
        rrect(d, (6, y + 8, 150, y + 62), 26, fill=rgba("0b0b0c"), outline=rgba("303134"), width=2)
        knob_x = 96 if on else 14
        d.ellipse((knob_x * SS, (y + 12) * SS, (knob_x + 46) * SS, (y + 58) * SS),
                  fill=rgba("2fa79a") if on else rgba("4a4b4f"))
    save_png(finish(img, 156, 136), "binary", "buttons-toggle.png")

    for name, on in (("toggle-left.png", False), ("toggle-right.png", True)):
        img = canvas(40, 40)
        rrect(ImageDraw.Draw(img), (2, 2, 38, 38), 6, fill=rgba("2fa79a") if on else rgba("26272a"))
        save_png(finish(img, 40, 40), "binary", name)


def make_textures():
    # Dark grain: mostly transparent, so the fill colour shows through.
    save_png(grain(256, 256, 11, 40, 40, 6, 40, density=0.55), "binary", "texture-dark.png")
    # Section texture, drawn at a quarter of its size.
    save_png(grain(512, 512, 12, 70, 50, 8, 36, density=0.5), "binary", "texture-section.png")
    # Light-grey grain for knob arcs and slider fills, drawn at half size.
    lg = grain(256, 256, 13, 156, 26, 255, 255).filter(ImageFilter.GaussianBlur(0.6))
    lg.convert("RGB").save(out("lightgrey", "light-grey-texture-new.jpg"), "JPEG", quality=88)
    save_png(grain(256, 256, 14, 150, 22, 255, 255), "lightgrey", "light-grey-texture.png")
    # Distressed lane textures: grey scratches and specks on transparency.
    for lane in range(1, 7):
        rnd = random.Random(100 + lane)
        img = Image.new("RGBA", (148, 148), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        for _ in range(140 + lane * 20):
            x, y = rnd.randint(0, 147), rnd.randint(0, 147)
            g = rnd.randint(60, 170)
            if rnd.random() < 0.3:
                d.line((x, y, x + rnd.randint(-14, 14), y + rnd.randint(-4, 4)), fill=(g, g, g, rnd.randint(30, 90)))
            else:
                d.point((x, y), fill=(g, g, g, rnd.randint(40, 120)))
        save_png(img, "distressed", "distressed-texture-lane-%d.png" % lane)
    # The teal backdrop.
    img = vertical_gradient(256, 256, rgba("0f3a36"), rgba("0a2624")).convert("RGB")
    img.save(out("binary", "teal-bg.jpg"), "JPEG", quality=90)


def make_misc():
    img = canvas(64, 64)
    d = ImageDraw.Draw(img)
    for i in range(8):
        a = 255 - i * 30
        d.ellipse(((8 + i * 2) * SS, (8 + i * 2) * SS, (56 - i * 2) * SS, (56 - i * 2) * SS),
                  fill=(255, 96 + i * 16, 48, max(a // 3, 10)))
    save_png(finish(img, 64, 64), "binary", "heat.png")
    img = canvas(24, 24)
    ImageDraw.Draw(img).ellipse((4 * SS, 4 * SS, 20 * SS, 20 * SS), fill=rgba("2fa79a"))
    save_png(finish(img, 24, 24).filter(ImageFilter.GaussianBlur(1.0)), "binary", "mutate-indicator.png")
    # The section divider: drawn at half size, tiled along the frame.
    img = Image.new("RGBA", (64, 2), rgba("2b2d2f"))
    img.putpixel((0, 1), rgba("141516"))
    for x in range(64):
        img.putpixel((x, 1), rgba("141516"))
    save_png(img, "binary", "section-dividing-line.png")


def make_waveform_icons():
    shapes = {
        "saw-icon.png": [(2, 16), (2, 4), (15, 16), (15, 4), (28, 16)],
        "sqr-icon.png": [(2, 16), (2, 4), (15, 4), (15, 16), (28, 16), (28, 4)],
        "tri-icon.png": [(2, 16), (9, 4), (16, 16), (23, 4), (28, 10)],
    }
    for name, points in shapes.items():
        img = canvas(30, 20)
        ImageDraw.Draw(img).line([(x * SS, y * SS) for x, y in points], fill=(255, 255, 255, 255), width=2 * SS, joint="curve")
        save_png(finish(img, 30, 20), "waveform", name)
    img = canvas(30, 20)
    pts = [((2 + i * 26 / 60) * SS, (10 - 6 * math.sin(i / 60 * 4 * math.pi)) * SS) for i in range(61)]
    ImageDraw.Draw(img).line(pts, fill=(255, 255, 255, 255), width=2 * SS, joint="curve")
    save_png(finish(img, 30, 20), "waveform", "sin-icon.png")


def make_transport():
    for name, play in (("play-button.png", True), ("stop-button.png", False)):
        img = canvas(154, 154)
        d = ImageDraw.Draw(img)
        d.ellipse((6 * SS, 12 * SS, 148 * SS, 154 * SS), fill=(0, 0, 0, 130))
        d.ellipse((6 * SS, 4 * SS, 148 * SS, 146 * SS), fill=rgba("242528"), outline=rgba("3c3d41"), width=3 * SS)
        if play:
            d.polygon([(62 * SS, 48 * SS), (62 * SS, 102 * SS), (106 * SS, 75 * SS)], fill=rgba("a3a3a3"))
        else:
            d.rectangle((55 * SS, 53 * SS, 99 * SS, 97 * SS), fill=rgba("a3a3a3"))
        save_png(finish(img, 154, 154), "playback", name)


def make_chrome():
    # Section frame pieces, drawn 1:1: 16-pixel corners and edges, a dark centre tile.
    fill, edge, light = rgba("181a1b"), rgba("2a2d2f"), rgba("202324")
    size = 16
    big = canvas(3 * size, 3 * size)
    d = ImageDraw.Draw(big)
    rrect(d, (0, 0, 3 * size, 3 * size), 7, fill=fill, outline=edge, width=1)
    d.line((8 * SS, 1.5 * SS, (3 * size - 8) * SS, 1.5 * SS), fill=light, width=SS)
    frame = finish(big, 3 * size, 3 * size)
    names = {
        (0, 0): "section-top-left-corner.png", (1, 0): "section-top-centre.png",
        (2, 0): "section-top-right-corner.png", (0, 1): "section-centre-left-corner.png",
        (1, 1): "section-bg-tile.png", (2, 1): "section-centre-right-corner.png",
        (0, 2): "section-bottom-left-corner.png", (1, 2): "section-bottom-centre.png",
        (2, 2): "section-bottom-right-corner.png",
    }
    for (cx, cy), name in names.items():
        save_png(frame.crop((cx * size, cy * size, (cx + 1) * size, (cy + 1) * size)), "chrome", name)


def make_settings_cog():
    """The 26 x 26 grey cog that the image lookup carries inline, written as base64 text."""
    import base64
    import io
    img = canvas(26, 26)
    d = ImageDraw.Draw(img)
    grey = (149, 147, 147, 255)
    cx = cy = 13 * SS
    for i in range(8):
        a = i * math.pi / 4
        pts = []
        for da, r in ((-0.2, 8.0), (-0.13, 11.5), (0.13, 11.5), (0.2, 8.0)):
            pts.append((cx + math.cos(a + da) * r * SS, cy + math.sin(a + da) * r * SS))
        d.polygon(pts, fill=grey)
    d.ellipse((cx - 8.5 * SS, cy - 8.5 * SS, cx + 8.5 * SS, cy + 8.5 * SS), fill=grey)
    d.ellipse((cx - 3.5 * SS, cy - 3.5 * SS, cx + 3.5 * SS, cy + 3.5 * SS), fill=(0, 0, 0, 0))
    buffer = io.BytesIO()
    finish(img, 26, 26).save(buffer, "PNG", optimize=True)
    text = base64.b64encode(buffer.getvalue()).decode("ascii")
    lines = [text[i:i + 96] for i in range(0, len(text), 96)]
    with open(os.path.join(ROOT, "src", "ui", "kit", "SettingsIconData.h"), "w") as fh:
        fh.write("#pragma once\n\n// Written by scripts/art/make_ui_art.py: a 26 x 26 grey cog as base64 PNG.\n")
        fh.write("namespace tamzo::ui\n{\ninline constexpr const char* settingsIconBase64 =\n")
        fh.write("\n".join('    "%s"' % line for line in lines))
        fh.write(";\n}\n")


def main():
    make_settings_cog()
    make_lettering()
    make_drawn_svgs()
    make_action_buttons()
    make_segmented()
    make_pads()
    make_knob()
    make_sliders()
    make_textures()
    make_misc()
    make_waveform_icons()
    make_transport()
    make_chrome()
    return 0


if __name__ == "__main__":
    sys.exit(main())
