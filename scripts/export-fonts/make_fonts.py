#!/usr/bin/env python3
"""Makes the 58 export font files (20 families) and their licences in one folder.

Families packaged by Debian are copied from /usr/share/fonts; the others come from the font packages
installed beside this script, whose web fonts are split per script: each style's subsets are converted
from WOFF2 and merged into one face. Usage: make_fonts.py OUTPUT_DIR
"""
import gzip
import pathlib
import shutil
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

HERE = pathlib.Path(__file__).resolve().parent
PACKAGES = HERE / "node_modules" / "@fontsource"
DEBIAN = pathlib.Path("/usr/share/fonts")

# family: (Debian package, {style: file under /usr/share/fonts})
DEBIAN_FAMILIES = {
    "PT Serif": ("fonts-paratype", {"Regular": "truetype/paratype/PTF55F.ttf", "Italic": "truetype/paratype/PTF56F.ttf",
                                    "Bold": "truetype/paratype/PTF75F.ttf"}),
    "Gentium Book Plus": ("fonts-sil-gentiumplus", {
        "Regular": "truetype/gentiumplus/GentiumBookPlus-Regular.ttf",
        "Italic": "truetype/gentiumplus/GentiumBookPlus-Italic.ttf",
        "Bold": "truetype/gentiumplus/GentiumBookPlus-Bold.ttf"}),
    "Noto Serif": ("fonts-noto-core", {"Regular": "truetype/noto/NotoSerif-Regular.ttf",
                                       "Italic": "truetype/noto/NotoSerif-Italic.ttf",
                                       "Bold": "truetype/noto/NotoSerif-Bold.ttf"}),
    "Open Sans": ("fonts-open-sans", {"Regular": "truetype/open-sans/OpenSans-Regular.ttf",
                                      "Italic": "truetype/open-sans/OpenSans-Italic.ttf",
                                      "Bold": "truetype/open-sans/OpenSans-Bold.ttf"}),
    "Lato": ("fonts-lato", {"Regular": "truetype/lato/Lato-Regular.ttf", "Italic": "truetype/lato/Lato-Italic.ttf",
                            "Bold": "truetype/lato/Lato-Bold.ttf"}),
    "Inter": ("fonts-inter", {"Regular": "opentype/inter/Inter-Regular.otf", "Italic": "opentype/inter/Inter-Italic.otf",
                              "Bold": "opentype/inter/Inter-Bold.otf"}),
}

THREE = ("Regular", "Italic", "Bold")
# family: (package name, styles)
PACKAGE_FAMILIES = {
    "EB Garamond": ("eb-garamond", ("Regular", "Italic")),
    "Crimson Pro": ("crimson-pro", THREE),
    "Lora": ("lora", THREE),
    "Libre Baskerville": ("libre-baskerville", THREE),
    "Merriweather": ("merriweather", THREE),
    "Source Serif 4": ("source-serif-4", THREE),
    "Spectral": ("spectral", THREE),
    "Cormorant Garamond": ("cormorant-garamond", THREE),
    "Alegreya": ("alegreya", THREE),
    "Bitter": ("bitter", THREE),
    "Playfair Display": ("playfair-display", THREE),
    "Cinzel": ("cinzel", ("Regular", "Bold")),
    "Cormorant": ("cormorant", THREE),
    "Source Sans 3": ("source-sans-3", THREE),
}

STYLE_FILES = {"Regular": "400-normal", "Italic": "400-italic", "Bold": "700-normal"}


def file_stem(family, style):
    return family.replace(" ", "") + "-" + style


def merged_face(package, style):
    files = sorted((PACKAGES / package / "files").glob(f"{package}-*-{STYLE_FILES[style]}.woff2"))
    if not files:
        raise SystemExit(f"make_fonts: no {STYLE_FILES[style]} files in @fontsource/{package}")
    # Latin first, so that its glyphs keep their names and its tables lead the merge.
    files.sort(key=lambda path: (0 if f"-latin-{STYLE_FILES[style]}" in path.name else 1, path.name))
    faces = []
    for path in files:
        face = TTFont(path)
        face.flavor = None
        faces.append(face)
    if len(faces) == 1:
        return faces[0]
    try:
        return Merger().merge(faces)
    except Exception as error:  # a subset the merger cannot combine: keep the Latin face alone
        print(f"make_fonts: {package} {style}: using the Latin subset only ({error})", file=sys.stderr)
        return faces[0]


def set_names(face, family, style):
    """Names the face by its family and style: the web fonts carry the names of the instance they were cut from."""
    names = face["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    full = family if style == "Regular" else f"{family} {style}"
    postscript = file_stem(family, style)
    for name_id, text in ((1, family), (2, style), (3, postscript), (4, full), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)


def main():
    out = pathlib.Path(sys.argv[1])
    licences = out / "licences"
    if out.exists():
        shutil.rmtree(out)
    licences.mkdir(parents=True)
    count = 0
    for family, (debian_package, styles) in DEBIAN_FAMILIES.items():
        for style, relative in styles.items():
            source = DEBIAN / relative
            shutil.copyfile(source, out / (file_stem(family, style) + source.suffix))
            count += 1
        shutil.copyfile(pathlib.Path("/usr/share/doc") / debian_package / "copyright",
                        licences / (family.replace(" ", "") + ".copyright.txt"))
    for family, (package, styles) in PACKAGE_FAMILIES.items():
        for style in styles:
            face = merged_face(package, style)
            set_names(face, family, style)
            face.save(out / (file_stem(family, style) + ".ttf"))
            count += 1
        shutil.copyfile(PACKAGES / package / "LICENSE", licences / (family.replace(" ", "") + ".LICENSE.txt"))
    if count != 58:
        raise SystemExit(f"make_fonts: made {count} font files, expected 58")
    print(f"make_fonts: {count} font files in {out}")


if __name__ == "__main__":
    main()
