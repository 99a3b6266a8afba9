#!/usr/bin/env python3
"""Proves a refactoring changed no sound.

  compare-renders.py render BUILD_DIR OUT_DIR   renders the demo through every factory preset (at the
                                                preset's own oversampling, at 4x and in odd 97-sample
                                                blocks) and the demo script's settings into OUT_DIR
  compare-renders.py compare REF_DIR NEW_DIR [LIMIT_DB]
                                                compares every WAV of REF_DIR with its twin in NEW_DIR:
                                                bit-identical, or the largest difference in dB below
                                                the reference's peak; exits 1 if any is above
                                                LIMIT_DB (-120 unless given: a change meant to alter
                                                rounding only may pass a looser limit) or missing
"""
import math
import os
import struct
import subprocess
import sys

DEFAULT_LIMIT_DB = -120.0


def render(build_dir, out_dir):
    tool = os.path.join(build_dir, "tools", "render", "velbrook-render")
    os.makedirs(out_dir, exist_ok=True)
    listing = subprocess.run([tool, "--list-presets"], check=True, capture_output=True, text=True).stdout
    keys = [line.split("\t")[0] for line in listing.splitlines() if line.endswith("\tfactory")]
    variants = {"": [], "-os2": ["--oversampling", "2"], "-block97": ["--block", "97"]}
    for key in keys:
        for suffix, extra in variants.items():
            out = os.path.join(out_dir, f"{key}{suffix}.wav")
            subprocess.run([tool, "demo", out, "--preset", key, "--tail", "1", *extra],
                           check=True, stdout=subprocess.DEVNULL)
    demo_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "render-demo.sh")
    subprocess.run([demo_script, build_dir, os.path.join(out_dir, "demo")], check=True,
                   stdout=subprocess.DEVNULL)
    print(f"{len(keys)} factory presets rendered into {out_dir}")


def float_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, pos)
        if chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
            return struct.unpack(f"<{len(body) // 4}f", body)
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def compare(ref_dir, new_dir, limit_db):
    failed = 0
    largest = (-math.inf, None)
    for root, _, files in sorted(os.walk(ref_dir)):
        for name in sorted(f for f in files if f.endswith(".wav")):
            ref_path = os.path.join(root, name)
            new_path = os.path.join(new_dir, os.path.relpath(ref_path, ref_dir))
            if not os.path.exists(new_path):
                print(f"MISSING {new_path}")
                failed += 1
                continue
            with open(ref_path, "rb") as a, open(new_path, "rb") as b:
                if a.read() == b.read():
                    continue
            ref, new = float_samples(ref_path), float_samples(new_path)
            if len(ref) != len(new):
                print(f"LENGTH  {name}: {len(ref)} vs {len(new)} samples")
                failed += 1
                continue
            peak = max(max(abs(x) for x in ref), 1e-30)
            worst = max(abs(x - y) for x, y in zip(ref, new))
            db = 20 * math.log10(worst / peak) if worst > 0 else -math.inf
            verdict = "ok     " if db <= limit_db else "DIFFERS"
            failed += db > limit_db
            largest = max(largest, (db, os.path.relpath(ref_path, ref_dir)))
            print(f"{verdict} {os.path.relpath(ref_path, ref_dir)}: largest difference {db:.1f} dB below peak")
    if largest[1]:
        print(f"largest difference {largest[0]:.1f} dB below peak, in {largest[1]}")
    print("all renders match" if failed == 0 else f"{failed} renders differ")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "render":
        render(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], float(sys.argv[4]) if len(sys.argv) == 5 else DEFAULT_LIMIT_DB))
    else:
        sys.exit(__doc__)
