#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic sample of realistic text: words, numbers, commas and quoted phrases in lines
ended by CR LF. The same size and seed always give the same bytes.

Usage: make_sample.py SIZE_BYTES OUTPUT [SEED]
"""
import random
import sys

WORDS = """the of and to in is was for that on as with by he at from his it an were are which this be
or has had first one their its new after who they have her she two been other when there all during
into school time may years more most only over city some world would where later up such used many can
state about national out known university united then made county between well several part american
under while both high since group under year team also through house station river music series
record number people north film album early last south war government three around second including
public area including common market report price total value order system account data file line
token field quote separator record window scan pattern output input stream buffer text page letter
""".split()
NAMES = ["Anna", "Bram", "Chen", "Dara", "Emil", "Fatima", "Goran", "Hiro", "Ines", "Jonas", "Kemal",
         "Lena", "Mateo", "Nora", "Oskar", "Priya", "Quinn", "Rosa", "Sven", "Tomas"]


def phrase(rng):
    return '"' + " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 4))) + '"'


def field(rng):
    roll = rng.random()
    if roll < 0.62:
        return rng.choice(WORDS)
    if roll < 0.72:
        return rng.choice(NAMES)
    if roll < 0.82:
        return str(rng.randint(0, 99999))
    if roll < 0.88:
        return f"{rng.randint(0, 9999)}.{rng.randint(0, 99):02d}"
    if roll < 0.94:
        return phrase(rng)
    return rng.choice(WORDS) + ","


def line(rng):
    if rng.random() < 0.35:  # a record: comma-separated fields
        return ",".join(field(rng).rstrip(",") for _ in range(rng.randint(3, 8)))
    return " ".join(field(rng) for _ in range(rng.randint(4, 16)))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    size = int(sys.argv[1])
    seed = int(sys.argv[3]) if len(sys.argv) == 4 else 1234
    rng = random.Random(seed)
    # A pool of distinct lines, then the file drawn from it line by line: fast and still varied.
    pool = [(line(rng) + "\r\n").encode("ascii") for _ in range(50000)]
    written = 0
    with open(sys.argv[2], "wb") as out:
        while written < size:
            block = b"".join(rng.choices(pool, k=4096))
            block = block[: size - written]
            out.write(block)
            written += len(block)


if __name__ == "__main__":
    main()
