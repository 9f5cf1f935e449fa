#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A long mutation run of `tolva render`, run by hand (not part of the suite, which has a short one).

Builds good WAV, AIFF and AIFC files of every sample format tolva reads (8/16/24/32-bit integer and
32-bit float, mono and stereo, with the metadata chunks recorders write), breaks them in the ways
files break (bytes replaced, lengths set to the values broken headers like best, rates made absurd,
files cut short, chunks repeated), and renders each one through the built tool with a time limit.

Every file must end in a clear outcome: exit 0 with an output no longer than the input could hold, or
a refusal with nothing written. A hang (the time limit), a crash (a signal), an output that is too
long, a refusal that left an output or a temporary file left anywhere is a fault, and is printed with
the seed that rebuilds the file. Then a batch of good and broken files goes through `--out-dir` with
many jobs, once.

    python3 tests/tools/mutate-render.py build/tools/tolva [--count 2400] [--seed 1] [--jobs 8]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time


# ---- good files --------------------------------------------------------------------------------

def extended80(rate):
    """An IEEE 754 80-bit extended number, as AIFF stores its sample rate."""
    if rate <= 0:
        return b"\0" * 10
    exponent = 16383 + 63
    mantissa = int(rate)
    while mantissa < (1 << 63):
        mantissa <<= 1
        exponent -= 1
    return struct.pack(">HQ", exponent, mantissa)


def samples(rng, frames, channels, bits, floating, big_endian):
    out = bytearray()
    for i in range(frames * channels):
        x = 0.5 * ((i * 7919) % 2001 - 1000) / 1000.0 + rng.uniform(-0.01, 0.01)
        if floating:
            out += struct.pack(">f" if big_endian else "<f", x)
        elif bits == 8:
            v = int(x * 127)
            out += struct.pack("b" if big_endian else "B", v if big_endian else v + 128)
        else:
            v = int(x * ((1 << (bits - 1)) - 1))
            raw = (v & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
            out += raw[::-1] if big_endian else raw
    return bytes(out)


def chunk(tag, body, big_endian):
    size = struct.pack(">I" if big_endian else "<I", len(body))
    return tag + size + body + (b"\0" if len(body) % 2 else b"")


def wav(rng, frames, channels, bits, floating, extensible, rf64=False):
    block = channels * bits // 8
    if extensible:
        guid = (b"\x03\0\0\0" if floating else b"\x01\0\0\0") + b"\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, 48000, 48000 * block, block, bits, 22, bits,
                          3 if channels == 2 else 4) + guid
    else:
        fmt = struct.pack("<HHIIHH", 3 if floating else 1, channels, 48000, 48000 * block, block, bits)
    body = b"WAVE" + chunk(b"fmt ", fmt, False)
    # The chunks recorders and samplers add, which the framework's reader parses into metadata.
    body += chunk(b"LIST", b"INFO" + chunk(b"INAM", b"take 1\0", False), False)
    body += chunk(b"smpl", struct.pack("<9I", 0, 0, 20833, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, 10, frames - 1, 0, 0), False)
    body += chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 5), False)
    body += chunk(b"acid", struct.pack("<IHHfIHHf", 1, 60, 0x8000, 0.0, 4, 4, 4, 120.0), False)
    body += chunk(b"LIST", b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"hit\0", False)
                  + chunk(b"note", struct.pack("<I", 1) + b"loud\0", False)
                  + chunk(b"ltxt", struct.pack("<IIIHHHH", 1, 10, 0, 0, 0, 0, 0) + b"x\0", False), False)
    body += chunk(b"bext", b"TOLVA".ljust(256, b"\0") + b"\0" * 346, False)
    body += chunk(b"iXML", b"<BWFXML><PROJECT>take</PROJECT></BWFXML>", False)
    audio = samples(rng, frames, channels, bits, floating, False)
    if rf64:
        # RF64: the sizes live in a ds64 chunk, and the RIFF and data sizes read 0xFFFFFFFF.
        ds64 = struct.pack("<QQQI", 4 + 36 + len(body) + 8 + len(audio), len(audio), frames, 0)
        body = body[:4] + chunk(b"ds64", ds64, False) + body[4:]
        body += b"data" + struct.pack("<I", 0xFFFFFFFF) + audio + (b"\0" if len(audio) % 2 else b"")
        return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body
    body += chunk(b"data", audio, False)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def aiff(rng, frames, channels, bits, compression):
    aifc = compression is not None
    floating = compression in (b"fl32", b"FL32")
    little = compression == b"sowt"
    comm = struct.pack(">hIh", channels, frames, bits) + extended80(48000)
    if aifc:
        name = b"\x0enot compressed"
        comm += compression + name + (b"\0" if len(name) % 2 else b"")
    body = (b"AIFC" if aifc else b"AIFF")
    if aifc:
        body += chunk(b"FVER", struct.pack(">I", 0xA2805140), True)
    body += chunk(b"COMM", comm, True)
    body += chunk(b"MARK", struct.pack(">hhI", 2, 1, 0) + b"\x05start" + struct.pack(">hI", 2, frames - 1) + b"\x03end", True)
    body += chunk(b"INST", struct.pack(">bbbbbbh", 60, 0, 0, 127, 1, 127, 0) + struct.pack(">hhh", 1, 1, 2) + struct.pack(">hhh", 0, 1, 2), True)
    body += chunk(b"COMT", struct.pack(">hIhh", 1, 0, 0, 4) + b"take", True)
    body += chunk(b"SSND", struct.pack(">II", 0, 0) + samples(rng, frames, channels, bits, floating, not little), True)
    return b"FORM" + struct.pack(">I", len(body)) + body


def good_files():
    rng = random.Random(7)
    files = []
    for channels in (1, 2):
        for bits, floating in ((8, False), (16, False), (24, False), (32, False), (32, True)):
            for extensible in (False, True):
                files.append(("wav", wav(rng, 700, channels, bits, floating, extensible)))
            files.append(("wav", wav(rng, 700, channels, bits, floating, False, rf64=True)))
            if not floating:
                files.append(("aif", aiff(rng, 700, channels, bits, None)))
                files.append(("aifc", aiff(rng, 700, channels, bits, b"NONE")))
                if bits > 8:
                    files.append(("aifc", aiff(rng, 700, channels, bits, b"sowt")))
            else:
                files.append(("aifc", aiff(rng, 700, channels, bits, b"fl32")))
    return files


# ---- mutations ---------------------------------------------------------------------------------

FAVOURITES = [0, 1, 2, 3, 7, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000, 0x7FFFFFF0]
TAGS = [b"fmt ", b"data", b"LIST", b"smpl", b"cue ", b"COMM", b"SSND", b"MARK", b"INST", b"COMT", b"ds64", b"FORM", b"RIFF"]


def mutate(rng, data, big_endian):
    data = bytearray(data)
    for _ in range(1 + rng.randrange(4)):
        size = len(data)
        if size < 16:
            break
        # Mostly the first hundred-odd bytes, where the lengths and the formats live.
        pos = rng.randrange(size - 4) if rng.random() < 0.25 else rng.randrange(min(size - 4, 160))
        kind = rng.randrange(9)
        if kind == 0:
            data[pos] = rng.randrange(256)
        elif kind == 1:
            value = rng.choice(FAVOURITES)
            data[pos:pos + 4] = struct.pack(">I" if big_endian else "<I", value)
        elif kind == 2:
            value = rng.choice(FAVOURITES) & 0xFFFF
            data[pos:pos + 2] = struct.pack(">H" if big_endian else "<H", value)
        elif kind == 3:
            del data[max(12, size - rng.randrange(1, size // 2 + 2)):]
        elif kind == 4:
            # A chunk's tag where something else was, so a reader meets a chunk it did not expect.
            data[pos:pos + 4] = rng.choice(TAGS)
        elif kind == 5:
            # A chunk repeated: the last format chunk counts, and a reader may lose its place.
            start = rng.randrange(12, min(size, 200))
            data[start:start] = data[12:12 + rng.randrange(8, 64)]
        elif kind == 6 and big_endian:
            # An absurd sample rate: the exponent of the 80-bit extended number.
            at = data.find(b"COMM")
            if at >= 0 and at + 18 < size:
                data[at + 16:at + 18] = struct.pack(">H", rng.choice([0, 1, 0x3FFF, 0x4040, 0x4100, 0x7FFE, 0x7FFF, 0xFFFF]))
        elif kind == 7:
            data += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
        else:
            for i in range(pos, min(size, pos + rng.randrange(1, 16))):
                data[i] = rng.randrange(256)
    return bytes(data)


# ---- running -----------------------------------------------------------------------------------

def wav_output_length(path):
    """(frames, channels, bits) of the WAV tolva wrote, read from its header."""
    with open(path, "rb") as f:
        data = f.read()
    pos, channels, bits, frames = 12, 0, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            channels, bits = struct.unpack("<H", data[pos + 10:pos + 12])[0], struct.unpack("<H", data[pos + 22:pos + 24])[0]
        elif tag == b"data":
            frames = min(size, len(data) - pos - 8) // max(1, channels * bits // 8)
        pos += 8 + size + (size & 1)
    return frames, channels, bits


def run_one(tool, root, case, data, suffix, timeout):
    folder = os.path.join(root, "case-%05d" % case)
    os.mkdir(folder)
    source = os.path.join(folder, "in." + suffix)
    with open(source, "wb") as f:
        f.write(data)
    output = os.path.join(folder, "out.wav")
    started = time.monotonic()
    proc = subprocess.run(["timeout", "-s", "KILL", str(timeout), tool, "render", source, output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.monotonic() - started
    rc = proc.returncode
    message = proc.stderr.decode(errors="replace").strip().splitlines()
    message = message[-1] if message else ""
    faults, frames = [], None
    if rc == -9 or rc == 137 or rc == 124:
        faults.append("hang: killed after %d s" % timeout)
    elif rc < 0 or rc >= 128:
        faults.append("crash: exit status %d" % rc)
    elif rc == 0:
        if not os.path.exists(output):
            faults.append("exit 0 without an output")
        else:
            frames, channels, bits = wav_output_length(output)
            if frames is None:
                faults.append("output has no data chunk")
            elif frames * channels * max(1, bits // 8) > len(data):
                faults.append("output of %d frames x %d channels x %d bits is longer than the %d-byte input could hold"
                              % (frames, channels, bits, len(data)))
    elif os.path.exists(output):
        faults.append("refused (exit %d) but wrote an output" % rc)
    with open(source, "rb") as f:
        if f.read() != data:
            faults.append("the input was changed")
    left = sorted(set(os.listdir(folder)) - {"in." + suffix, "out.wav"})
    if left:
        faults.append("left behind: " + ", ".join(left))
    if not faults:
        shutil.rmtree(folder)
    return case, rc, seconds, message, faults, frames


def batch(tool, root, files, rng, jobs):
    """Good and broken files in one folder through --out-dir with many jobs: it ends, and every good file has its output."""
    source, out = os.path.join(root, "batch-in"), os.path.join(root, "batch-out")
    os.mkdir(source)
    names = []
    for n in range(120):
        suffix, data = files[n % len(files)]
        broken = n % 3 == 0
        if broken:
            data = mutate(rng, data, suffix != "wav")
        name = "%s-%03d.%s" % ("broken" if broken else "good", n, suffix)
        with open(os.path.join(source, name), "wb") as f:
            f.write(data)
        names.append(name)
    with open(os.path.join(source, "notes.txt"), "w") as f:
        f.write("not audio\n")
    # What else a folder of samples can hold under an audio name: a pipe no one writes to (opening
    # it would wait for ever), an empty file, a link to nothing, a folder.
    os.mkfifo(os.path.join(source, "pipe.wav"))
    open(os.path.join(source, "empty.wav"), "wb").close()
    os.symlink("nowhere.wav", os.path.join(source, "dangling.aif"))
    os.mkdir(os.path.join(source, "folder.wav"))
    started = time.monotonic()
    proc = subprocess.run(["timeout", "-s", "KILL", "120", tool, "render", source, "--out-dir", out, "--jobs", str(jobs)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.monotonic() - started
    faults = []
    if proc.returncode not in (0, 1):
        faults.append("batch exit status %d" % proc.returncode)
    written = sorted(os.listdir(out)) if os.path.isdir(out) else []
    for name in names:
        if name.startswith("good") and os.path.splitext(name)[0] + ".wav" not in written:
            faults.append("good file %s has no output" % name)
    stray = [w for w in written if not w.endswith(".wav") or w.startswith(".")]
    if stray:
        faults.append("left in the output folder: " + ", ".join(stray))
    text = proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace")
    return proc.returncode, seconds, len(written), len(names), faults, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--count", type=int, default=2400)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--timeout", type=int, default=10)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    tool = os.path.abspath(args.tool)
    files = good_files()
    root = tempfile.mkdtemp(prefix="tolva-mutate-")
    outcomes, faults, reasons = {}, [], {}
    slowest = (0.0, None)

    def make(case):
        rng = random.Random(args.seed * 1000003 + case)
        suffix, data = files[rng.randrange(len(files))]
        return suffix, mutate(rng, data, suffix != "wav")

    # Every good file renders whole first, so the mutations start from files the tool accepts.
    for n, (suffix, data) in enumerate(files):
        case, rc, seconds, message, found, frames = run_one(tool, root, 90000 + n, data, suffix, args.timeout)
        if rc != 0:
            found.append("a good %s file was refused" % suffix)
        elif frames != 700:
            found.append("a good %s file rendered %s of 700 frames" % (suffix, frames))
        faults += ["good file %d: %s [%s]" % (n, f, message) for f in found]
    print("%d good files rendered" % len(files))

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for case in range(args.count):
            suffix, data = make(case)
            futures.append(pool.submit(run_one, tool, root, case, data, suffix, args.timeout))
        for future in concurrent.futures.as_completed(futures):
            case, rc, seconds, message, found, _ = future.result()
            outcomes[rc] = outcomes.get(rc, 0) + 1
            reason = re.sub(r"[0-9][0-9.]*", "N", message.replace(root, ""))
            reasons[(rc, reason)] = reasons.get((rc, reason), 0) + 1
            if seconds > slowest[0]:
                slowest = (seconds, case)
            for fault in found:
                faults.append("case %d (seed %d): %s [%s]" % (case, args.seed, fault, message))

    print("%d files: %s; slowest %.2f s (case %s)" % (args.count, ", ".join("exit %d: %d" % kv for kv in sorted(outcomes.items())),
                                                    slowest[0], slowest[1]))
    for (code, reason), count in sorted(reasons.items(), key=lambda kv: -kv[1])[:25]:
        print("  %6d  exit %d: %s" % (count, code, reason[:150]))
    rc, seconds, written, total, batch_faults, text = batch(tool, root, files, random.Random(args.seed), 15)
    print("batch of %d files (a third broken) with --jobs 15: exit %d in %.2f s, %d outputs" % (total, rc, seconds, written))
    faults += batch_faults
    lines = [line for line in text.splitlines() if line.strip()]
    print("\n".join(["  " + line[:160] for line in lines if "total" in line.lower() or "failed" in line.lower()][-4:]))
    for fault in faults:
        print("FAULT", fault)
    print("%d faults" % len(faults))
    if args.keep or faults:
        print("work folder kept:", root)
    else:
        shutil.rmtree(root)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
