#!/usr/bin/env python3
"""Makes the export font files (20 families, each in regular, italic, bold and bold italic where the
family publishes them) and their licences in one folder, the CJK fallback faces in another, and the
faces of Arabic, Hebrew, Devanagari, Thai and emoji in a folder each beside them.

Families packaged by Debian are copied from /usr/share/fonts; the others come from the font packages
installed beside this script, whose web fonts are split per script: each style's subsets are converted
from WOFF2 and merged into one face. Every face is checked for its family, weight and slant afterwards.
Usage: make_fonts.py OUTPUT_DIR CJK_OUTPUT_DIR
"""
import gzip
import os
import pathlib
import shutil
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTCollection, TTFont

HERE = pathlib.Path(__file__).resolve().parent
PACKAGES = HERE / "node_modules" / "@fontsource"
DEBIAN = pathlib.Path("/usr/share/fonts")

# family: (Debian package, {style: file under /usr/share/fonts})
DEBIAN_FAMILIES = {
    "PT Serif": ("fonts-paratype", {"Regular": "truetype/paratype/PTF55F.ttf", "Italic": "truetype/paratype/PTF56F.ttf",
                                    "Bold": "truetype/paratype/PTF75F.ttf",
                                    "BoldItalic": "truetype/paratype/PTF76F.ttf"}),
    "Gentium Book Plus": ("fonts-sil-gentiumplus", {
        "Regular": "truetype/gentiumplus/GentiumBookPlus-Regular.ttf",
        "Italic": "truetype/gentiumplus/GentiumBookPlus-Italic.ttf",
        "Bold": "truetype/gentiumplus/GentiumBookPlus-Bold.ttf",
        "BoldItalic": "truetype/gentiumplus/GentiumBookPlus-BoldItalic.ttf"}),
    "Noto Serif": ("fonts-noto-core", {"Regular": "truetype/noto/NotoSerif-Regular.ttf",
                                       "Italic": "truetype/noto/NotoSerif-Italic.ttf",
                                       "Bold": "truetype/noto/NotoSerif-Bold.ttf",
                                       "BoldItalic": "truetype/noto/NotoSerif-BoldItalic.ttf"}),
    "Open Sans": ("fonts-open-sans", {"Regular": "truetype/open-sans/OpenSans-Regular.ttf",
                                      "Italic": "truetype/open-sans/OpenSans-Italic.ttf",
                                      "Bold": "truetype/open-sans/OpenSans-Bold.ttf",
                                      "BoldItalic": "truetype/open-sans/OpenSans-BoldItalic.ttf"}),
    "Lato": ("fonts-lato", {"Regular": "truetype/lato/Lato-Regular.ttf", "Italic": "truetype/lato/Lato-Italic.ttf",
                            "Bold": "truetype/lato/Lato-Bold.ttf", "BoldItalic": "truetype/lato/Lato-BoldItalic.ttf"}),
    "Inter": ("fonts-inter", {"Regular": "opentype/inter/Inter-Regular.otf", "Italic": "opentype/inter/Inter-Italic.otf",
                              "Bold": "opentype/inter/Inter-Bold.otf", "BoldItalic": "opentype/inter/Inter-BoldItalic.otf"}),
}

FOUR = ("Regular", "Italic", "Bold", "BoldItalic")
# family: (package name, styles)
PACKAGE_FAMILIES = {
    "EB Garamond": ("eb-garamond", FOUR),
    "Crimson Pro": ("crimson-pro", FOUR),
    "Lora": ("lora", FOUR),
    "Libre Baskerville": ("libre-baskerville", FOUR),
    "Merriweather": ("merriweather", FOUR),
    "Source Serif 4": ("source-serif-4", FOUR),
    "Spectral": ("spectral", FOUR),
    "Cormorant Garamond": ("cormorant-garamond", FOUR),
    "Alegreya": ("alegreya", FOUR),
    "Bitter": ("bitter", FOUR),
    "Playfair Display": ("playfair-display", FOUR),
    # Roman capitals: the family publishes no italic.
    "Cinzel": ("cinzel", ("Regular", "Bold")),
    "Cormorant": ("cormorant", FOUR),
    "Source Sans 3": ("source-sans-3", FOUR),
}

STYLE_FILES = {"Regular": "400-normal", "Italic": "400-italic", "Bold": "700-normal", "BoldItalic": "700-italic"}
# style: (weight class, italic)
STYLE_SHAPE = {"Regular": (400, False), "Italic": (400, True), "Bold": (700, False), "BoldItalic": (700, True)}
STYLE_NAMES = {"Regular": "Regular", "Italic": "Italic", "Bold": "Bold", "BoldItalic": "Bold Italic"}
EXPECTED_FILES = sum(len(styles) for _, styles in DEBIAN_FAMILIES.values()) + \
    sum(len(styles) for _, styles in PACKAGE_FAMILIES.values())

# The CJK fallback faces (Chinese, Japanese and Korean in each collection), copied as Debian ships them.
CJK_PACKAGE = "fonts-noto-cjk"
CJK_FACES = {"Regular": "opentype/noto/NotoSerifCJK-Regular.ttc", "Bold": "opentype/noto/NotoSerifCJK-Bold.ttc"}
CJK_FAMILY = "Noto Serif CJK JP"

# The faces of the other scripts the text faces lack, one folder each beside the export fonts:
# folder: (Debian package, family, {style: file under /usr/share/fonts}).
SCRIPT_FACES = {
    "export-arabic": ("fonts-noto-core", "Noto Naskh Arabic", {
        "Regular": "truetype/noto/NotoNaskhArabic-Regular.ttf", "Bold": "truetype/noto/NotoNaskhArabic-Bold.ttf"}),
    "export-hebrew": ("fonts-noto-core", "Noto Serif Hebrew", {
        "Regular": "truetype/noto/NotoSerifHebrew-Regular.ttf", "Bold": "truetype/noto/NotoSerifHebrew-Bold.ttf"}),
    "export-devanagari": ("fonts-noto-core", "Noto Serif Devanagari", {
        "Regular": "truetype/noto/NotoSerifDevanagari-Regular.ttf",
        "Bold": "truetype/noto/NotoSerifDevanagari-Bold.ttf"}),
    "export-thai": ("fonts-noto-core", "Noto Serif Thai", {
        "Regular": "truetype/noto/NotoSerifThai-Regular.ttf", "Bold": "truetype/noto/NotoSerifThai-Bold.ttf"}),
    "export-emoji": ("fonts-noto-color-emoji", "Noto Color Emoji", {"Regular": "truetype/noto/NotoColorEmoji.ttf"}),
}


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
    style_name = STYLE_NAMES[style]
    full = family if style == "Regular" else f"{family} {style_name}"
    postscript = file_stem(family, style)
    for name_id, text in ((1, family), (2, style_name), (3, postscript), (4, full), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    weight, italic = STYLE_SHAPE[style]
    os2 = face["OS/2"]
    os2.usWeightClass = weight
    # fsSelection: italic 0, bold 5, regular 6; macStyle: bold 0, italic 1.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (1 if italic else 0) | (0b100000 if weight >= 700 else 0) | \
        (0b1000000 if style == "Regular" else 0)
    face["head"].macStyle = (1 if weight >= 700 else 0) | (2 if italic else 0)


def face_shape(face):
    """(family, weight class, italic) as a typesetter reads them from the face's tables."""
    names = face["name"]
    family = names.getDebugName(16) or names.getDebugName(1)
    os2 = face["OS/2"]
    italic = bool(os2.fsSelection & 1) or bool(face["head"].macStyle & 2)
    return family, os2.usWeightClass, italic


def check_face(path, family, style, index=0):
    """Fails unless the file is a face of `family` with the style's weight and slant."""
    face = TTFont(path, fontNumber=index, lazy=True)
    found_family, weight, italic = face_shape(face)
    want_weight, want_italic = STYLE_SHAPE[style]
    # A family's own weights may sit beside the usual ones (a book face of 500, a bold of 800).
    weights = range(600, 901) if want_weight >= 700 else range(300, 501)
    if found_family != family or weight not in weights or italic != want_italic:
        raise SystemExit(f"make_fonts: {path.name} is {found_family} {weight}{' italic' if italic else ''}, "
                         f"expected {family} {want_weight}{' italic' if want_italic else ''}")


def make_cjk(out):
    """Copies the CJK collections and checks that each holds the fallback family in its weight."""
    if out.exists():
        shutil.rmtree(out)
    (out / "licences").mkdir(parents=True)
    for style, relative in CJK_FACES.items():
        source = DEBIAN / relative
        if not source.exists():
            raise SystemExit(f"make_fonts: {source} is missing (Debian package {CJK_PACKAGE})")
        target = out / source.name
        # About 25 MB each: a hard link where the package's file is on the same file system.
        try:
            os.link(source, target)
        except OSError:
            shutil.copyfile(source, target)
        collection = TTCollection(target, lazy=True)
        indexes = [i for i, face in enumerate(collection.fonts) if face_shape(face)[0] == CJK_FAMILY]
        if not indexes:
            raise SystemExit(f"make_fonts: {source.name} holds no {CJK_FAMILY}")
        check_face(target, CJK_FAMILY, style, indexes[0])
    shutil.copyfile(pathlib.Path("/usr/share/doc") / CJK_PACKAGE / "copyright", out / "licences" / "NotoCJK.copyright.txt")
    print(f"make_fonts: {len(CJK_FACES)} CJK collections in {out}")


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def make_scripts(parent):
    """Copies each script's faces into its own folder and checks their family and weight."""
    for folder, (package, family, styles) in SCRIPT_FACES.items():
        out = parent / folder
        if out.exists():
            shutil.rmtree(out)
        (out / "licences").mkdir(parents=True)
        for style, relative in styles.items():
            source = DEBIAN / relative
            if not source.exists():
                raise SystemExit(f"make_fonts: {source} is missing (Debian package {package})")
            target = out / source.name
            link_or_copy(source, target)
            check_face(target, family, style)
        shutil.copyfile(pathlib.Path("/usr/share/doc") / package / "copyright",
                        out / "licences" / (family.replace(" ", "") + ".copyright.txt"))
    print(f"make_fonts: {len(SCRIPT_FACES)} script folders in {parent}")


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
            target = out / (file_stem(family, style) + source.suffix)
            shutil.copyfile(source, target)
            check_face(target, family, style)
            count += 1
        shutil.copyfile(pathlib.Path("/usr/share/doc") / debian_package / "copyright",
                        licences / (family.replace(" ", "") + ".copyright.txt"))
    for family, (package, styles) in PACKAGE_FAMILIES.items():
        for style in styles:
            face = merged_face(package, style)
            set_names(face, family, style)
            target = out / (file_stem(family, style) + ".ttf")
            face.save(target)
            check_face(target, family, style)
            count += 1
        shutil.copyfile(PACKAGES / package / "LICENSE", licences / (family.replace(" ", "") + ".LICENSE.txt"))
    if count != EXPECTED_FILES:
        raise SystemExit(f"make_fonts: made {count} font files, expected {EXPECTED_FILES}")
    print(f"make_fonts: {count} font files in {out}")
    make_cjk(pathlib.Path(sys.argv[2]))
    make_scripts(pathlib.Path(sys.argv[2]).parent)


if __name__ == "__main__":
    main()
