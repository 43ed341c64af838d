#!/usr/bin/env python3
"""Builds sawdemo.ea5, an Editor/Assembler option 5 program image for the
TI-99/4A, from the TMS9900 source below.

The program clears the screen, then walks a table of 9000 words that
follows its code, computing the same 16-bit sequence itself (x = x * 25173
+ 13849) and comparing word by word. It shows PAGESAW CHAIN LOADED: OK
when every word arrived, PAGESAW CHAIN IS BROKEN! otherwise. The table
makes the image about 18 KB, so it loads from a chain of three files.

Usage: sawdemo.py [OUTPUT]   (default: sawdemo.ea5 beside this script)
"""
import os
import re
import sys

SOURCE = r"""
* sawdemo: checks that a whole segment chain was loaded.
VDPWD  EQU  >8C00             VDP write data
VDPWA  EQU  >8C02             VDP write address
WORDS  EQU  9000              table length in words
SEED   EQU  >1234
INCR   EQU  13849

       AORG >A000
START  LIMI 0
       LWPI >8300
       CLR  R0                screen image table at >0000
       BL   @VWA
       LI   R1,>2000          space
       LI   R2,768
CLS    MOVB R1,@VDPWD
       DEC  R2
       JNE  CLS

       LI   R7,SEED
       LI   R4,TABLE
       LI   R5,WORDS
NEXT   MOV  R7,R8
       MPY  @MULT,R8          R8:R9 = x * 25173
       AI   R9,INCR
       MOV  R9,R7             x = low word + 13849
       C    *R4+,R7
       JNE  BAD
       DEC  R5
       JNE  NEXT
       LI   R3,OKMSG
       JMP  SHOW
BAD    LI   R3,BADMSG

SHOW   LI   R0,>0164          row 11, column 4
       BL   @VWA
       MOVB *R3+,R2           length byte
       SRL  R2,8
TYPE   MOVB *R3+,@VDPWD
       DEC  R2
       JNE  TYPE
HANG   JMP  HANG

* Set the VDP write address to R0: low byte first, then the high
* byte with >40 for writing.
VWA    SWPB R0
       MOVB R0,@VDPWA
       SWPB R0
       ORI  R0,>4000
       MOVB R0,@VDPWA
       B    *R11

MULT   DATA 25173
OKMSG  BYTE 24
       TEXT 'PAGESAW CHAIN LOADED: OK'
BADMSG BYTE 24
       TEXT 'PAGESAW CHAIN IS BROKEN!'
       EVEN
* The table, WORDS words of the sequence from SEED, is appended here by
* the script.
TABLE  EQU  $
       END  START
"""

MULT, INCR, SEED, WORDS = 25173, 13849, 0x1234, 9000

# Opcodes of the instructions the source uses, by format.
TWO_OPERAND = {"MOV": 0xC000, "MOVB": 0xD000, "A": 0xA000, "C": 0x8000}
ONE_OPERAND = {"CLR": 0x04C0, "DEC": 0x0600, "INC": 0x0580, "SWPB": 0x06C0,
               "B": 0x0440, "BL": 0x0680}
REG_IMMEDIATE = {"LI": 0x0200, "AI": 0x0220, "ORI": 0x0260}
IMMEDIATE = {"LIMI": 0x0300, "LWPI": 0x02E0}
JUMPS = {"JMP": 0x1000, "JNE": 0x1600, "JEQ": 0x1300}
SHIFTS = {"SRL": 0x0900}
MULTIPLY = {"MPY": 0x3800}


def number(text, symbols, here):
    text = text.strip()
    if text == "$":
        return here
    if text.startswith(">"):
        return int(text[1:], 16)
    if text.isdigit():
        return int(text)
    if re.fullmatch(r"R\d+", text):
        return int(text[1:])
    if text in symbols:
        return symbols[text]
    raise KeyError(text)


def general(operand, symbols, here):
    """Returns (mode, register, extra word or None) of a general operand."""
    if operand.startswith("*") and operand.endswith("+"):
        return 3, number(operand[1:-1], symbols, here), None
    if operand.startswith("*"):
        return 1, number(operand[1:], symbols, here), None
    if operand.startswith("@"):
        m = re.fullmatch(r"@(.+?)(?:\((R\d+)\))?", operand)
        reg = number(m.group(2), symbols, here) if m.group(2) else 0
        return 2, reg, number(m.group(1), symbols, here) & 0xFFFF
    return 0, number(operand, symbols, here), None


def split_line(line):
    """Label, mnemonic and operand text; the rest of the line is comment."""
    if not line.strip() or line.startswith("*"):
        return None
    label = line[:6].strip() or None
    fields = line[6:].split(None, 1)
    mnemonic = fields[0]
    rest = fields[1] if len(fields) > 1 else ""
    if mnemonic == "TEXT":
        operands = re.match(r"'([^']*)'", rest.strip()).group(1)
    else:
        operands = rest.split()[0] if rest.split() else ""
    return label, mnemonic, operands


def assemble_line(mnemonic, operands, symbols, here):
    """Bytes of one line, at address `here`."""
    ops = operands.split(",") if mnemonic != "TEXT" else []
    words = []
    if mnemonic in TWO_OPERAND:
        ts, s, sx = general(ops[0], symbols, here)
        td, d, dx = general(ops[1], symbols, here)
        words = [TWO_OPERAND[mnemonic] | td << 10 | d << 6 | ts << 4 | s]
        words += [w for w in (sx, dx) if w is not None]
    elif mnemonic in ONE_OPERAND:
        ts, s, sx = general(ops[0], symbols, here)
        words = [ONE_OPERAND[mnemonic] | ts << 4 | s] + ([sx] if sx is not None else [])
    elif mnemonic in MULTIPLY:
        ts, s, sx = general(ops[0], symbols, here)
        d = number(ops[1], symbols, here)
        words = [MULTIPLY[mnemonic] | d << 6 | ts << 4 | s] + ([sx] if sx is not None else [])
    elif mnemonic in REG_IMMEDIATE:
        words = [REG_IMMEDIATE[mnemonic] | number(ops[0], symbols, here),
                 number(ops[1], symbols, here) & 0xFFFF]
    elif mnemonic in IMMEDIATE:
        words = [IMMEDIATE[mnemonic], number(ops[0], symbols, here) & 0xFFFF]
    elif mnemonic in JUMPS:
        target = number(ops[0], symbols, here)
        displacement = (target - (here + 2)) // 2
        if not -128 <= displacement <= 127:
            raise ValueError("jump out of range")
        words = [JUMPS[mnemonic] | (displacement & 0xFF)]
    elif mnemonic in SHIFTS:
        words = [SHIFTS[mnemonic] | number(ops[1], symbols, here) << 4 | number(ops[0], symbols, here)]
    elif mnemonic == "DATA":
        words = [number(o, symbols, here) & 0xFFFF for o in ops]
    elif mnemonic == "BYTE":
        return bytes(number(o, symbols, here) & 0xFF for o in ops)
    elif mnemonic == "TEXT":
        return operands.encode("ascii")
    elif mnemonic == "EVEN":
        return b"\0" if here % 2 else b""
    elif mnemonic in ("EQU", "AORG", "END"):
        return b""
    else:
        raise ValueError("unknown mnemonic " + mnemonic)
    if here % 2:
        raise ValueError("instruction at an odd address")
    return b"".join(w.to_bytes(2, "big") for w in words)


def assemble(source):
    lines = [parsed for parsed in map(split_line, source.splitlines()) if parsed]
    symbols = {}
    origin = None
    # Pass 1: addresses. Sizes do not depend on symbol values here, so
    # forward references stand for the current address while measuring.
    here = 0
    for label, mnemonic, operands in lines:
        if mnemonic == "AORG":
            here = origin = number(operands, symbols, here)
        if mnemonic == "EQU":
            symbols[label] = number(operands, symbols, here)
            continue
        if label:
            symbols[label] = here
        measuring = dict.fromkeys(re.findall(r"[A-Z][A-Z0-9]*", operands), here)
        measuring.update(symbols)
        here += len(assemble_line(mnemonic, operands, measuring, here))
    # Pass 2: bytes.
    code = bytearray()
    for label, mnemonic, operands in lines:
        if mnemonic in ("EQU", "AORG"):
            continue
        code += assemble_line(mnemonic, operands, symbols, origin + len(code))
    return origin, bytes(code), symbols


def table():
    x, words = SEED, bytearray()
    for _ in range(WORDS):
        x = (x * MULT + INCR) & 0xFFFF
        words += x.to_bytes(2, "big")
    return bytes(words)


def main():
    origin, code, symbols = assemble(SOURCE)
    assert symbols["TABLE"] == origin + len(code)
    memory = code + table()
    # EA5 image header: flag, length and load address; the splitter uses
    # only the load address, the rest is what a single-file image has.
    image = (0).to_bytes(2, "big") + (len(memory) + 6).to_bytes(2, "big") + origin.to_bytes(2, "big")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "sawdemo.ea5")
    with open(out, "wb") as f:
        f.write(image + memory)


if __name__ == "__main__":
    main()
