"""celpin and celpout as processes: their dialogues, file sizes and blocks,
bad input, and a round trip of real speech made with espeak-ng and sox."""

import math
import os
import random
import resource
import signal
import shutil
import struct
import subprocess
import unittest

import varkeltest
from voicefiles import VOC_HEAD, block, sound, voc, zvd_header

ZVD_HEAD = zvd_header(0)
FIRST_BLOCK = bytes([0x01, 0x82, 0x70, 0x00, 0x98, 0x00])
NEXT_BLOCK = bytes([0x02, 0x80, 0x70, 0x00])


def tone(n, period=37, amplitude=50):
    return bytes(int(128 + amplitude * math.sin(2 * math.pi * i / period)) for i in range(n))


def frames(count, seed=5):
    r = random.Random(seed)
    out = bytearray()
    for _ in range(count):
        f = bytearray(r.randrange(256) for _ in range(24))
        f[0] = 0x40 | (f[0] & 0x3F)
        out += f
    return bytes(out)


def voc_samples(data):
    """The samples of a VOC file's sound and continuation blocks, in order."""
    out, i = bytearray(), 26
    while i < len(data) and data[i] in (1, 2):
        length = int.from_bytes(data[i + 1:i + 4], "little")
        body = data[i + 4:i + 4 + length]
        out += body[2:] if data[i] == 1 else body
        i += 4 + length
    return bytes(out)


class CoderCase(varkeltest.TempDirCase):
    def setUp(self):
        super().setUp()
        self.celpin = varkeltest.program("celpin")
        self.celpout = varkeltest.program("celpout")

    def coder(self, prog, names, raw=None):
        stdin = raw if raw is not None else "".join(n + "\n" for n in names).encode()
        return varkeltest.run([prog], cwd=self.dir, env=self.env, stdin=stdin)

    def encode(self, voc_bytes, name="in.voc", out="out.zvd"):
        self.write(name, voc_bytes)
        r = self.coder(self.celpin, [name, out])
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.read(out)

    def decode(self, zvd_bytes, name="in.zvd", out="out.voc"):
        self.write(name, zvd_bytes)
        r = self.coder(self.celpout, [name, out])
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.read(out)


class Dialogue(CoderCase):
    def test_celpin_prompts_and_echoes_the_voc_header(self):
        self.write("a.voc", voc(sound(tone(700))))
        r = self.coder(self.celpin, ["a.voc", "a.zvd"])
        self.assertEqual(r.returncode, 0)
        echo = b"".join(bytes([c]) + b" " for c in VOC_HEAD)
        self.assertEqual(r.stdout, b"\nEnter SB input file name ?\nEnter CELP 9600bps output file name ?" + echo)
        out = self.read("a.zvd")
        self.assertEqual(out[:16], ZVD_HEAD)
        self.assertEqual(len(out), 16 + 2 * 24)

    def test_celpout_prompts_and_echoes_the_zvd_header(self):
        self.write("a.zvd", ZVD_HEAD + frames(1))
        r = self.coder(self.celpout, ["a.zvd", "a.voc"])
        self.assertEqual(r.returncode, 0)
        echo = b"".join(bytes([c]) + b" " for c in ZVD_HEAD)
        self.assertEqual(r.stdout, b"\nEnter CELP 9600bps data file name ?\nEnter linear output file name ?" + echo)
        self.assertEqual(self.read("a.voc")[:26], VOC_HEAD)

    def test_open_errors_say_so_and_end_with_their_codes(self):
        self.write("a.voc", voc(sound(tone(700))))
        self.write("a.zvd", ZVD_HEAD + frames(2))
        # 2: the source missing or unreadable; 4: the output not written
        cases = [
            (self.celpin, ["missing.voc", "x.zvd"], b"\nEnter SB input file name ?File open error !\n", 2,
             b"missing.voc: No such file"),
            (self.celpout, ["missing.zvd", "x.voc"], b"\nEnter CELP 9600bps data file name ?File open error !\n", 2,
             b"missing.zvd: No such file"),
            (self.celpin, ["a.voc", "no/such/dir/x.zvd"],
             b"\nEnter SB input file name ?\nEnter CELP 9600bps output file name ?File open error !\n", 4,
             b"no/such/dir/x.zvd: "),
            (self.celpout, ["a.zvd", "no/such/dir/x.voc"],
             b"\nEnter CELP 9600bps data file name ?\nEnter linear output file name ?File open error !\n", 4,
             b"no/such/dir/x.voc: "),
            (self.celpin, [], b"\nEnter SB input file name ?File open error !\n", 2,  # no names at all
             b"celpin: no file name given"),
            (self.celpout, ["a.zvd"],
             b"\nEnter CELP 9600bps data file name ?\nEnter linear output file name ?File open error !\n", 4,
             b"celpout: no file name given"),
        ]
        for prog, names, stdout, code, reason in cases:
            with self.subTest(prog=os.path.basename(prog), names=names):
                r = self.coder(prog, names)
                self.assertEqual(r.returncode, code)
                self.assertEqual(r.stdout, stdout)
                self.assertIn(reason, r.stderr, "the reason goes to standard error")
        self.assertFalse(os.path.exists(self.path("x.zvd")) or os.path.exists(self.path("x.voc")))

    def test_the_output_never_overwrites_the_input(self):
        src = voc(sound(tone(900)))
        self.write("same.voc", src)
        r = self.coder(self.celpin, ["same.voc", "SAME.VOC"])
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"File open error !", r.stdout)
        self.assertEqual(self.read("same.voc"), src)

    def test_names_are_whole_lines_of_any_length(self):
        long_dir = "voice mail from " + "x" * 60
        os.mkdir(self.path(long_dir))
        src = voc(sound(tone(1000)))
        self.write(os.path.join(long_dir, "Greeting Nr 1.voc"), src)
        expected = self.encode(src, "plain.voc", "plain.zvd")
        zvd_name = os.path.join(long_dir, "Greeting Nr 1 coded.zvd")
        # Blanks around a name and CR LF line ends, as a work file has them.
        raw = ("  " + os.path.join(long_dir, "Greeting Nr 1.voc") + " \r\n\t" + zvd_name + "\r\n").encode()
        r = self.coder(self.celpin, None, raw=raw)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read(zvd_name), expected)
        r = self.coder(self.celpout, [zvd_name, os.path.join(long_dir, "back again.voc")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path(long_dir, "back again.voc")))

    def test_names_are_found_in_any_letter_case(self):
        self.write("Speech.voc", voc(sound(tone(800))))
        r = self.coder(self.celpin, ["SPEECH.VOC", "speech.zvd"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.read("speech.zvd")), 16 + 2 * 24)

    def test_a_write_failure_is_reported_and_leaves_no_output(self):
        self.write("long.voc", voc(sound(tone(96000))))  # 10 s: 12000 bytes of frames
        self.write("long.zvd", ZVD_HEAD + frames(600))  # 115200 samples of VOC

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4000, resource.RLIM_INFINITY))

        for prog, names in ((self.celpin, ["long.voc", "cut.zvd"]), (self.celpout, ["long.zvd", "cut.voc"])):
            with self.subTest(prog=os.path.basename(prog)):
                r = subprocess.run([prog], cwd=self.dir, env=self.env, preexec_fn=limit, timeout=60,
                                   input="".join(n + "\n" for n in names).encode(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 4)
                self.assertIn(names[1].encode(), r.stderr)
                self.assertFalse(os.path.exists(self.path(names[1])))

    def test_help(self):
        for prog in (self.celpin, self.celpout):
            r = varkeltest.run([prog, "--help"], cwd=self.dir, env=self.env)
            self.assertEqual(r.returncode, 0)
            self.assertIn(b"Usage:", r.stdout)


class ConsoleOnATerminal(CoderCase):
    """The header bytes as the old console showed them: code page 437, a
    control byte as its glyph; no NUL, line feed or end-of-file byte reaches
    the terminal, so the line stays whole."""

    def shown(self, prog, names):
        script = f"printf '%s\\n' {' '.join(names)} | {prog}; echo END"
        tmux = varkeltest.Tmux(["sh", "-c", script], cwd=self.dir, env=self.env, width=120, height=10)
        self.addCleanup(tmux.close)
        return tmux.wait_for("END").split("\n")

    def test_header_bytes_as_code_page_437(self):
        self.write("in.voc", voc(sound(tone(10))))
        self.write("in.zvd", ZVD_HEAD + frames(1))
        cases = [
            (self.celpin, ["in.voc", "out.zvd"], "Enter CELP 9600bps output file name ?",
             " ".join("Creative Voice File") + " \u2192 \u2192   \u25d9 \u263a ) \u25c4 END"),
            (self.celpout, ["in.zvd", "out.voc"], "Enter linear output file name ?",
             "Z y X E L \u263b" + "  " * 10 + " END"),
        ]
        for prog, names, question, header in cases:
            with self.subTest(prog=os.path.basename(prog)):
                lines = self.shown(prog, names)
                self.assertEqual(lines[2], question + header)
                self.assertTrue(os.path.exists(self.path(names[1])))


class EncoderBlocks(CoderCase):
    def test_sizes(self):
        t = tone(3000)
        cases = [
            ("480 samples", voc(sound(t[:480])), 16),
            ("481 samples", voc(sound(t[:481])), 16 + 24),
            ("673 samples", voc(sound(t[:673])), 16 + 48),
            ("tc 147", voc(sound(t[:1000], tc=147)), 16 + 3 * 24),
            ("tc 157", voc(sound(t[:1000], tc=157)), 16 + 3 * 24),
            ("type 8 ends", voc(sound(t[:673]), block(8, b"xx"), sound(t[:2000])), 16 + 48),
            ("header only", VOC_HEAD, 16),
        ]
        for what, data, size in cases:
            with self.subTest(what):
                self.assertEqual(len(self.encode(data)), size)

    def test_refused_sources_keep_the_earlier_output(self):
        t = tone(3000)
        cases = [
            ("tc 146 first", voc(sound(t[:1000], tc=146)),
             b"has an invalid samplingrate! (9091 samples/s; the converter takes 9174 to 10101)"),
            ("tc 158 later", voc(sound(t[:673]), sound(t[:2000], tc=158)),
             b"has an invalid samplingrate! (10204 samples/s; the converter takes 9174 to 10101)"),
            ("packed later", voc(sound(t[:673]), sound(t[:2000], pack=1)), b"is not a valid VoiceFile !"),
            ("short header", VOC_HEAD[:10], b"is not a valid VoiceFile !"),
            ("empty", b"", b"is not a valid VoiceFile !"),
        ]
        for what, data, why in cases:
            with self.subTest(what):
                self.write("in.voc", data)
                self.write("out.zvd", b"earlier")
                r = self.coder(self.celpin, ["in.voc", "out.zvd"])
                self.assertEqual(r.returncode, 3)
                self.assertEqual(r.stderr, b"celpin: in.voc " + why + b"\n")
                self.assertEqual(self.read("out.zvd"), b"earlier")

    def test_blocks_that_carry_no_samples_join_the_speech_and_silence_stays(self):
        t = tone(2000)
        whole = self.encode(voc(sound(t[:700] + b"\x80" * 1000 + t[700:])))
        joined = self.encode(voc(sound(t[:700]), block(3, b"\xe8\x03\x98"), block(5, b"a text"),
                                 block(2, t[700:1500]), block(4, b"\x01\x00"), sound(t[1500:])))
        self.assertEqual(joined, whole)

    def test_input_that_ends_inside_a_block_keeps_the_frames_so_far(self):
        t = tone(5000)
        complete = self.encode(voc(sound(t[:1300])))
        cut = VOC_HEAD + bytes([1]) + struct.pack("<I", 5002)[:3] + bytes([152, 0]) + t[:1300]
        self.assertEqual(self.encode(cut), complete)
        self.assertEqual(len(complete), 16 + 5 * 24)

    def test_random_and_truncated_input(self):
        r = random.Random(23)
        good = voc(sound(tone(3000)), block(2, tone(500)))
        inputs = [good[:n] for n in (0, 5, 26, 27, 30, 31, 32, 600, len(good) - 1)]
        inputs += [bytes(r.randrange(256) for _ in range(r.randrange(2000))) for _ in range(15)]
        inputs += [VOC_HEAD + bytes(r.randrange(8) for _ in range(r.randrange(500))) for _ in range(15)]
        for i, data in enumerate(inputs):
            with self.subTest(i=i):
                self.write("in.voc", data)
                if os.path.exists(self.path("out.zvd")):
                    os.remove(self.path("out.zvd"))
                r = self.coder(self.celpin, ["in.voc", "out.zvd"])
                if r.returncode == 3:  # refused: nothing written
                    self.assertFalse(os.path.exists(self.path("out.zvd")))
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                out = self.read("out.zvd")
                self.assertEqual(out[:16], ZVD_HEAD)
                self.assertEqual((len(out) - 16) % 24, 0)
                self.assertTrue(all(0x40 <= out[k] <= 0x7F for k in range(16, len(out), 24)))


class DecoderBlocks(CoderCase):
    def test_sizes_and_blocks(self):
        cases = [
            ("header only", 0, 27),
            ("one frame", 1, 26 + 6 + 28800 + 1),
            ("150 frames", 150, 26 + 6 + 28800 + 1),
            ("151 frames", 151, 26 + 6 + 28800 + 4 + 28800 + 1),
        ]
        for what, count, size in cases:
            with self.subTest(what):
                out = self.decode(ZVD_HEAD + frames(count))
                self.assertEqual(len(out), size)
                self.assertEqual(out[:26], VOC_HEAD)
                self.assertEqual(out[-1], 0)
                if count:
                    self.assertEqual(out[26:32], FIRST_BLOCK)
                    samples = 192 * count
                    pad = 28800 - samples % 28800 if samples % 28800 else 0
                    self.assertEqual(out[-1 - pad:-1], b"\x7f" * pad)
                if count > 150:
                    self.assertEqual(out[32 + 28800:36 + 28800], NEXT_BLOCK)

    def test_a_cut_frame_is_dropped(self):
        data = ZVD_HEAD + frames(3)
        self.assertEqual(self.decode(data + frames(1, seed=9)[:10]), self.decode(data))

    def test_any_bytes_after_a_celp_header_decode_to_a_playable_file(self):
        r = random.Random(29)
        for i in range(10):
            data = ZVD_HEAD + bytes(r.randrange(256) for _ in range(r.randrange(5000)))
            with self.subTest(i=i):
                out = self.decode(data)
                blocks = max(0, (len(data) - 16) // 24) * 192
                n = -(-blocks // 28800)
                self.assertEqual(len(out), 26 + (6 + 28800 + (n - 1) * (4 + 28800) if n else 0) + 1)


class DecoderRefusals(CoderCase):
    def test_what_is_no_celp_zvd_is_refused_and_nothing_written(self):
        r = random.Random(31)
        cases = [
            ("a 2-bit ZVD", b"ZyXEL\x02" + bytes(4) + b"\x01" + bytes(5) + bytes(r.randrange(256) for _ in range(960)),
             "2-Bit-ADPCM"),
            ("a VOC", voc(sound(tone(2000))), "not a ZVD"),
            ("random bytes", bytes(r.randrange(256) for _ in range(3000)), "not a ZVD"),
            ("part of a header", ZVD_HEAD[:9], "not a ZVD"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                self.write("in.zvd", data)
                self.write("out.voc", b"earlier")
                p = self.coder(self.celpout, ["in.zvd", "out.voc"])
                self.assertEqual(p.returncode, 3)
                self.assertIn(b"in.zvd", p.stderr)
                self.assertIn(reason.encode(), p.stderr)
                self.assertEqual(self.read("out.voc"), b"earlier")
                self.assertEqual(sorted(f for f in os.listdir(self.dir) if f != ".home"), ["in.zvd", "out.voc"])


def have(tool):
    return shutil.which(tool) is not None


@unittest.skipUnless(have("espeak-ng") and have("sox"), "needs espeak-ng and sox")
class RoundTrip(CoderCase):
    """Real speech through both coders comes back 146 samples late and like
    itself: at least the segmental signal-to-noise ratio measured for this
    coder (about 5 dB over spoken English and German) less a margin."""

    SEGMENTAL_SNR_FLOOR_DB = 3.5
    DELAY = 146

    def speech(self, text, voice):
        wav = self.path(voice + ".wav")
        subprocess.run(["espeak-ng", "-v", voice, "-w", wav, text], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = voice + ".voc"
        subprocess.run(["sox", wav, "-r", "9615", "-b", "8", "-e", "unsigned-integer", "-c", "1",
                        self.path(name)], check=True, timeout=60)
        return name

    def test_speech_survives_the_round_trip(self):
        text = ("Hello, you have reached the voice mailbox. Please leave your message "
                "after the tone, and I will call you back as soon as I can.")
        for voice in ("en", "de"):
            with self.subTest(voice=voice):
                src = self.speech(text, voice)
                data = self.read(src)
                self.assertEqual(data[30], 152, "sox wrote time constant 152")
                zvd = voice + ".zvd"
                self.assertEqual(self.coder(self.celpin, [src, zvd]).returncode, 0)
                back = voice + "-back.voc"
                self.assertEqual(self.coder(self.celpout, [zvd, back]).returncode, 0)
                x = [b - 128 for b in voc_samples(data)]
                y = [b - 128 for b in voc_samples(self.read(back))]
                self.assertGreater(len(y), len(x) - 400)

                def correlation(lag):
                    n = min(len(y), len(x) - lag)
                    return sum(x[i + lag] * y[i] for i in range(n))

                scores = {lag: correlation(lag) for lag in range(self.DELAY - 6, self.DELAY + 7)}
                self.assertEqual(max(scores, key=scores.get), self.DELAY)

                segs = []
                n = min(len(y), len(x) - self.DELAY)
                for start in range(0, n - 191, 192):
                    sig = sum(x[start + self.DELAY + i] ** 2 for i in range(192))
                    if sig < 192 * 16:  # pauses say nothing about the coder
                        continue
                    err = sum((x[start + self.DELAY + i] - y[start + i]) ** 2 for i in range(192))
                    segs.append(max(-10.0, min(35.0, 10 * math.log10(sig / max(err, 1e-9)))))
                self.assertGreater(len(segs), 100)
                self.assertGreater(sum(segs) / len(segs), self.SEGMENTAL_SNR_FLOOR_DB)

                # The decoded file is a VOC file that outside tools read.
                stat = subprocess.run(["sox", self.path(back), "-n", "stat"], capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual(stat.returncode, 0, stat.stderr)
                self.assertIn("Samples read:", stat.stderr)

    def test_zvdconv_codes_the_same_bytes_in_process(self):
        zvdconv = varkeltest.program("zvdconv")
        src = self.speech("Please call me back tomorrow morning.", "en")
        self.assertEqual(self.coder(self.celpin, [src, "by-celpin.zvd"]).returncode, 0)
        r = varkeltest.run([zvdconv, "--bits", "celp", src, "by-zvdconv.zvd"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("by-zvdconv.zvd"), self.read("by-celpin.zvd"))

        self.assertEqual(self.coder(self.celpout, ["by-celpin.zvd", "by-celpout.voc"]).returncode, 0)
        r = varkeltest.run([zvdconv, "by-celpin.zvd", "by-zvdconv.voc"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        decoded = voc_samples(self.read("by-celpout.voc"))
        frames_samples = (len(self.read("by-celpin.zvd")) - 16) // 24 * 192
        self.assertEqual(voc_samples(self.read("by-zvdconv.voc"))[:frames_samples], decoded[:frames_samples])

        # At the data's own rate the WAV holds the decoded samples unchanged.
        r = varkeltest.run([zvdconv, "--native", "by-celpin.zvd", "by-zvdconv.wav"], cwd=self.dir,
                           env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        wav = self.read("by-zvdconv.wav")
        self.assertEqual(wav[44:44 + frames_samples], decoded[:frames_samples])


class ZvdconvCelp(CoderCase):
    def setUp(self):
        super().setUp()
        self.zvdconv = varkeltest.program("zvdconv")

    def test_refused_sources_leave_nothing(self):
        cases = [
            ("not a voc", b"RIFF" + bytes(60)),
            ("bad rate", voc(sound(tone(900), tc=165))),
            ("packed", voc(sound(tone(900), pack=1))),
        ]
        for what, data in cases:
            with self.subTest(what):
                self.write("src.voc", data)
                # --strict: a VOC at another rate would be converted at true speed.
                r = varkeltest.run([self.zvdconv, "--strict", "--bits", "celp", "src.voc", "dst.zvd"],
                                   cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertFalse(os.path.exists(self.path("dst.zvd")))

    def test_bits_takes_celp(self):
        r = varkeltest.run([self.zvdconv, "--bits", "cep", "a.voc", "a.zvd"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"celp", r.stderr)


if __name__ == "__main__":
    unittest.main()
