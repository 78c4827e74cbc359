"""Every program of the suite that writes a file, with a valid source for
it: how to start it on a source and a target, and which exit status means
"converted"."""

import os
import subprocess

import varkeltest
from voicefiles import sound, tone, voc, wav

SPEECH = tone(2 * 9615, freq=310, rate=9615)


class Writer:
    def __init__(self, name, program, src_ext, dst_ext, ok, make_source, stdin_names=False, extra=()):
        self.name = name
        self.program = program
        self.src_ext = src_ext
        self.dst_ext = dst_ext
        self.ok = ok
        self.make_source = make_source
        self.stdin_names = stdin_names
        self.extra = list(extra)

    def command(self, src, dst, overwrite=False):
        """argv and standard input for converting src into dst; overwrite
        answers a question about an existing target with yes."""
        exe = varkeltest.program(self.program)
        if self.stdin_names:
            return [exe], f"{src}\n{dst}\n".encode()
        return [exe, src, dst] + self.extra, b"y" if overwrite else b""


def _voc(_dir):
    return voc(sound(SPEECH))


def _wav(_dir):
    return wav(tone(2 * 11025, freq=310, rate=11025))


def _made_by(program, ext, make):
    """A source that the suite's own converter makes of another one."""
    def build(dir):
        src = os.path.join(dir, ".seed" + make[0])
        dst = os.path.join(dir, ".seed" + ext)
        with open(src, "wb") as f:
            f.write(make[1](dir))
        argv = [varkeltest.program(program)]
        stdin = None
        if program == "celpin":
            stdin = f"{src}\n{dst}\n".encode()
        else:
            argv += [src, dst]
        r = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        assert r.returncode == 0, r
        with open(dst, "rb") as f:
            data = f.read()
        os.remove(src)
        os.remove(dst)
        return data
    return build


_ZVD2 = _made_by("zvdconv", ".zvd", (".voc", _voc))
_CELP = _made_by("celpin", ".zvd", (".voc", _voc))

WRITERS = [
    Writer("zvdconv voc to zvd", "zvdconv", ".voc", ".zvd", 0, _voc),
    Writer("zvdconv zvd to voc", "zvdconv", ".zvd", ".voc", 0, _ZVD2),
    Writer("zvdconv wav to zvd", "zvdconv", ".wav", ".zvd", 0, _wav),
    Writer("zvdconv zvd to wav", "zvdconv", ".zvd", ".wav", 0, _ZVD2),
    Writer("zvdconv voc to celp", "zvdconv", ".voc", ".zvd", 0, _voc, extra=["--bits", "celp"]),
    Writer("zvdpack", "zvdpack", ".voc", ".zvd", 0, _voc),
    Writer("zvdunpak", "zvdunpak", ".zvd", ".voc", 0, _ZVD2),
    Writer("wavmaker", "wavmaker", ".voc", ".wav", 0, _voc),
    Writer("wav2voc", "wav2voc", ".wav", ".voc", 0, _wav),
    Writer("celpin", "celpin", ".voc", ".zvd", 0, _voc, stdin_names=True),
    Writer("celpout", "celpout", ".zvd", ".voc", 0, _CELP, stdin_names=True),
]
