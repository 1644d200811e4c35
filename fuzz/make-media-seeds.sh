#!/usr/bin/env bash
# Writes the seed corpora of the companion tool's fuzz targets from real
# files, made the way users make them: sox, ffmpeg and espeak-ng for the
# sound files, the built sndpack for the .WVE files.
#   fuzz/make-media-seeds.sh [SNDPACK]
# SNDPACK defaults to build/sndpack. Every seed is one control byte
# followed by the file's bytes (the targets' input layout, see their
# sources); each stays well below 64 KiB. Writes only the seeds it makes,
# so the inputs that campaigns added (found-*) stay. The seeds are
# committed: this is only needed to change them.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
sndpack=$(realpath "${1:-$src/build/sndpack}")
for t in sox ffmpeg espeak-ng python3; do
  command -v $t >/dev/null || { echo "make-media-seeds: $t is needed"; exit 2; }
done
[ -x "$sndpack" ] || { echo "make-media-seeds: no program $sndpack"; exit 2; }
corpus=$src/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

sox() { command sox -V1 -R "$@"; }   # -R: the same dither every time
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# put TARGET NAME CTL FILE: the seed is the control byte, then the file.
put() {
  mkdir -p "$corpus/$1"
  { printf "\\x$(printf %02x "$3")"; cat "$4"; } >"$corpus/$1/$2"
}

# --- sound files for `wve convert` (control bit 0: --exact) ---------------
sox -n -r 11025 -b 8 -e unsigned -c 1 u8-11025.wav synth 0.2 sine 440
sox -n -r 22050 -b 16 -c 1 s16-22050.wav synth 0.3 sine 300-2000
sox -n -r 44100 -b 16 -c 1 s16-44100.wav synth 0.1 square 500 vol 0.5
sox -n -r 22000 -b 16 -c 1 s16-22000.wav synth 0.2 sine 700
sox -n -r 11000 -b 8 -e unsigned -c 1 u8-11000.wav synth 0.3 sine 900
sox -n -r 44100 -b 24 -c 1 s24-44100.wav synth 0.1 sine 1000
sox -n -r 22050 -b 32 -e floating-point -c 1 f32-22050.wav synth 0.1 sine 1000
sox -n -r 16000 -b 64 -e floating-point -c 1 f64-16000.wav synth 0.1 sine 1000 vol 1.5
sox -n -r 16000 -b 32 -c 1 s32-16000.wav synth 0.1 sine 800
sox -n -r 48000 -b 16 -c 2 s16-48000-stereo.wav synth 0.1 sine 440 sine 660
sox -n -r 8000 -b 16 -c 6 s16-8000-6ch.wav synth 0.1 sine 440
sox -n -r 8000 -e a-law -c 1 alaw-8000.wav synth 0.3 sine 440
sox -n -r 8000 -e u-law -c 1 ulaw-8000.wav synth 0.3 sine 440
sox -n -r 11025 -e ima-adpcm -c 1 ima-11025.wav synth 0.3 sine 440
sox -n -r 11025 -e ms-adpcm -c 1 msadpcm-11025.wav synth 0.3 sine 440
sox -n -r 8000 -e gsm-full-rate -c 1 gsm-8000.wav synth 0.3 sine 440
sox -n -r 22050 -b 16 -c 1 s16-22050.aiff synth 0.2 sine 440
sox -n -r 8000 -b 16 -c 1 s16-8000.au synth 0.3 sine 440
sox -n -r 22050 -b 16 -c 1 odd.flac synth 0.5 sine 300-3000
sox -n -r 22050 -b 8 -e unsigned -c 1 empty.wav trim 0 0
ff -f lavfi -i "sine=f=440:r=11025:d=0.2" -ac 1 -c:a pcm_s16le ffmpeg-list-11025.wav
ff -f lavfi -i "sine=f=440:r=22050:d=0.2" -ac 1 -c:a pcm_u8 -write_bext 1 ffmpeg-bext-22050.wav
ff -f lavfi -i "sine=f=440:r=44100:d=0.1" -ac 1 -c:a pcm_s16le -f wav - >ffmpeg-piped-44100.wav
ff -f lavfi -i "sine=f=440:r=11025:d=0.2" -af aformat=channel_layouts=FL -c:a pcm_s16le ffmpeg-ext-11025.wav
ff -f lavfi -i "sine=f=440:r=48000:d=0.2" -ac 2 -c:a flac ffmpeg-48000.flac
ff -f lavfi -i "sine=f=440:r=22050:d=0.5" -ac 1 -c:a libvorbis -q:a 0 -fflags +bitexact ffmpeg-22050.ogg
ff -f lavfi -i "sine=f=440:r=44100:d=0.5" -ac 1 -c:a libopus -b:a 16k -fflags +bitexact ffmpeg-opus.ogg
ff -f lavfi -i "sine=f=440:r=22050:d=0.5" -ac 1 -c:a libmp3lame -b:a 32k ffmpeg-22050.mp3
ff -f lavfi -i "sine=f=440:r=44100:d=0.2" -ac 2 -c:a libmp3lame -b:a 64k ffmpeg-44100-stereo.mp3
espeak-ng -w espeak.wav "Ja"
espeak-ng --stdout "Nein" >espeak-stdout.wav
sox espeak.wav -r 11025 -b 8 -e unsigned espeak-u8-11025.wav
for f in *.wav *.aiff *.au *.flac *.ogg *.mp3; do
  case $f in
    u8-11025.wav|s16-22050.wav|s16-44100.wav|s16-22000.wav|u8-11000.wav|ffmpeg-list-11025.wav| \
    ffmpeg-bext-22050.wav|ffmpeg-piped-44100.wav|ffmpeg-ext-11025.wav|espeak-stdout.wav| \
    espeak-u8-11025.wav|empty.wav)
      put wveconvert "exact-$f" 1 "$f"
      put wveconvert "$f" 0 "$f" ;;
    *) put wveconvert "$f" 0 "$f" ;;
  esac
done
put wveconvert "gain-s16-22050.wav" 0x16 s16-22050.wav
put wveconvert "gain-f64-16000.wav" 0x0e f64-16000.wav

# --- .WVE files for `wve info` and `wve decode` (bit 0: --as-played) -------
cp u8-11025.wav IN.WAV && "$sndpack" -B IN >/dev/null 2>&1 && mv IN.WVE plain.wve
cp espeak-u8-11025.wav IN.WAV && "$sndpack" -B -R3 -S16 IN >/dev/null 2>&1 && mv IN.WVE speech.wve
cp s16-44100.wav IN.WAV && "$sndpack" -B -R2 IN >/dev/null 2>&1 && mv IN.WVE s16.wve
cp empty.wav IN.WAV && "$sndpack" -B IN >/dev/null 2>&1 && mv IN.WVE empty.wve
# Damaged and edge forms of a real file: the header's fields at their
# limits, the file cut short or too long, a foreign file.
python3 - <<'EOF'
import struct
real = open("plain.wve", "rb").read()
def hdr(samples=None, silence=None, repeats=None, version=None, sig=None, body=None):
    h = bytearray(real[:32])
    if sig is not None: h[0:16] = sig
    if version is not None: h[16:18] = struct.pack("<H", version)
    if samples is not None: h[18:22] = struct.pack("<I", samples)
    if silence is not None: h[22:24] = struct.pack("<H", silence)
    if repeats is not None: h[24:26] = struct.pack("<H", repeats)
    return bytes(h) + (real[32:] if body is None else body)
cases = {
    "truncated.wve": real[:700],
    "header-only.wve": real[:32],
    "short-header.wve": real[:20],
    "overlong.wve": real + b"\x00" * 100,
    "bad-signature.wve": hdr(sig=b"ALawSoundFile*!\x00"),
    "bad-version.wve": hdr(version=4110),
    "samples-zero.wve": hdr(samples=0, body=b""),
    "samples-odd.wve": hdr(samples=1000, body=real[32:1032]),
    "samples-huge.wve": hdr(samples=0xFFFFFFFF),
    "repeats-max.wve": hdr(silence=65535, repeats=65535),
    "repeats-zero.wve": hdr(repeats=0),
    # As played, (1024 + 250 silence) repeats samples: just past and just
    # within what a WAV file holds.
    "played-past.wve": hdr(samples=1024, silence=127, repeats=65535, body=real[32:32 + 1024]),
    "played-within.wve": hdr(samples=1024, silence=126, repeats=65535, body=real[32:32 + 1024]),
    "spare-set.wve": real[:26] + b"\x01\x02\x03\x04\x05\x06" + real[32:],
}
for name, data in cases.items():
    open(name, "wb").write(data)
EOF
for f in *.wve; do
  put wveread "$f" 0 "$f"
done
for f in plain.wve speech.wve repeats-max.wve played-past.wve played-within.wve repeats-zero.wve truncated.wve; do
  put wveread "played-$f" 1 "$f"
done
put wveread foreign-wav 0 u8-11025.wav

# --- raw samples for the streaming converter --------------------------------
# Control byte: bits 0-2 the rate (44100, 22050, 11025, 22000, 11000),
# bit 3 16-bit samples, bits 4-7 the block sizes' pattern; the samples'
# bytes follow.
raw() { sox "$1" -t raw -r "$2" -b "$3" -e "$4" -c 1 "$5"; }
raw s16-22050.wav 44100 16 signed r-44100-16
raw espeak.wav 22050 16 signed r-22050-16
raw espeak.wav 11025 8 unsigned r-11025-8
raw s16-22000.wav 22000 16 signed r-22000-16
raw u8-11000.wav 11000 8 unsigned r-11000-8
head -c 3001 r-22050-16 >r-odd-16
sox -n -r 44100 -b 8 -e unsigned -t raw r-44100-8 synth 0.2 square 100
sox -n -r 11025 -b 16 -e signed -t raw r-11025-16 synth 0.3 whitenoise
put wvestream r-44100-16 0x08 r-44100-16
put wvestream r-22050-16 0x19 r-22050-16
put wvestream r-11025-8 0x22 r-11025-8
put wvestream r-22000-16 0x3b r-22000-16
put wvestream r-11000-8 0x44 r-11000-8
put wvestream r-odd-16 0x59 r-odd-16
put wvestream r-44100-8 0x60 r-44100-8
put wvestream r-11025-16 0xfa r-11025-16
for t in wveconvert wveread wvestream; do
  echo "$t: $(ls "$corpus/$t" | wc -l) seeds, $(du -sh "$corpus/$t" | cut -f1), largest $(ls -S "$corpus/$t" | head -1) ($(stat -c %s "$corpus/$t/$(ls -S "$corpus/$t" | head -1)") bytes)"
done
