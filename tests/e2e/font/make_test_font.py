# Makes vel_e2e_box.ttf, the font the font tests install: two box glyphs,
# no outline taken from any other font. Run with Debian's python3-fonttools:
#   /usr/bin/python3 make_test_font.py
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def box(w, h):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, h)); pen.lineTo((w - 50, h)); pen.lineTo((w - 50, 0)); pen.closePath()
    return pen.glyph()

fb = FontBuilder(1000, isTTF=True)
names = [".notdef", "space", "A"]
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x20: "space", 0x41: "A"})
empty = TTGlyphPen(None).glyph()
fb.setupGlyf({".notdef": box(500, 700), "space": empty, "A": box(600, 700)})
fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "A": (600, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Vel E2E Box", "styleName": "Regular",
                   "copyright": "Generated for the installer's tests; public domain"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save("vel_e2e_box.ttf")
