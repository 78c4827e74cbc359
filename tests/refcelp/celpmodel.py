"""A plain, slow model of the CELP coder (celpin, celpout), written from the
stream rules alone, to check the real programs byte for byte.

Every sum is a plain loop over its index from 0 upward and every product is
written in the order of the rule it comes from, so that the doubles here are
the doubles of a careful C++ build without fused multiply-add. Python floats
are IEEE doubles and Python never fuses a*b+c.

Everything works on whole byte strings in memory.
"""

import math
import struct

SAMPLES_PER_FRAME = 192
SUBFRAMES = 4
SUBFRAME = 48
FRAME_BYTES = 24
ORDER = 10
HISTORY = 147
MIN_LAG = 20
MAX_LAG = 147

ZVD_HEADER = b"ZyXEL\x02" + bytes(10)
VOC_HEADER = b"Creative Voice File\x1a" + struct.pack("<HHH", 0x1A, 0x010A, 0x1129)
BLOCK = 28800

# --- tables ------------------------------------------------------------------

PITCH_GAIN_TABLE = [
    -17784, -16269, -14883, -13615, -12433, -11354, -10161, -9093,
    -7854, -6783, -5045, -3752, -1876, 0, 1139, 2277,
    3084, 4178, 5019, 6029, 6716, 7487, 8071, 8700,
    9256, 9847, 10264, 10699, 11093, 11502, 11849, 12206,
    12490, 12780, 13071, 13369, 13645, 13926, 14178, 14434,
    14710, 14991, 15259, 15532, 15816, 16105, 16406, 16712,
    17053, 17400, 17845, 18301, 18913, 19546, 20317, 21119,
    21962, 22839, 24005, 25231, 27012, 28918, 30714, 32621,
]

CODE_GAIN_TABLE = [
    1, 2, 4, 6, 8, 10, 12, 14,
    16, 18, 21, 24, 27, 31, 35, 39,
    43, 47, 52, 57, 63, 68, 73, 78,
    83, 89, 95, 100, 106, 112, 118, 124,
    130, 137, 144, 152, 160, 168, 177, 186,
    196, 207, 218, 229, 242, 254, 267, 281,
    296, 311, 328, 345, 363, 382, 402, 424,
    446, 469, 494, 520, 547, 608, 675, 750,
]

CODE_BASIS = [
    [
        1716, -1324, 4633, -240, 1841, -3455, 298, 1726,
        1555, -837, -2639, 562, -2222, 609, -3222, -2032,
        6649, 4515, -3297, 3668, 1371, -1368, 2056, -499,
        -2823, -2400, -109, -1584, -656, -1305, -5037, -989,
        -2871, 1070, -4482, -588, 1072, -4504, -1336, 151,
        -5051, 214, -4076, 1894, 1392, 501, -43, 44,
    ],
    [
        -1640, 1759, -379, -2576, 4838, -4150, -1537, -3339,
        -1484, 187, 1324, 1394, -4763, -320, 310, 1125,
        -2160, -344, -4827, -3372, 2373, -3468, 638, 3746,
        -1513, -5048, 4686, 362, -1371, 2710, 639, 177,
        2743, -3894, -1835, 1685, 2579, 4336, 2254, 2875,
        -1172, -3471, -998, 720, -1795, -1906, -195, -575,
    ],
    [
        -315, -823, 2656, -274, -952, -3384, 1281, -2721,
        2013, -3064, 2134, -2618, 2115, -132, 616, 4356,
        1582, -153, 2514, 1742, -3198, -909, 2914, -4791,
        -7329, -416, 330, 988, 1938, -2338, 187, 3835,
        -2951, 368, -859, 2563, 3412, 4970, 134, 503,
        3135, -2347, 1142, -1215, -1998, 4066, -98, -3871,
    ],
    [
        5268, 2053, -5216, -323, -445, 1053, -2602, -1329,
        -832, -2217, -1446, 1474, -1250, -1787, 1396, 4544,
        -1611, 1832, -3039, 2423, 933, -4892, 816, 2026,
        -4777, 33, -5806, -4412, -1168, -2739, 1937, -1191,
        3176, 4067, 2129, -1013, -281, 829, -279, -4612,
        950, 1096, -2145, 2775, -740, -74, 955, -734,
    ],
    [
        -331, -1373, 1561, -4523, -969, -863, -760, 1051,
        996, -2294, 1034, 4249, -2383, -50, -5299, -92,
        -3020, -3882, -527, 1670, 1616, 1149, 454, 1278,
        -984, -787, -921, -2950, 885, 613, -1683, 2920,
        -2233, 3191, 7726, -1262, -1852, -3374, -1610, 5082,
        246, -5071, 2706, 146, -2048, 2163, 3184, 1351,
    ],
    [
        5681, 136, -434, -2375, -2670, 511, 1547, -583,
        -1799, 1449, -1608, -3953, -2355, -4513, -4966, 6747,
        1447, -2457, -1071, -2636, -2693, 1404, -3356, -1326,
        1011, -294, 2737, 2392, -610, -1226, -732, 3607,
        -167, -3904, 1737, 1138, -4484, -658, -474, 358,
        -3078, 1424, -1882, 3269, 2707, -388, -676, -2737,
    ],
    [
        742, -119, -770, -2679, 2942, 1388, 1203, 3323,
        -4855, -2684, -457, -2121, 1491, 2736, 1204, 1713,
        2151, 1218, -759, 4217, -3276, 2568, -1304, 734,
        -656, -3529, 1964, 4062, -520, -76, 3231, -5257,
        942, 1013, 2960, 1664, 1818, -1482, -5074, 4716,
        2449, 2085, -710, 3036, -5245, -959, -2294, 659,
    ],
    [
        -3899, 644, 88, 3044, 1293, 232, -5980, -2500,
        783, -2186, 1047, -2044, -5308, 5615, 936, 959,
        3713, 1975, 3350, -718, -2417, -2910, -2535, 1382,
        823, 822, -4529, 2867, 133, -215, -2659, 441,
        1666, -2991, 3504, -325, -4264, -1722, 1198, 1948,
        2167, -1905, -2416, 1482, 1429, 3467, -2519, -449,
    ],
    [
        -567, -3695, -2990, 149, 5260, 3061, 950, -383,
        -393, 711, 1266, -1361, 3679, 2135, 918, -3824,
        -1885, -2879, -4314, 1391, 336, 2612, 2176, -4046,
        461, 621, 1509, -6152, -3319, -3329, 3858, 1565,
        540, 1755, -604, -2304, 2065, 1301, 1115, -263,
        11, -105, 3297, 5237, 1361, -3634, 1194, -3533,
    ],
    [
        -5412, -2543, 4065, 1945, 1973, -2064, 1550, 1340,
        147, -104, -2178, 3114, -4304, 1796, 2859, -1076,
        13, -691, -3509, -959, 1006, 3011, 3363, -709,
        -1414, 1603, -931, 1856, -1069, -3754, -3230, -2744,
        -3068, 1060, 1939, -275, -2904, 1131, -1012, -6,
        293, -1946, 3239, -3660, 2565, 7357, -34, -2438,
    ],
    [
        -853, -4848, 2367, 569, -1585, -2278, -2312, 1881,
        1243, 3010, 3469, 1430, -1283, -1251, 1903, 1094,
        1258, -1317, -551, 1718, 1840, 1661, -3829, 3781,
        -5922, 425, 650, 801, -2486, -2441, 622, -721,
        3349, 795, 123, -4177, -457, -4333, -1146, 314,
        -8, -1388, -4429, -2790, -4290, -4433, -4920, 0,
    ],
]

# h[0] .. h[22]; h[n] = h[45 - n]
BAND_HALF = [
    "0.001199015",
    "0.0008178721",
    "-0.003149538",
    "0.002422778",
    "0.002176945",
    "-0.006266622",
    "0.003925032",
    "0.004728402",
    "-0.01097861",
    "0.005582239",
    "0.009197709",
    "-0.01801302",
    "0.007228927",
    "0.0169999",
    "-0.0290732",
    "0.008680834",
    "0.0319059",
    "-0.04972011",
    "0.009763892",
    "0.07040604",
    "-0.1129612",
    "0.0103425",
    "0.5456385",
]

BAND_TAPS = [float(h) for h in BAND_HALF] + [float(h) for h in reversed(BAND_HALF)]

# 0.90625 = 29/32, so each power is exact in a double.
WIDEN = [float(29 ** j) / float(32 ** j) for j in range(ORDER + 1)]

# --- IEEE helpers --------------------------------------------------------------
# Python raises where IEEE arithmetic gives inf or NaN; streams no encoder makes
# drive the decoder there, so these give what the hardware gives.


def fdiv(a, b):
    if b == 0.0:
        if a != a or a == 0.0:
            return math.nan
        neg = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -math.inf if neg else math.inf
    return a / b


def ffloor(x):
    if x != x or math.isinf(x):
        return x
    return float(math.floor(x))


def round_half_up(x):
    """floor(x + 0.5): halves go up, also below zero."""
    return ffloor(x + 0.5)


# --- bits ------------------------------------------------------------------------


class BitWriter:
    def __init__(self):
        self.frame = bytearray(FRAME_BYTES)
        self.bit = 0            # cursor in bits from the top of byte 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            if (value >> i) & 1:
                self.frame[self.bit // 8] |= 0x80 >> (self.bit % 8)
            self.bit = (self.bit + 1) % (FRAME_BYTES * 8)


class BitReader:
    def __init__(self, frame):
        self.frame = frame
        self.bit = 0

    def get(self, width, signed=False):
        value = 0
        for _ in range(width):
            value = value * 2 + ((self.frame[self.bit // 8] >> (7 - self.bit % 8)) & 1)
            self.bit = (self.bit + 1) % (FRAME_BYTES * 8)
        if signed and value >= 1 << (width - 1):
            value -= 1 << width
        return value


class Subframe:
    """The four fields of one subframe, as they stand in the stream."""

    def __init__(self, code_index, code_gain, lag_index, pitch_gain):
        self.code_index = code_index
        self.code_gain = code_gain
        self.lag_index = lag_index
        self.pitch_gain = pitch_gain

    def fields(self):
        return (self.code_index, self.code_gain, self.lag_index, self.pitch_gain)

    def __eq__(self, other):
        return self.fields() == other.fields()

    def __repr__(self):
        return "Subframe(%d, %d, %d, %d)" % self.fields()


def pack_frame(q, subframes, marker=1):
    """q: ten coefficient indices (-64..63); subframes: four Subframe."""
    w = BitWriter()
    w.put(marker, 2)
    for qi in q:
        w.put(qi & 0x7F, 7)
    for sf in subframes:
        w.put(sf.code_index, 11)
        w.put(sf.code_gain, 6)
        w.put(sf.lag_index, 7)
        w.put(sf.pitch_gain, 6)
    assert w.bit == 0
    return bytes(w.frame)


def unpack_frame(frame):
    """Returns (marker, q, subframes)."""
    r = BitReader(frame)
    marker = r.get(2)
    q = [r.get(7, signed=True) for _ in range(ORDER)]
    subframes = []
    for _ in range(SUBFRAMES):
        code_index = r.get(11)
        code_gain = r.get(6)
        lag_index = r.get(7)
        pitch_gain = r.get(6)
        subframes.append(Subframe(code_index, code_gain, lag_index, pitch_gain))
    return marker, q, subframes


# --- shared coder rules ------------------------------------------------------------


def quantise(value, table):
    """Binary search for the nearest entry, ties to the higher one."""
    a, step = 31, 16
    while step >= 1:
        if 2 * value >= table[a] + table[a + 1]:
            a += step
        else:
            a -= step
        step //= 2
    return a + 1 if 2 * value >= table[a] + table[a + 1] else a


SUBFRAME_WEIGHTS = [(0.75, 0.25), (0.5, 0.5), (0.25, 0.75)]


def subframe_coefficients(k_prev, k_cur, s):
    if s < 3:
        wp, wc = SUBFRAME_WEIGHTS[s]
        k = [wp * k_prev[i] + wc * k_cur[i] for i in range(ORDER)]
    else:
        k = list(k_cur)
    a = [1.0] + [0.0] * ORDER
    for i in range(1, ORDER + 1):
        ki = k[i - 1]
        old = list(a)
        a[i] = ki
        for j in range(1, i):
            a[j] = old[j] + ki * old[i - j]
    for j in range(1, ORDER + 1):
        a[j] = a[j] * WIDEN[j]
    return a


def adaptive_vector(history, lag):
    """history[-1] is the newest sample, history[0] the oldest of 147."""
    v = [0.0] * SUBFRAME
    for n in range(SUBFRAME):
        v[n] = history[HISTORY + n - lag] if n < lag else v[n - lag]
    return v


def codevector(index):
    c = [0] * SUBFRAME
    for n in range(SUBFRAME):
        total = 0
        for b in range(11):
            sign = 1 if (index >> (10 - b)) & 1 else -1
            total += sign * CODE_BASIS[b][n]
        c[n] = total
    return c


class CoderState:
    def __init__(self):
        self.k_prev = [0.0] * ORDER
        self.k_cur = [0.0] * ORDER
        self.history = [0.0] * HISTORY

    def new_frame(self, q):
        self.k_prev = self.k_cur
        self.k_cur = [qi / 64 for qi in q]

    def excitation(self, sf):
        """Decoder's excitation builder; updates the history."""
        v = adaptive_vector(self.history, sf.lag_index + MIN_LAG)
        gp = PITCH_GAIN_TABLE[sf.pitch_gain] / 16384
        gc = CODE_GAIN_TABLE[sf.code_gain] / 65536
        c = codevector(sf.code_index)
        e = []
        for n in range(SUBFRAME):
            p = round_half_up(v[n] * gp)
            e.append(p + round_half_up(c[n] * gc))
        self.push(e)
        return e

    def push(self, e):
        self.history = self.history[SUBFRAME:] + [float(x) for x in e]


class BandFilter:
    def __init__(self):
        self.line = [0.0] * len(BAND_TAPS)

    def __call__(self, x):
        self.line = [float(x)] + self.line[:-1]
        acc = 0.0
        for n in range(len(BAND_TAPS)):
            acc += BAND_TAPS[n] * self.line[n]
        return acc


# --- decoder -----------------------------------------------------------------------


def output_byte(z):
    if z != z:
        return 128
    if z > 8191:
        z = 8191.0
    elif z < -8192:
        z = -8192.0
    v = int(math.floor(z + 0.5))
    return (v >> 6) + 128


def decode_samples(data):
    """The decoded bytes of a CELP ZVD file (header skipped unchecked)."""
    state = CoderState()
    band = BandFilter()
    synth = [0.0] * ORDER          # y[n-1] .. y[n-10]
    out = bytearray()
    pos = 16
    while pos + FRAME_BYTES <= len(data):
        _, q, subframes = unpack_frame(data[pos:pos + FRAME_BYTES])
        pos += FRAME_BYTES
        state.new_frame(q)
        for s, sf in enumerate(subframes):
            a = subframe_coefficients(state.k_prev, state.k_cur, s)
            e = state.excitation(sf)
            for n in range(SUBFRAME):
                acc = 0.0
                for j in range(1, ORDER + 1):
                    acc += a[j] * synth[j - 1]
                y = e[n] - acc
                synth = [y] + synth[:-1]
                out.append(output_byte(band(4 * y)))
    return bytes(out)


def voc_from_samples(samples):
    """Celpout's VOC file around its decoded samples."""
    out = bytearray(VOC_HEADER)
    for i in range(0, len(samples), BLOCK):
        if i == 0:
            out += bytes([0x01, 0x82, 0x70, 0x00, 0x98, 0x00])
        else:
            out += bytes([0x02, 0x80, 0x70, 0x00])
        chunk = samples[i:i + BLOCK]
        out += chunk + b"\x7f" * (BLOCK - len(chunk))
    out.append(0)
    return bytes(out)


def decode(data):
    return voc_from_samples(decode_samples(data))


def header_echo(head):
    out = bytearray()
    for b in head:
        out += bytes([b, 0x20])
    return bytes(out)


def celpout_console(data):
    return (b"\nEnter CELP 9600bps data file name ?"
            b"\nEnter linear output file name ?" + header_echo(data[:16]))


# --- encoder -----------------------------------------------------------------------


def voc_first_block(voc):
    """Where the blocks start: the header's offset at 20-21, unless it lies
    before 26 or past the end."""
    offset = int.from_bytes(voc[20:22], "little") if len(voc) >= 22 else 26
    return 26 if offset < 26 or offset > len(voc) else offset


def voc_samples(voc):
    """The sample bytes celpin codes, in order, by its block rules; a
    silence block gives its stored length of samples of 128."""
    out = bytearray()
    pos = voc_first_block(voc)
    while pos < len(voc):
        kind = voc[pos]
        pos += 1
        if kind == 0 or kind > 7:
            break
        if pos + 3 > len(voc):
            break
        length = voc[pos] + 256 * voc[pos + 1] + 65536 * voc[pos + 2]
        pos += 3
        if kind == 1:
            if pos + 2 > len(voc):
                break
            tc, pack = voc[pos], voc[pos + 1]
            pos += 2
            if tc < 147 or tc > 157 or pack != 0:
                break
            # A length below 2 holds no samples; the next block follows the
            # pack byte.
            length = max(0, length - 2)
        if kind in (1, 2):
            out += voc[pos:pos + length]
        elif kind == 3 and length >= 3 and pos + 3 <= len(voc):
            out += bytes([128]) * int.from_bytes(voc[pos:pos + 2], "little")
        pos += length
    return bytes(out)


def voc_refused(voc):
    """Celpin refuses a source that is no VOC file, or any of whose sound
    blocks, up to where its walk ends, has a time constant outside 147 to
    157 or packed data."""
    if len(voc) < 26 or voc[:17] != b"Creative Voice Fi":
        return True
    pos = voc_first_block(voc)
    while pos < len(voc):
        kind = voc[pos]
        pos += 1
        if kind == 0 or kind > 7 or pos + 3 > len(voc):
            return False
        length = voc[pos] + 256 * voc[pos + 1] + 65536 * voc[pos + 2]
        pos += 3
        if kind == 1:
            if pos + 2 > len(voc):
                return False
            tc, pack = voc[pos], voc[pos + 1]
            if tc < 147 or tc > 157 or pack != 0:
                return True
            pos += 2
            length = max(0, length - 2)
        pos += length
    return False


class Encoder:
    def __init__(self):
        self.band = BandFilter()
        self.buffer = [0.0] * 384
        self.count = 0
        self.frames = []
        self.target_line = [0.0] * (ORDER + 1)
        self.state = CoderState()
        self.trace = []           # (q, subframes) per frame, for diagnosis

    def feed(self, u):
        n = self.count
        self.buffer[(n + 288) % 384] = self.band(64 * u - 8160)
        self.count += 1
        if n >= 480 and (n - 96) % 192 == 0:
            self.code_frame((n - 480) // 192)

    def code_frame(self, m):
        st = self.state
        st.k_prev = st.k_cur
        start = 192 * (m % 2)
        w = self.buffer[start:start + 192]
        r0 = 0.0
        for n in range(192):
            r0 += w[n] * w[n]
        r = [1.0]
        for i in range(1, ORDER + 1):
            acc = 0.0
            for n in range(192 - i):
                acc += w[n] * w[n + i]
            r.append(fdiv(acc, r0))
        a = [1.0] + [0.0] * ORDER
        err = 1.0
        q = []
        for i in range(1, ORDER + 1):
            acc = r[i]
            for j in range(1, i):
                acc += a[j] * r[i - j]
            k = fdiv(-acc, err)
            old = list(a)
            a[i] = k
            for j in range(1, i):
                a[j] = old[j] + k * old[i - j]
            err = (1 - k * k) * err
            kept = k
            if kept >= 1:
                kept = 0.99999
            elif kept <= -1:
                kept = -0.99999
            if kept != kept:
                q.append(0)     # the rule gives no index for NaN; 0 is ours
                continue
            qi = int(math.floor(kept * 64 + 0.5))
            q.append(max(-63, min(63, qi)))
        st.k_cur = [qi / 64 for qi in q]
        subframes = []
        for s in range(SUBFRAMES):
            pos = (192 * (m + 1) + 48 * s + 288) % 384
            x = [self.buffer[(pos + n) % 384] for n in range(SUBFRAME)]
            subframes.append(self.code_subframe(s, x))
        frame = pack_frame(q, subframes)
        self.trace.append((q, subframes))
        self.frames.append(frame)

    def code_subframe(self, s, x):
        st = self.state
        a = subframe_coefficients(st.k_prev, st.k_cur, s)
        d = self.target_line
        t = []
        for n in range(SUBFRAME):
            acc = 0.0
            for j in range(ORDER + 1):
                acc += a[j] * d[j]
            t.append(acc / 4)
            d = [x[n]] + d[:-1]
        self.target_line = d

        best, best_lag = -1.0, None
        for lag in range(MAX_LAG, MIN_LAG - 1, -1):
            v = adaptive_vector(st.history, lag)
            e, c = self.energy_corr(v, t)
            score = c * c / e if abs(c) < 2 * e else 2 * abs(c)
            if score > best:
                best, best_lag = score, lag
        v = adaptive_vector(st.history, best_lag)
        e, c = self.energy_corr(v, t)
        if e < 1:
            e = 1.0
        gain = int(ffloor(c / e * 16384 + 0.5))
        gain = max(-32768, min(32767, gain))
        pitch_gain = quantise(gain, PITCH_GAIN_TABLE)
        gp = PITCH_GAIN_TABLE[pitch_gain]
        p = [ffloor(v[n] * gp / 16384 + 0.5) for n in range(SUBFRAME)]
        rest = [t[n] - p[n] for n in range(SUBFRAME)]

        code_index = 0
        for b in range(11):
            acc = 0.0
            for n in range(SUBFRAME):
                acc += rest[n] * CODE_BASIS[b][n]
            code_index = code_index * 2 + (1 if acc >= 0 else 0)
        cv = codevector(code_index)
        e, c = self.energy_corr(cv, rest)
        if c < 0:
            gain = 0
        else:
            if e < 1:
                e = 1.0
            gain = min(32767, int(ffloor(c / e * 65536 + 0.5)))
        code_gain = quantise(gain, CODE_GAIN_TABLE)
        gc = CODE_GAIN_TABLE[code_gain]
        exc = [p[n] + ffloor(cv[n] * gc / 65536 + 0.5) for n in range(SUBFRAME)]
        st.push(exc)
        return Subframe(code_index, code_gain, best_lag - MIN_LAG, pitch_gain)

    @staticmethod
    def energy_corr(v, t):
        e = 0.0
        c = 0.0
        for n in range(SUBFRAME):
            e += v[n] * v[n]
        for n in range(SUBFRAME):
            c += v[n] * t[n]
        return e, c


def encode_samples(samples, volume=10):
    """The encoder over a run of sample bytes; returns the Encoder. A volume
    (tenths) scales each byte first, truncating, as the converters do."""
    enc = Encoder()
    for u in samples:
        enc.feed(u * volume // 10)
    return enc


def encode(voc):
    """The ZVD file celpin writes for a VOC file."""
    enc = encode_samples(voc_samples(voc))
    return ZVD_HEADER + b"".join(enc.frames)


def celpin_console(voc):
    return (b"\nEnter SB input file name ?"
            b"\nEnter CELP 9600bps output file name ?" + header_echo(voc[:26]))


def frames_for(n_samples):
    return 0 if n_samples <= 480 else (n_samples - 481) // 192 + 1
