"""A plain, slow model of the voice data core, written from the file formats
and the coder rules alone, to check the real programs byte for byte.

Everything works on whole byte strings in memory: no buffers, no streams.
Numbers that wrap in the real coder are wrapped here by explicit helpers so
that every wrap is visible where it happens.
"""

import functools
import math
import struct

# --- fixed-width arithmetic -------------------------------------------------


def u8(x):
    return x & 0xFF


def u16(x):
    return x & 0xFFFF


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


def u32(x):
    return x & 0xFFFFFFFF


def s32(x):
    x &= 0xFFFFFFFF
    return x - 0x100000000 if x & 0x80000000 else x


def div_trunc(a, b):
    """Integer division truncating towards zero, as the old code divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def round_half_away(x):
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


# --- ADPCM coder -------------------------------------------------------------

MULTIPLIERS = {
    1: [0x3800, 0x5600],
    2: [0x399A, 0x3A9F, 0x4D14, 0x6607],
}


class Coder:
    """The coder state; `bits` is 1 for 2-bit and 2 for 3-bit ADPCM."""

    def __init__(self, bits):
        self.bits = bits
        self.step = 5            # kept as an unsigned 16-bit value
        self.predictor = 0       # kept as a signed 16-bit value
        self.multipliers = MULTIPLIERS[bits]
        self.bit_buffer = 0
        self.bits_left = 8
        self.out = bytearray()   # the byte sink of the encoder

    def adapt(self, code):
        signbit = self.bits * 2
        sign = code & signbit
        magnitude = u8(code & ~signbit)
        if self.step & 1 and sign == 0:
            self.predictor = s16(self.predictor + 1)
        product = s32(s16(self.step) * self.multipliers[magnitude])
        new_step = u16(u32(product + 0x2000) >> 14)
        delta = u16((self.step >> 1) + magnitude * self.step)
        if sign:
            self.predictor = s16(self.predictor - delta)
        else:
            self.predictor = s16(self.predictor + delta)
        self.step = new_step

    def encode(self, sample):
        self.bit_buffer &= 0xFF00
        code = 0
        d = s16(((sample - 128) << 6) + 32 - self.predictor)
        if d != 0:
            k = u8(self.bits * 2)
            if d < 0:
                d = s16(-d)
                code = k
            d = s16(d - self.step)
            k = u8(k - 1)
            while d > 0 and k != 0:
                d = s16(d - self.step)
                k = u8(k - 1)
                code += 1
            self.bit_buffer = u16(self.bit_buffer | (code << (7 - self.bits)))
        for _ in range(self.bits + 1):
            self.bit_buffer = u16(self.bit_buffer << 1)
            self.bits_left -= 1
            if self.bits_left == 0:
                self.out.append(self.bit_buffer >> 8)
                self.bits_left = 8
        self.adapt(code)
        return code

    def decode(self, code):
        self.adapt(code)
        v = min(8191, max(-8192, self.predictor))
        return u8((v >> 6) + 128)


def codes_of_bytes(data, bits):
    """The codes of ADPCM data in time order. A final 3-bit group of one or
    two bytes is completed with zero bytes."""
    codes = []
    if bits == 1:
        for b in data:
            codes += [(b >> 6) & 3, (b >> 4) & 3, (b >> 2) & 3, b & 3]
    else:
        for i in range(0, len(data), 3):
            group = (bytes(data[i:i + 3]) + b"\0\0")[:3]
            word = group[0] << 16 | group[1] << 8 | group[2]
            codes += [(word >> (21 - 3 * j)) & 7 for j in range(8)]
    return codes


@functools.lru_cache(maxsize=None)
def decode_data(data, bits):
    """The samples of ADPCM data (bytes); kept, as the tests decode one file
    at several volumes."""
    coder = Coder(bits)
    return tuple(coder.decode(c) for c in codes_of_bytes(data, bits))


def encode_samples(samples, bits, coder=None):
    coder = coder or Coder(bits)
    for s in samples:
        coder.encode(s)
    return bytes(coder.out)


# --- ZVD header --------------------------------------------------------------

ZVD_MAGIC = b"ZyXEL\x02"


def zvd_header(compression):
    return b"ZyXEL" + bytes([2, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0])


# --- volume ------------------------------------------------------------------


def scale(x, volume):
    return x * volume * 10 // 100


def scale_byte(x, volume):
    """A decoded sample as written: scaled, loud values clipped."""
    return min(255, scale(x, volume))


# --- converter statuses ------------------------------------------------------

OK, BAD_RATE, BAD_LAYOUT, NOT_ZVD, UNSUPPORTED = 0, 1, 2, 3, 4


def zvd_source_status(src, celp_first=False):
    """The header test of the ZVD decoders: a whole header with the
    signature, then a compression the ADPCM coder knows. With celp_first
    (Zvdunpak), a compression byte of 0 is refused even over a bad
    signature; a byte the file does not hold is no compression at all."""
    if celp_first and len(src) > 10 and src[10] == 0:
        return UNSUPPORTED
    if src[:6] != ZVD_MAGIC or len(src) < 16:
        return NOT_ZVD
    if src[10] not in (1, 2):
        return UNSUPPORTED
    return OK


# --- VOC ---------------------------------------------------------------------

VOC_SIGNATURE = b"Creative Voice Fi"


def zvd_to_voc(src, volume=10, celp_first=False):
    """Returns (status, VOC bytes or None)."""
    status = zvd_source_status(src, celp_first)
    if status != OK:
        return status, None
    bits = src[10]
    size = len(src)
    if bits == 1:
        count = (size - 16) * 4
    else:
        count = div_trunc((size - 16) * 8, 3)
    count = round_up(count, 128)
    out = bytearray(b"Creative Voice File\x1a")
    out += struct.pack("<HHH", 26, 0x010A, 0x1129)
    out += bytes([1]) + struct.pack("<I", u32(count + 2))[:3] + bytes([152, 0])
    samples = decode_data(bytes(src[16:]), bits)
    out += bytes(scale_byte(s, volume) for s in samples)
    count -= len(samples)
    if count > 0:
        out += bytes([127]) * count
    out += b"\0"
    return OK, bytes(out)


def round_up(count, unit):
    """Raises count to the next multiple of unit (unchanged if it is one)."""
    return -(-count // unit) * unit


def voc_samples(src):
    """Walks the blocks of a VOC source the way the converter does.
    Returns (status, samples); reading stops at the real end of the file."""
    if src[:17] != VOC_SIGNATURE or len(src) < 26:
        return BAD_LAYOUT, []
    pos = 26
    samples = []
    while pos < len(src):
        kind = src[pos]
        pos += 1
        if kind == 0:
            break
        if pos + 3 > len(src):
            break
        length = int.from_bytes(src[pos:pos + 3], "little")
        pos += 3
        if kind == 1:
            if pos >= len(src):
                break
            tc = src[pos]
            pos += 1
            if tc < 147 or tc > 157:
                return BAD_RATE, samples
            if pos >= len(src):
                break
            pack = src[pos]
            pos += 1
            if pack != 0:
                return BAD_LAYOUT, samples
            length -= 2
        body = src[pos:pos + max(0, length)]
        pos += max(0, length)
        if kind in (1, 2):
            samples += list(body)
        elif kind == 3 and length >= 3 and len(body) >= 3:
            # a pause: its stored length of silent samples
            samples += [128] * int.from_bytes(body[:2], "little")
    return OK, samples


LEAD_IN = 4801


def voc_to_zvd(src, compression, volume=10):
    """Returns (status, ZVD bytes as far as written)."""
    status, samples = voc_samples(src)
    coder = Coder(compression)
    for _ in range(LEAD_IN):
        coder.encode(127)
    for s in samples:
        coder.encode(scale(s, volume))
    return status, zvd_header(compression) + bytes(coder.out)


PACK_NAMES = ["8-Bit-unkomp.", "4-Bit-komp.", "2,5-Bit-komp.", "2-Bit-komp.",
              "1-k-MultiDAC", "2-k-MultiDAC", "3-k-MultiDAC", "4-k-MultiDAC",
              "5-k-MultiDAC", "6-k-MultiDAC", "7-k-MultiDAC"]
PACK_FACTORS = [1.0, 2.0, 3.2, 4.0, 0.5, 0.33, 0.25, 0.2, 0.16, 0.12, 0.1]


def read_voc_info(data):
    """The information walk over a well-formed VOC file of more than 26
    bytes. Returns the record as a dict; "Blocktyp2" lists L - 2 of every
    continuation block met, the lines Zvdpack prints."""
    info = dict(DataBytes=0, Duration=0, SampleRate=0.0, Pack=0, PackName="",
                MultiBlock=False, HasRepeat=False, RepeatCount=0)
    continuations = []
    total = 0
    rate = None
    pos = 26

    def le(n):
        nonlocal pos
        v = int.from_bytes(data[pos:pos + n], "little")
        pos += n
        return v

    while pos < len(data):
        kind = data[pos]
        pos += 1
        if kind == 0:
            info["Duration"] = total
            break
        if pos + FIXED_FIELDS.get(kind, 3) > len(data):
            break       # the block's own fields are cut off: nothing to count
        length = le(3)
        if kind == 1:
            tc, pack = le(1), le(1)
            info["DataBytes"] += length - 2
            pos += max(0, length - 2)    # a length below 2 skips nothing
            info["Pack"] = pack
            info["PackName"] = PACK_NAMES[pack] if pack < len(PACK_NAMES) else ""
            rate = 1000000 / (256 - tc)
            info["SampleRate"] = max(info["SampleRate"], rate)
            if total > 0:
                info["MultiBlock"] = True
            total += round_half_away(length * 100 / rate * pack_factor(pack))
        elif kind == 2:
            continuations.append(length - 2)
            info["DataBytes"] += length - 2
            pos += length
            if rate is not None:
                total += round_half_away(length * 100 / rate
                                         * pack_factor(info["Pack"]))
        elif kind == 3:
            silence, tc = le(2), le(1)
            rate = 1000000 / (256 - tc)
            info["SampleRate"] = max(info["SampleRate"], rate)
            total += round_half_away(silence * 100 / rate)
        elif kind == 4:
            le(2)
            info["DataBytes"] += length - 2
        elif kind == 5:
            info["DataBytes"] += length - 2
            pos += length
        elif kind == 6:
            info["RepeatCount"] = le(2)
            info["HasRepeat"] = True
        elif kind == 7:
            pass
        else:
            pos += length
    info["Blocktyp2"] = continuations
    return info


# Bytes after the type byte that the walk reads as fields of the block.
FIXED_FIELDS = {1: 5, 3: 6, 4: 5, 6: 5}


def pack_factor(pack):
    return PACK_FACTORS[pack] if pack < len(PACK_FACTORS) else 0.0


# --- WAV ---------------------------------------------------------------------


def wav_header(data_size, rate=11025):
    return (b"RIFF" + struct.pack("<i", data_size + 36) + b"WAVEfmt "
            + struct.pack("<IHHiiHH", 16, 1, 1, rate, rate, 1, 8)
            + b"data" + struct.pack("<i", data_size))


def wav_source_status(src):
    if len(src) < 44:
        return BAD_LAYOUT   # no whole header, so no rate to judge either
    head = bytes(src[:44])
    rate, byte_rate = struct.unpack_from("<ii", head, 24)
    if not (10000 <= rate <= 12000 and 10000 <= byte_rate <= 12000):
        return BAD_RATE
    expected = bytearray(wav_header(0))
    for offset in (4, 24, 28, 40):
        expected[offset:offset + 4] = head[offset:offset + 4]
    return OK if head == bytes(expected) else BAD_LAYOUT


def zvd_to_wav(src, volume=10):
    """Returns (status, WAV bytes or None)."""
    status = zvd_source_status(src)
    if status != OK:
        return status, None
    bits = src[10]
    count = (len(src) - 16) * 11025 // 9600
    if bits == 1:
        count = (count - 16) * 4
    else:
        count = div_trunc((count - 16) * 8, 3)
    count = round_up(count, 16)
    out = bytearray(wav_header(max(0, count)))
    counter = 0
    previous = 0
    for s in decode_data(bytes(src[16:]), bits):
        counter += 1
        if counter == 11:
            counter = 0
            previous = previous // 2 + s // 2
            out.append(scale_byte(previous, volume))
        out.append(scale_byte(s, volume))
        previous = s
        count -= 1
    if count > 0:
        out += bytes([127]) * count
    out += b"\0"
    return OK, bytes(out)


def wav_to_zvd(src, compression, volume=10):
    """Returns (status, ZVD bytes or None)."""
    status = wav_source_status(src)
    if status != OK:
        return status, None
    data = src[44:]
    coder = Coder(compression)
    counter = 0
    i = 0
    while i < len(data):
        x = data[i]
        i += 1
        counter += 1
        if counter == 9:
            counter = 0
            if i < len(data):
                x = x // 2 + data[i] // 2
                i += 1
        coder.encode(scale(x, volume))
    return OK, zvd_header(compression) + bytes(coder.out)


def read_wav_info(data):
    def field(offset):      # a field the file does not hold whole stays 0; unsigned, as in the format
        if len(data) < offset + 4:
            return 0
        return struct.unpack_from("<I", data, offset)[0]

    byte_rate = field(28)
    data_bytes = field(40)
    return dict(DataBytes=data_bytes, ByteRate=byte_rate,
                Seconds=data_bytes / byte_rate if byte_rate else 0.0)


# --- ZVD information ---------------------------------------------------------

ZVD_RATES = {0: (1200, "CELP"), 1: (2400, "2-Bit-ADPCM"), 2: (3600, "3-Bit-ADPCM")}


def read_zvd_info(data):
    info = dict(DataBytes=0, Seconds=0, Compression=0, CompressionName="")
    if data[:5] != b"ZyXEL" or len(data) <= 10:
        return info
    info["Compression"] = data[10]
    if data[10] in ZVD_RATES:
        rate, name = ZVD_RATES[data[10]]
        info["DataBytes"] = len(data) - 16
        info["Seconds"] = div_trunc(len(data) - 16, rate)
        info["CompressionName"] = name
    return info
