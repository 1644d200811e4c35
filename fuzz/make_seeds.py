#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Run from anywhere; the seeds are committed, so this is only needed to
change them."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def chunk(ident, body, length=None):
    n = len(body) if length is None else length
    return ident + struct.pack("<I", n & 0xFFFFFFFF) + body


def fmt(rate, bits=8, channels=1, tag=1, byterate=None, extra=b"", length=None):
    block = channels * bits // 8
    if byterate is None:
        byterate = rate * block
    body = struct.pack("<HHIIHH", tag, channels, rate & 0xFFFFFFFF, byterate, block, bits) + extra
    return chunk(b"fmt ", body, length)


def samples(n, bits):
    if bits == 8:
        return bytes((128 + (i * 37) % 200 - 100) & 0xFF for i in range(n))
    out = b""
    for i in range(n):
        out += struct.pack("<h", ((i * 2311) % 60000) - 30000)
    return out


def wav(chunks, riff_size=None, tail=b""):
    body = b"WAVE" + b"".join(chunks)
    size = len(body) + len(tail) if riff_size is None else riff_size
    return b"RIFF" + struct.pack("<I", size & 0xFFFFFFFF) + body + tail


def converter():
    t = "converter"
    for rate in (44100, 22050, 11025, 22000, 11000):
        for bits in (8, 16):
            d = samples(300, bits)
            put(t, "%s-%d-%d.wav" % ("alt" if rate % 1000 == 0 else "ok", rate, bits), wav([fmt(rate, bits), chunk(b"data", d)]))
    put(t, "ok-multiblock.wav", wav([fmt(11025, 8), chunk(b"data", samples(20000, 8))]))
    put(t, "ok-empty-data.wav", wav([fmt(22050, 16), chunk(b"data", b"")]))
    put(t, "ok-list-before-fmt.wav",
        wav([chunk(b"LIST", b"INFOISFT" + b"\x0e\x00\x00\x00" + b"kelp tests\x00\x00\x00\x00"),
             fmt(11025, 8), chunk(b"data", samples(100, 8))]))
    put(t, "ok-fmt18.wav", wav([fmt(44100, 16, extra=b"\x00\x00"), chunk(b"data", samples(100, 16))]))
    odd = samples(101, 8)
    put(t, "ok-odd-data.wav", wav([fmt(11025, 8), chunk(b"data", odd)], tail=b"\x00"))
    put(t, "warn-lengths.wav", wav([fmt(11025, 8), chunk(b"data", odd)], riff_size=4 + 24 + 8 + 101))
    put(t, "bad-riff.wav", b"RIFX" + wav([fmt(11025), chunk(b"data", b"\x80" * 8)])[4:])
    put(t, "bad-wave.wav", b"RIFF\x24\x00\x00\x00WAVX" + fmt(11025) + chunk(b"data", b""))
    put(t, "bad-fact.wav", wav([fmt(11025), chunk(b"fact", b"\x10\x00\x00\x00"), chunk(b"data", b"\x80" * 16)]))
    put(t, "bad-stereo.wav", wav([fmt(11025, 8, channels=2), chunk(b"data", b"\x80" * 16)]))
    put(t, "bad-tag3.wav", wav([fmt(11025, 32, tag=3), chunk(b"data", b"\x00" * 16)]))
    put(t, "bad-48000.wav", wav([fmt(48000, 16), chunk(b"data", b"\x00" * 16)]))
    put(t, "bad-96000.wav", wav([fmt(96000, 16), chunk(b"data", b"\x00" * 16)]))
    put(t, "bad-24bit.wav", wav([fmt(22050, 24), chunk(b"data", b"\x00" * 18)]))
    put(t, "bad-byterate.wav", wav([fmt(22050, 16, byterate=22050), chunk(b"data", b"\x00" * 16)]))
    body = struct.pack("<HHIIHH", 1, 1, 22050, 22050, 1, 16)
    put(t, "bad-bits.wav", wav([chunk(b"fmt ", body), chunk(b"data", b"\x80" * 16)]))
    put(t, "bad-fmt14.wav", wav([chunk(b"fmt ", struct.pack("<HHIIH", 1, 1, 11025, 11025, 1)), chunk(b"data", b"\x80" * 8)]))
    put(t, "ok-fmt-huge-extra.wav", wav([fmt(11025, 8, extra=b"\x00" * 9000), chunk(b"data", b"\x80" * 8)]))
    put(t, "bad-no-fmt.wav", wav([chunk(b"LIST", b"\x00" * 6)]))
    put(t, "bad-header-short.wav", wav([fmt(11025), chunk(b"data", b"")])[:30])
    full = wav([fmt(11025), chunk(b"data", samples(400, 8))])
    put(t, "bad-data-short.wav", full[:200])
    put(t, "bad-skip-backwards.wav", b"RIFF\x00\x10\x00\x00WAVE" + b"JUNK" + struct.pack("<I", 0xFFFFFFF8) + fmt(11025))
    put(t, "bad-skip-past-end.wav", b"RIFF\x00\x10\x00\x00WAVE" + b"JUNK" + struct.pack("<I", 0x7FFFFFF0) + fmt(11025))


def getflg():
    t = "getflg"
    conv = "O*,R#,S#,B!\0"
    for i, cmd in enumerate([
            " -B -R3 IN", " -OOUT IN -R3 -S32", " -R0X1F -S017 IN", " -R70000 IN", " -R12X IN",
            " -R- IN", " -R-2 IN", " A B", " -OA -OB IN", " -BQ IN", " -Z IN", " -r3 IN", "", "   ",
            " -B", "\t-R3\x0bIN\xff-S1"]):
        put(t, "conv-%02d" % i, "\x55" + conv + cmd)
    put(t, "long-32", "\x00A$,B#,C*,D!\0 -A4294967295 -B65535 -CX -CY -D W")
    put(t, "semicolon", "\x05O*;R#\0 -OX IN")
    put(t, "digit-format", "\x05" + "1#\0 -1 X")
    put(t, "bad-type", "\x05" + "A?\0 -A")
    put(t, "letter-at-end", "\x05" + "A*,B\0 -AX")
    put(t, "long-line", "\xff" + "A*\0" + " W" * 120 + " -AX")


def fparse():
    t = "fparse"
    cases = [
        (0, "IN", ".WAV", ""), (0, ".WVE", "LOC::C:\\WORK\\IN.WAV", ""), (0, "D:\\SND\\OUT", ".WVE", ""),
        (0, ".WVE", "loc::C:\\A\\B.WAV", ""), (0, "XYZ::FILE", "", ""), (0, "LOC::IN.TXT", ".WAV", ""),
        (2, "C:\\SND\\IN.WAV", "", ""), (0, "*.TXT", "", ""), (0, "IN.*", "", ""),
        (1, "IN", ".WAV", "C:\\WORK\\"), (1, "d:\\snd\\out", ".WVE", "C:\\WORK\\"),
        (1, "*.TXT", "", "C:\\WORK\\"), (1, "ABCDEFGHI", "", "C:\\"), (1, "AB:X", "", "C:\\"),
        (1, "C:\\A.B\\FILE", "", "C:\\"), (1, "D:", "", "C:\\WORK\\"), (5, "IN\tX", "", ""),
        (1, "C:\\" + "D" * 65 + "\\X", "", "C:\\"), (0, "C:\\" + "ABCDEFGH\\" * 7 + "ABCDEFGH.ABC", ".WAV", ""),
        (1, "N" * 200, "R" * 200, "C:\\" + "P" * 200), (1, "\xe9T\xe9.\x81", "", "C:\\"),
        (4 | 1, "X", "", ""),
    ]
    for i, (ctl, name, rel, dp) in enumerate(cases):
        put(t, "case-%02d" % i, chr(ctl) + name + "\0" + rel + "\0" + dp)


def atos():
    t = "atos"
    fmts = [
        "Bad file format [%d]", "Unexpected sample rate: %u", "Samples        = %ld(dec),%lx(hex) samples",
        "Single time    = %ld.%02u seconds", "Converting %s to %s", "operating system error [%lx]",
        "\r\n*** PANIC *** FACILITY=%02xH FUNCTION=%03xH\r\n$", "%%", "%5d", "%05d", "%0d", "%- 6s",
        "%= 6s", "%= 5s", "%-*10d", "%+*5*x", "%c%w%m%lm%W%M", "%3f%d", "%q%lq", "%", "%-", "%- ", "%l",
        "%5", "%b%B%o%O%U%D%X%C%S", "%40000d", "%=x*s", "%-ab", "",
    ]
    for i, f in enumerate(fmts):
        put(t, "fmt-%02d" % i, f + "\0" + "\x2a\x00\x00\x00\xd6\xff\xff\xff\x01\x02\x03\x04" * 3)


def textread():
    t = "textread"
    texts = [
        "abc\r\ndef\r\n", "one\n\rtwo\rthree\nfour", "a\r\r\nb", "", "\x1a", "ab\x1acd\r\n",
        "x" * 256 + "\r\n" + "y" * 257 + "\r\nz\r\n", "0123456789A\r\n012345678\r\n", "\r\n" * 40,
        "no line end at all", "tail\r", ("w" * 100 + "\n") * 30, "\x00\xff\x1a\r\n",
    ]
    for i, s in enumerate(texts):
        put(t, "text-%02d" % i, "\x00\x19\x8a\xf3" + s)


def hostname():
    t = "hostname"
    names = [
        "IN.WAV", "in.wav", "A+B.WAV", "X,Y;Z=.TXT", "[X]\\IN.WAV", "SUB\\IN.WAV", "SUB\\DEEP\\F.TXT",
        "...\\IN.WAV", "..\\IN.WAV", "SUB\\..\\..\\IN.WAV", ".\\.\\SUB\\.", "SUB\\DEEP\\..\\..\\..\\X",
        "....", "...", "..", ".", "NAME.", "TRAIL.\\IN.WAV", "SUB.\\IN.WAV", "MIXED\\LOW.WAV", "LINK\\IN.WAV",
        "LINK\\..\\IN.WAV", "C:IN.WAV", "C:\\", "C:", "D:", "D:\\", "D:IN.WAV", "D:\\..\\IN.WAV", "D:..",
        "D:\\SUB\\..\\..", "E:\\IN.WAV", "\\", "\\IN.WAV", "/SUB/IN.WAV", "SUB/../../IN.WAV", "*.WAV",
        "SUB\\*.*", "SUB\\?N.WAV", "A" * 70, "SUB\\" + "B" * 140, "C:\\" + "DIR\\" * 30 + "X",
        "LONGNAMEXYZ.TEXT", "LONGNAME.TEX", "A.B\\X", "IN.WAV.", "IN..WAV", "\xe9\xe8.TXT", "SUB\\\\IN.WAV",
    ]
    ops = [0, 1, 2, 3, 4 | 0, 8 | 0, 16 | 0]
    for i, name in enumerate(names):
        put(t, "name-%02d" % i, chr(ops[i % len(ops)]) + name)


converter()
getflg()
fparse()
atos()
textread()
hostname()
