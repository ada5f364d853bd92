#!/usr/bin/python3
"""Joins the carried font's common files into a few faces per weight.

    merge-fonts.py noto-serif-sc-merge.json OUT_DIR

The list (written by make-font-css.mjs) names, for each output file, the
package's files it joins. The joined face must draw every character exactly
as the files it replaces: after joining, each input's characters, advances
and variation sequences are compared with the result, and any difference
stops the build.
"""

import json
import logging
import os
import sys
from concurrent.futures import ProcessPoolExecutor

from fontTools.merge import Merger, Options
from fontTools.merge.cmap import computeMegaGlyphOrder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def new_glyph_names(fonts):
    """Each input's glyph order as renamed in the joined font (the merger
    gives clashing names a suffix, in input order)."""

    class Holder:
        pass

    orders = [list(f.getGlyphOrder()) for f in fonts]
    computeMegaGlyphOrder(Holder(), orders)
    return [dict(zip(f.getGlyphOrder(), order)) for f, order in zip(fonts, orders)]


def variation_sequences(font):
    for table in font["cmap"].tables:
        if table.format == 14:
            for selector, entries in table.uvsDict.items():
                for base, glyph in entries:
                    yield selector, base, glyph


def add_variation_sequences(joined, fonts, renames):
    """The merger keeps only the plain character maps; the variation
    sequences (a punctuation mark's centred form, say) are carried over
    with their glyphs' new names."""
    uvs = {}
    for font, rename in zip(fonts, renames):
        for selector, base, glyph in variation_sequences(font):
            uvs.setdefault(selector, []).append((base, None if glyph is None else rename[glyph]))
    if not uvs:
        return
    table = CmapSubtable.newSubtable(14)
    table.platformID, table.platEncID, table.language = 0, 5, 0xFF
    table.cmap = {}
    table.uvsDict = uvs
    joined["cmap"].tables.append(table)


def outline(glyph_set, name):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.value


def check(joined, names, fonts, renames):
    cmap = joined.getBestCmap()
    glyphs = joined.getGlyphSet()
    joined_uvs = set(variation_sequences(joined))
    for name, font, rename in zip(names, fonts, renames):
        own = font.getGlyphSet()
        for code, glyph in font.getBestCmap().items():
            mine = cmap.get(code)
            if mine is None:
                raise SystemExit(f"{name}: U+{code:04X} is missing from the joined face")
            if font["hmtx"][glyph] != joined["hmtx"][mine] or font["vmtx"][glyph] != joined["vmtx"][mine]:
                raise SystemExit(f"{name}: U+{code:04X} has other advances in the joined face")
            if outline(own, glyph) != outline(glyphs, mine):
                raise SystemExit(f"{name}: U+{code:04X} is drawn differently in the joined face")
        for selector, base, glyph in variation_sequences(font):
            if (selector, base, None if glyph is None else rename[glyph]) not in joined_uvs:
                raise SystemExit(f"{name}: the sequence U+{base:04X} U+{selector:04X} is missing from the joined face")
    for key in ("unitsPerEm",):
        if any(getattr(f["head"], key) != getattr(joined["head"], key) for f in fonts):
            raise SystemExit(f"the joined face's {key} differs")
    for key in ("ascent", "descent", "lineGap"):
        if any(getattr(f["hhea"], key) != getattr(joined["hhea"], key) for f in fonts):
            raise SystemExit(f"the joined face's line metrics ({key}) differ")


def join(source_dir, out_dir, merge):
    paths = [os.path.join(source_dir, name) for name in merge["inputs"]]
    fonts = [TTFont(p) for p in paths]
    renames = new_glyph_names(fonts)
    joined = Merger(options=Options(drop_tables=[])).merge(paths)
    add_variation_sequences(joined, fonts, renames)
    check(joined, merge["inputs"], fonts, renames)
    joined.flavor = "woff2"
    target = os.path.join(out_dir, merge["output"])
    joined.save(target + ".part")
    os.replace(target + ".part", target)
    return f"{merge['output']}: {len(paths)} files, {joined['maxp'].numGlyphs} glyphs, {os.path.getsize(target) // 1024} KiB"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    listing, out_dir = sys.argv[1], sys.argv[2]
    with open(listing, encoding="utf-8") as f:
        plan = json.load(f)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(listing))))
    source_dir = os.path.join(root, plan["from"])
    os.makedirs(out_dir, exist_ok=True)
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    with ProcessPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for line in pool.map(join, [source_dir] * len(plan["merges"]), [out_dir] * len(plan["merges"]), plan["merges"]):
            print(line)


if __name__ == "__main__":
    main()
