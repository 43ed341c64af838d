#!/usr/bin/env python3
"""Seeds for elf_fuzz: ELF files made by a real linker (Debian's
binutils-m68k-linux-gnu, a big-endian 32-bit target) as TI C projects lay
them out, with and without a load address moved by AT(), and one object
file that is not linked. Usage: make_elf_seeds.py FOLDER"""
import os
import subprocess
import sys
import tempfile

SCRIPTS = {
    "code-and-data": "ENTRY(start)\nSECTIONS {\n .text 0xA000 : { text.o(.text) }\n"
                     " .data 0x2080 : { data.o(.data) }\n .bss : { . = . + 0x100; }\n start = 0xA010;\n}\n",
    "moved-data": "ENTRY(start)\nSECTIONS {\n .text 0xA000 : { text.o(.text) }\n"
                  " .data 0x2080 : AT(0xC000) { data.o(.data) }\n start = 0xA000;\n}\n",
    "one-piece": "ENTRY(start)\nSECTIONS {\n .text 0xA000 : { text.o(.text) data.o(.data) }\n start = 0xA002;\n}\n",
}


def run(folder, *command):
    subprocess.run(command, cwd=folder, check=True)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "text.bin"), "wb") as f:
            f.write(bytes(range(48)))
        with open(os.path.join(work, "data.bin"), "wb") as f:
            f.write(b"\x12\x34" * 40)
        run(work, "m68k-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-m68k",
            "--rename-section", ".data=.text", "text.bin", "text.o")
        run(work, "m68k-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-m68k", "data.bin", "data.o")
        for name, script in SCRIPTS.items():
            with open(os.path.join(work, name + ".ld"), "w") as f:
                f.write(script)
            run(work, "m68k-linux-gnu-ld", "-T", name + ".ld", "-o", os.path.join(out, name + ".elf"),
                "text.o", "data.o")
        run(work, "m68k-linux-gnu-ld", "-r", "-o", os.path.join(out, "not-linked.o"), "text.o", "data.o")


if __name__ == "__main__":
    main()
