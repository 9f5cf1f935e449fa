#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The built LV2 from outside, run by hand: Debian's lv2apply (lilv-utils) runs the bundle on the demo
signal at several sample rates, and its output is compared with `tolva render` of the same file.

lilv 0.24's lv2apply refuses a plug-in with an atom port, which every plug-in of the framework's LV2
wrapper has; then the comparison is skipped, and says so (the torture host compares the LV2 with the
VST3 through the framework's hosting instead). With a newer lv2apply: lv2apply sets only control ports and TOLVA's parameters reach an LV2 host as patch messages, so both
run at the parameter defaults. lv2apply hands the plug-in one frame per run and does not compensate
latency: its output is the render delayed by the latency the plug-in reports on its latency port,
and ends that many frames early.

    python3 tests/host/lv2apply-against-render.py build [--rates 44100,96000,192000]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

URI = "https://quarrin.audio/plugins/tolva"


def read_wav(path):
    """(rate, channels, frames as lists of floats per channel) of an integer or float WAV."""
    data = open(path, "rb").read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if code == 0xFFFE:
                code = struct.unpack("<H", body[24:26])[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            code, channels, rate, bits = fmt
            width = bits // 8
            count = len(body) // width
            if code == 3:
                values = struct.unpack("<%df" % count, body[:count * 4])
            else:
                scale = float(1 << (bits - 1))
                values = [int.from_bytes(body[i * width:(i + 1) * width], "little", signed=True) / scale for i in range(count)]
            return rate, channels, [values[c::channels] for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise ValueError(path + " has no data chunk")


def with_rate(source, target, rate):
    """The same samples, declared at another rate: what the plug-in hears is the same signal, faster or slower."""
    data = bytearray(open(source, "rb").read())
    at = data.find(b"fmt ")
    channels, bits = struct.unpack("<H", data[at + 10:at + 12])[0], struct.unpack("<H", data[at + 22:at + 24])[0]
    data[at + 12:at + 16] = struct.pack("<I", rate)
    data[at + 16:at + 20] = struct.pack("<I", rate * channels * bits // 8)
    open(target, "wb").write(bytes(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rates", default="44100,96000,192000")
    parser.add_argument("--seconds", type=float, default=2.0)
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tool = os.path.join(build, "tools", "tolva")
    env = dict(os.environ, LV2_PATH=os.path.join(build, "TOLVA_artefacts", "Release", "LV2"))
    folder = tempfile.mkdtemp(prefix="tolva-lv2apply-")
    failures = 0

    try:
        demo = os.path.join(folder, "demo.wav")
        subprocess.run([tool, "demo", demo], check=True, stdout=subprocess.DEVNULL)

        info = subprocess.run(["lv2info", URI], env=env, stdout=subprocess.PIPE, check=True).stdout.decode()
        for expected in ("Name:              TOLVA", "Author:            Quarrin Industries", "Has latency:       yes",
                         "Warm Toast", "Deep Fry", "Bit Burn"):
            if expected not in info:
                print("FAIL lv2info does not show", repr(expected))
                failures += 1

        for rate in (int(r) for r in args.rates.split(",")):
            source = os.path.join(folder, "in-%d.wav" % rate)
            with_rate(demo, source, rate)
            rendered, applied = os.path.join(folder, "render-%d.wav" % rate), os.path.join(folder, "lv2-%d.wav" % rate)
            subprocess.run([tool, "render", source, rendered], check=True, stdout=subprocess.DEVNULL)
            applying = subprocess.run(["lv2apply", "-i", source, "-o", applied, URI], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if applying.returncode != 0:
                # lilv 0.24's lv2apply runs only plug-ins whose ports are all audio or control ports;
                # the framework's LV2 wrapper always has an atom port for its parameters.
                print("skip %d Hz: lv2apply cannot run the plug-in: %s" % (rate, applying.stderr.decode().strip()))
                continue

            _, _, a = read_wav(rendered)
            r, channels, b = read_wav(applied)
            frames = min(len(a[0]), int(args.seconds * rate))
            # The delay at which the lv2apply output matches the render best: the plug-in's latency.
            best = None
            for delay in range(0, 200):
                error = max(abs(a[c][i] - b[c][i + delay]) for c in range(channels) for i in range(0, min(frames, len(b[0]) - delay), 97))
                if best is None or error < best[1]:
                    best = (delay, error)
            delay = best[0]
            error = max(abs(a[c][i] - b[c][i + delay]) for c in range(channels) for i in range(min(frames, len(b[0]) - delay)))
            peak = max(abs(x) for x in a[0][:frames])
            ok = delay == 61 and error <= 2.0 / (1 << 23)
            failures += 0 if ok else 1
            print("%s %d Hz: lv2apply output = render delayed by %d frames (4x latency 61), largest difference %.3g "
                  "(24-bit step %.3g), render peak %.3f, %d vs %d frames"
                  % ("ok  " if ok else "FAIL", rate, delay, error, 1.0 / (1 << 23), peak, len(a[0]), len(b[0])))
    finally:
        shutil.rmtree(folder)

    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
