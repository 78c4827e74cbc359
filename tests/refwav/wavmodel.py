"""A plain, slow model of wavmaker (VOC to WAVE), wav2voc (WAVE to VOC) and
the VOC resampler, written from their descriptions for checking the real
programs byte for byte. Everything works on bytes in memory; nothing here is
tuned for speed.
"""

import struct
from fractions import Fraction

# --- VOC building blocks for fixtures ----------------------------------------

VOC_SIGNATURE = b"Creative Voice File\x1a"


def voc_header(version=0x010A, check=None):
    if check is None:
        check = (~version + 0x1234) & 0xFFFF
    return VOC_SIGNATURE + struct.pack("<HHH", 26, version, check)


def u24(n):
    return struct.pack("<I", n & 0xFFFFFF)[:3]


def block(kind, payload, length=None):
    """One block; `length` overrides the stored length (for broken files)."""
    return bytes([kind]) + u24(len(payload) if length is None else length) + payload


def sound(tc, samples, pack=0, length=None):
    return block(1, bytes([tc, pack]) + bytes(samples), length)


def continuation(samples):
    return block(2, bytes(samples))


def silence(n, tc, extra=b""):
    return block(3, struct.pack("<HB", n, tc) + extra)


def marker(number, extra=b""):
    return block(4, struct.pack("<H", number) + extra)


def text(s):
    return block(5, s)


def repeat_start(count, extra=b""):
    return block(6, struct.pack("<H", count) + extra)


def repeat_end():
    return block(7, b"")


def extended(t, mode, pack=0, extra=b""):
    return block(8, struct.pack("<HBB", t, pack, mode) + extra)


TERMINATOR = b"\x00"


class Reader:
    """Bytes read one field at a time; short reads at the end of the data."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        n = max(n, 0)
        part = self.data[self.pos:self.pos + n]
        self.pos += len(part)
        return part

    def number(self, size):
        part = self.take(size)
        if len(part) < size:
            return None
        return int.from_bytes(part, "little")


# --- wavmaker ------------------------------------------------------------------

USAGE = ("Usage: Wavmaker sourcefile [targetfile] /switches\n\n"
         "where  /C[1|2]        : Channel, mono or stereo.\n"
         "       /R[11|22|44]   : Sampling Rate, default 11k.\n"
         "       /S[ON|OFF]     : Expand Silence, default off.\n"
         "       /L[ON|OFF]     : Expand repeat loop, default off.\n")

RATES = {11: 11025, 22: 22050, 44: 44100}
# The rate a continuation block takes when nothing has set one yet (tc 152).
FALLBACK_RATE = 1000000 // (256 - 152)


class Options:
    def __init__(self):
        self.channels = 1
        self.rate = 11025
        self.silence = False
        self.loops = False

    def __repr__(self):
        return (f"C{self.channels} R{self.rate} S{'ON' if self.silence else 'OFF'}"
                f" L{'ON' if self.loops else 'OFF'}")


def ascii_upper(s):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def leading_number(s):
    digits = ""
    for c in s:
        if not c.isdigit() or not c.isascii():
            break
        digits += c
    return int(digits) if digits else None


def apply_switch(arg, options):
    """Applies the first switch of one upper-cased argument; False if invalid."""
    if len(arg) < 2:
        return False
    letter, rest = arg[1], arg[2:]
    if letter in "CR":
        number = leading_number(rest)
        if letter == "C" and number in (1, 2):
            options.channels = number
            return True
        if letter == "R" and number in RATES:
            options.rate = RATES[number]
            return True
        return False
    if letter in "SL":
        if rest.startswith("ON"):
            on = True
        elif rest == "OFF":
            on = False
        else:
            return False
        if letter == "S":
            options.silence = on
        else:
            options.loops = on
        return True
    return False


def parse_command_line(args, is_path=lambda a: False):
    """Returns (options, names, console text, finished). `is_path` tells
    whether an argument that begins with "/" names an existing file or folder."""
    options = Options()
    names = []
    out = ""
    for raw in args:
        arg = ascii_upper(raw)
        if arg[:1] in ("/", "-") and not (arg[:1] == "/" and is_path(arg)):
            if not apply_switch(arg, options):
                return options, names, out + "invalid switch\n", True
            continue
        if len(names) < 2:
            names.append(arg)
        else:
            out += f"extra parameter {arg} is ignored\n"
    if not names:
        return options, names, out + USAGE, True
    return options, names, out, False


def with_extension(name, ext):
    """Replaces the extension of the last component (or appends one)."""
    cut = name.rfind("/") + 1
    last = name[cut:]
    dot = last.rfind(".")
    if dot < 0 or (dot > 0 and last[dot - 1] == "."):
        return name + ext
    return name[:cut] + last[:dot] + ext


def is_voc(header):
    if len(header) < 26:
        return False
    version, check = struct.unpack_from("<HH", header, 22)
    return check == (~version + 0x1234) & 0xFFFF


class WaveWriter:
    """One file's conversion state and its WAVE data."""

    def __init__(self, options):
        self.o = options
        self.source_rate = 0
        self.source_channels = 1
        self.data = bytearray()
        self.console = ""

    # frame helpers; a frame is a tuple of 1 or 2 bytes
    def mapped(self, f):
        if len(f) == self.o.channels:
            return list(f)
        if len(f) == 1:
            return [f[0], f[0]]
        return [(f[0] + f[1]) // 2]

    def averaged(self, p, c):
        """The extra frame when at most one frame is inserted at a time."""
        if len(p) == 2 and self.o.channels == 1:
            return [(p[0] + p[1] + c[0] + c[1]) // 4]
        if len(p) == 2:
            return [(p[0] + c[0]) // 2, (p[1] + c[1]) // 2]
        return [(p[0] + c[0]) // 2] * self.o.channels

    def inserted(self, p, c, n, earlier):
        """The k-th inserted frame between p and c when several are;
        `earlier` is the frame inserted before it (None for the first)."""
        def step(a, b):
            diff = b - a
            part = abs(diff) // n
            return a + (part if diff >= 0 else -part)
        if len(p) == 2 and self.o.channels == 1:
            first = p[0] if earlier is None else earlier[0]
            return [(first + p[1] + c[0] + c[1]) // 4]
        if len(p) == 2:
            return [step(p[0], c[0]), step(p[1], c[1])]
        return [step(p[0], c[0])] * self.o.channels

    def convert(self, samples):
        S = self.source_rate or FALLBACK_RATE
        T = self.o.rate
        D = abs(T - S)
        cs, ct = self.source_channels, self.o.channels
        count = len(samples)
        if cs == 2:
            count -= count % 2
        if D <= 120 and cs == ct:
            count -= count % 2
        frames = [tuple(samples[i:i + cs]) for i in range(0, count, cs)]
        out = []
        A = 0
        if D <= 120:
            for f in frames:
                out += self.mapped(f)
        elif S < T and T <= 2 * S:
            for k, f in enumerate(frames):
                if k > 0:
                    A += D
                    if A > S:
                        A -= S
                        out += self.averaged(frames[k - 1], f)
                out += self.mapped(f)
        elif S < T:
            n = T // S - 1
            for k in range(1, len(frames)):
                A += D
                out += self.mapped(frames[k - 1])
                earlier = None
                while A > S:
                    earlier = self.inserted(frames[k - 1], frames[k], n, earlier)
                    out += earlier
                    A -= S
            if frames:
                out += self.mapped(frames[-1])
        elif S <= 2 * T:
            for k, f in enumerate(frames):
                if k > 0:
                    A += D
                    if (A > S) if cs == 2 else (A >= S):
                        A -= S
                        continue
                out += self.mapped(f)
        else:
            for f in frames:
                if A >= T:
                    A -= T
                    continue
                out += self.mapped(f)
                A += D
        self.data += bytes(out)

    def block(self, kind, r):
        """Handles one block of types 1 to 5 and 8; False at a cut-off end."""
        length = r.number(3)
        if length is None:
            return False
        end = r.pos + length
        if kind == 1:
            fields = r.take(2)
            if len(fields) < 2:
                return False
            tc, pack = fields
            if self.source_rate == 0:
                self.source_rate = {166: 11025, 211: 22050}.get(tc, 1000000 // (256 - tc))
            if pack != 0:
                self.console += "Pack data, skip \n"
                r.take(length - 2)
            else:
                self.convert(r.take(length - 2))
                self.source_channels = 1
        elif kind == 2:
            self.convert(r.take(length))
            self.source_channels = 1
        elif kind == 3:
            n, tc = r.number(2), r.number(1)
            if tc is None:
                return False
            if self.o.silence:
                rate = 1000000 // (256 - tc)
                frames = n * self.o.rate // rate
                self.data += bytes([128]) * (frames * self.o.channels)
        elif kind == 8:
            t, _pack, mode = r.number(2), r.number(1), r.number(1)
            if mode is None:
                return False
            self.source_rate = 256000000 // (65536 - t)
            if mode & 1:
                self.source_channels = 2
                self.source_rate //= 2
        # a block ends where its length says, whatever its fields held
        # (4 marker and 5 text hold nothing to write)
        r.pos = end
        return True

    def skip(self, r):
        length = r.number(3)
        if length is None:
            return False
        r.take(length)
        return True

    def loop_body(self, r):
        """One pass; False when the file ended inside the body."""
        while True:
            kind = r.number(1)
            if kind is None or kind == 0:
                # a terminator ends the file here too, not a block to skip
                return False
            if kind == 7:
                return self.skip(r)
            ok = self.block(kind, r) if kind in (1, 2, 3, 4, 5, 8) else self.skip(r)
            if not ok:
                return False

    def walk(self, voc):
        r = Reader(voc, 26)
        while True:
            kind = r.number(1)
            if kind is None or kind == 0:
                return
            if kind == 6:
                length, count = r.number(3), None
                if length is not None:
                    count = r.number(2)
                if count is None:
                    return
                r.pos += length - 2
                passes = count + 1 if self.o.loops and count != 0xFFFF else 1
                start = r.pos
                closed = True
                for _ in range(passes):
                    r.pos = start
                    closed = self.loop_body(r)
                if not closed:
                    return
                continue
            ok = self.block(kind, r) if kind in (1, 2, 3, 4, 5, 8) else self.skip(r)
            if not ok:
                return


def wave_header(out_bytes, channels, rate):
    return (b"RIFF" + struct.pack("<I", (out_bytes + out_bytes % 2) + 36) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate,
                                    channels * rate, channels, 8)
            + b"data" + struct.pack("<I", out_bytes))


def voc_to_wave(voc, options):
    """(WAVE file bytes, console text of the blocks) for an accepted VOC."""
    w = WaveWriter(options)
    w.walk(voc)
    data = bytes(w.data)
    pad = b"\x00" if len(data) % 2 else b""
    return wave_header(len(data), options.channels, options.rate) + data + pad, w.console


# --- wav2voc -------------------------------------------------------------------

def nearest_time_constant(rate):
    """The time constant whose rate 1e6 / (256 - tc) lies nearest `rate`."""
    return min(range(256), key=lambda tc: abs(Fraction(1000000, 256 - tc) - rate))


def wave(samples, rate, channels=1, extra_chunks=b""):
    """A WAVE file of 8-bit samples."""
    return wave_of(bytes(samples), rate, channels, 8, extra_chunks)


def wav_to_voc(samples, rate):
    return (voc_header() + sound(nearest_time_constant(rate), samples) + TERMINATOR)


def pcm(frames, bits):
    """Little-endian PCM data of frames of signed (wider than 8 bits) or
    unsigned (8 bits) channel values."""
    width = bits // 8
    out = b""
    for frame in frames:
        for v in frame:
            out += (v & 0xFF).to_bytes(1, "little") if width == 1 else (v % (1 << bits)).to_bytes(width, "little")
    return out


def reduced(frames, bits):
    """8-bit mono samples of any layout: each channel's top byte as an
    unsigned sample, the channels averaged."""
    def top(v):
        return v if bits == 8 else ((v % (1 << bits)) >> (bits - 8)) ^ 0x80
    return [sum(top(v) for v in f) // len(f) for f in frames]


def wave_of(data, rate, channels, bits, extra_chunks=b""):
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunks
            + b"data" + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b""))
    return b"RIFF" + struct.pack("<I", len(body)) + body


# --- the VOC resampler -----------------------------------------------------------

def rate_step(tc):
    """+N inserts one sample every N source samples, -N merges one away."""
    if tc == 131:
        return 5
    if tc == 156:
        return -26
    product = 9600 * (256 - tc)
    if product > 1000000:
        return 1000000 // (product - 1000000) + 1
    gap = 1000000 - product
    return -((1000000 + gap - 1) // gap)


def scaled(x, volume):
    return min(255, x * volume // 10)


def resample_chunk(chunk, previous, step, volume):
    count = len(chunk)
    # index 0 is the sample before the chunk, count + 1 a scratch copy of the last
    s = [previous] + list(chunk) + [chunk[-1]]
    out = []
    i = 1
    while i <= count:
        if step > 0 and i % step == 0:
            out.append(scaled((s[i - 1] + s[i]) // 2, volume))
        if step < 0 and i % -step == 0:
            s[i + 1] = (s[i - 1] + s[i] + s[i + 1]) // 3
            i += 1
        out.append(scaled(s[i], volume))
        i += 1
    return out


class Resampled:
    def __init__(self, volume):
        self.volume = volume
        self.samples = []
        self.previous = None

    def sound(self, samples, step):
        for at in range(0, len(samples), 512):
            chunk = samples[at:at + 512]
            previous = chunk[0] if self.previous is None else self.previous
            self.samples += resample_chunk(chunk, previous, step, self.volume)
            self.previous = chunk[-1]


def resample(voc, volume=10):
    """The output file for a source of at least 26 bytes: every sound block
    from its own rate, silence at the output's rate, a repeat body once;
    only the file header when the source holds no sound or silence."""
    header = voc[:26]
    r = Reader(voc, 26)
    out = Resampled(volume)
    # the output block takes the pack byte of the block that opens it
    pack = None
    step = rate_step(152)
    while True:
        kind = r.number(1)
        if kind is None or kind == 0:
            break
        length = r.number(3)
        if length is None:
            break
        end = r.pos + length
        if kind == 1:
            tc, p = r.number(1), r.number(1)
            if p is None:
                break
            if pack is None:
                pack = p
            step = rate_step(tc)
            out.sound(list(r.take(length - 2)), step)
        elif kind == 2:
            if pack is None:
                pack = 0
            out.sound(list(r.take(length)), step)
        elif kind == 3:
            n, tc = r.number(2), r.number(1)
            if tc is None:
                break
            if pack is None:
                pack = 0
            # n samples at tc last n * (256 - tc) / 104 samples at tc 152
            count = (2 * n * (256 - tc) + 104) // 208
            out.samples += [scaled(128, volume)] * count
            out.previous = 128
        r.pos = end
    if pack is None:
        return header
    n = len(out.samples)
    # (past 24 bits the output goes on in continuation blocks, not modelled)
    assert n + 2 <= 0xFFFFFF
    return (header + bytes([1]) + u24(n + 2) + bytes([152, pack])
            + bytes(out.samples) + TERMINATOR)
