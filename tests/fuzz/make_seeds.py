#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into corpus/ beside this script: one
input per case worth starting from (see split_fuzz.cpp for the layout)."""
import os

ALPHABET = [ord(c) for c in "abyzAYZG089-._[`{~"] + [0x7F, 0x80, 0xE9, 0xFE, 0xFF] + \
           [ord(c) for c in " xm\\]|^1q"]
LOADS = [0x0000, 0x0001, 0x2000, 0x3000, 0x3FFF, 0x4000, 0x5000, 0x9FFF,
         0xA000, 0xBFFA, 0xE000, 0xF000, 0xFFEE, 0xFFFF]
SIZES = [0, 5, 6, 7, 8, 8192, 8193, 8198, 8199, 16378, 16379, 24582, 28678, 32774, 65542, 65543]


def seed(folder=0, older=False, planted=False, bare=False, stem=b"ab", load=0xA000, size=20006,
         planted_at=0, content=1):
    flags = folder | (4 if older else 0) | (8 if planted else 0) | (16 if bare else 0)
    out = bytes([flags, len(stem)]) + bytes(ALPHABET.index(c) for c in stem)
    out += bytes([LOADS.index(load), 0, 0]) if load in LOADS else bytes([200, load >> 8, load & 0xFF])
    if size in SIZES:
        out += bytes([SIZES.index(size), 0, 0])
    else:
        out += bytes([200 | ((size >> 12) & 1), (size - (size & 4096)) >> 8 & 0xFF, size & 0xFF]) \
            if size < 65536 else bytes([201, 0, 0])
    return out + bytes([planted_at, content])


SEEDS = {
    "three_files": seed(stem=b"ab", size=24582),
    "nine_files": seed(stem=b"zZ", load=0x0000, size=65542),
    "one_past_range": seed(load=0x0000, size=65543),
    "header_only": seed(load=0x0000, size=6),
    "too_short": seed(size=5),
    "in_folder_with_older": seed(folder=1, older=True, stem=b"AYZ", size=16379),
    "dot_folder": seed(folder=2, stem=b"y", size=8193),
    "dotted_folder": seed(folder=3, stem=b"my", size=8192),
    "suffix": seed(stem=b"ay", size=16379),
    "digits": seed(stem=b"a8", size=16379, load=0xA000),
    "wrap": seed(stem=bytes([0xFE]), size=24582),
    "dash": seed(stem=b"a-", size=16379),
    "hidden": seed(stem=b".a", size=8193),
    "input_is_first": seed(bare=True, stem=b"AZ", size=16379),
    "folder_at_name": seed(planted=True, planted_at=1, stem=b"G", size=24582),
    "below_gap": seed(load=0x2000, size=8198),
    "into_gap": seed(load=0x2000, size=8199),
    "across_gap": seed(load=0x3000, size=32774),
}

if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(here, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
