#!/usr/bin/env python3
"""Cartridge packages with layout.xml written every way XML allows, and
what Python's own XML parser makes of each.

Usage: rpk_layouts.py A_ROM B_ROM OUT_DIR [COUNT]

Writes OUT_DIR/case<N>.rpk, each a stored ZIP holding layout.xml and the
two ROMs (as "A8.BIN" and "B&8.BIN"), and OUT_DIR/manifest.txt: a line
"case<N>.rpk A", "... B" or "... -" for the ROM the package's rom_socket
uses as ElementTree reads it, or "-" where no one ROM is named (a parse
error, no rom_socket or two) or the layout holds what pagesaw refuses by
name (a DOCTYPE, CDATA).
"""
import random
import sys
import xml.etree.ElementTree as ET
import zipfile

A_NAME = "A8.BIN"
B_NAME = "B&8.BIN"


def escape(text, rng):
    """`text` as an attribute value's characters: & always as an entity,
    others at random as character references."""
    out = []
    for c in text:
        if c == "&":
            out.append(rng.choice(["&amp;", "&#38;", "&#x26;"]))
        elif rng.random() < 0.15:
            out.append(rng.choice(["&#%d;" % ord(c), "&#x%X;" % ord(c)]))
        else:
            out.append(c)
    return "".join(out)


def attr(name, value, rng):
    quote = rng.choice(['"', "'"])
    eq = rng.choice(["=", " = ", "\n=\n", "\t="])
    space = rng.choice([" ", "\n  ", "\t"])
    return space + name + eq + quote + value + quote


def tag(name, attrs, rng, empty=True):
    text = "<" + name + "".join(attr(k, v, rng) for k, v in attrs)
    text += rng.choice(["", " ", "\n"])
    return text + ("/>" if empty else ">")


def layout(rng):
    """A layout.xml and what it should give: 'A', 'B' or '-'."""
    uses = rng.choice(["romimage", "rom_a", "b&rom"])
    target = rng.choice(["A", "B"])
    roms = [("romimage", A_NAME if target == "A" else B_NAME),
            ("rom_a", A_NAME if target == "A" else B_NAME),
            ("b&rom", A_NAME if target == "A" else B_NAME),
            ("decoy", B_NAME if target == "A" else A_NAME)]
    rng.shuffle(roms)
    parts = []
    if rng.random() < 0.7:
        parts.append('<?xml version="1.0" encoding="utf-8"?>\n')
    if rng.random() < 0.3:
        parts.append("<?pagesaw-test some instruction?>\n")
    if rng.random() < 0.3:
        parts.append("<!-- made by a test -->\n")
    parts.append(tag("romset", [("version", "1.0")], rng, empty=False) + "\n")
    parts.append("  <resources>\n")
    for rid, fname in roms:
        parts.append("    " + tag("rom", [("id", escape(rid, rng)), ("file", escape(fname, rng))], rng) + "\n")
    parts.append("  </resources>\n")
    if rng.random() < 0.5:
        # A socket commented out before the real one: no socket at all.
        parts.append('  <!-- <socket id="rom_socket" uses="decoy"/> -->\n')
    parts.append("  <configuration>\n    " + tag("pcb", [("type", "paged378")], rng, empty=False) + "\n")
    socket_attrs = [("id", escape("rom_socket", rng)), ("uses", escape(uses, rng))]
    rng.shuffle(socket_attrs)
    parts.append("      " + tag("socket", socket_attrs, rng) + "\n")
    kind = rng.random()
    refused_by_name = False
    if kind < 0.08:
        parts.append('      <socket id="rom_socket" uses="decoy"/>\n')   # two: refused
    parts.append("    </pcb>\n  </configuration>\n</romset>\n")
    text = "".join(parts)
    if 0.08 <= kind < 0.12:
        text = text.replace("<romset", "<!DOCTYPE romset>\n<romset", 1)
        refused_by_name = True
    elif 0.12 <= kind < 0.16:
        text = text.replace("  <resources>", "  <![CDATA[ text ]]>\n  <resources>", 1)
        refused_by_name = True
    elif 0.16 <= kind < 0.20:
        text = text.replace("</romset>", "", 1)   # not well formed
    elif 0.20 <= kind < 0.24:
        text = text.replace("<resources>", "<resources>&nbsp;", 1)   # an unknown entity
    if rng.random() < 0.3:
        text = text.replace("\n", "\r\n")
    return text, refused_by_name


def expected(text, refused_by_name):
    if refused_by_name:
        return "-"
    try:
        root = ET.fromstring(text.encode("utf-8"))
    except ET.ParseError:
        return "-"
    sockets = [e for e in root.iter("socket") if e.get("id") == "rom_socket"]
    if len(sockets) != 1 or not sockets[0].get("uses"):
        return "-"
    uses = sockets[0].get("uses")
    files = [e.get("file") for e in root.iter("rom") if e.get("id") == uses and e.get("file") is not None]
    if not files:
        return "-"
    return {A_NAME: "A", B_NAME: "B"}.get(files[0], "-")


def main():
    a_rom = open(sys.argv[1], "rb").read()
    b_rom = open(sys.argv[2], "rb").read()
    out = sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    rng = random.Random(1981)
    lines = []
    for n in range(count):
        text, refused = layout(rng)
        name = "case%d.rpk" % n
        with zipfile.ZipFile(out + "/" + name, "w", zipfile.ZIP_STORED) as z:
            z.writestr("layout.xml", text.encode("utf-8"))
            z.writestr(A_NAME, a_rom)
            z.writestr(B_NAME, b_rom)
        lines.append("%s %s\n" % (name, expected(text, refused)))
    with open(out + "/manifest.txt", "w") as m:
        m.writelines(lines)


if __name__ == "__main__":
    main()
