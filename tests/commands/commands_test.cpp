// The file dialogs, prompts and the move of a converter's output, against the
// screen-buffer back end and real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/file_commands.h"
#include "app/files/prompts.h"
#include "app/files/voice_dialog.h"
#include "app/jobs/celp_jobs.h"
#include "app/jobs/outside_jobs.h"
#include "app/jobs/playback_jobs.h"
#include "core/celp_coder.h"
#include "core/voc_codec.h"
#include "core/wav.h"
#include "core/zvd.h"
#include "ui/application.h"

namespace {

namespace fs = std::filesystem;
using namespace varkel::app;

// The pattern repeats after 256 bytes, since 31 is odd, and the seed shifts it: byte 0 with seed 7
// is 7, byte 1 is 38.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return s;
}

// A VOC file of one sound block of n samples at time constant tc, and its terminator.
std::string Voc(std::size_t n, std::uint8_t tc = 152) {
  std::string v = "Creative Voice File\x1a";
  // The length 6 is given because the text holds a zero byte, at which a plain C string would end.
  // The first two bytes are the offset of the first block, 26: 20 bytes of signature and these 6.
  v += std::string("\x1a\x00\x0a\x01\x29\x11", 6);
  // The block length also counts the time constant and the codec byte that precede the samples. It
  // is stored low byte first in three bytes: 9615 samples give 9617, or 0x2591, written as 91 25
  // 00.
  const std::size_t l = n + 2;
  v += '\x01';
  v += static_cast<char>(l & 0xFF);
  v += static_cast<char>((l >> 8) & 0xFF);
  v += static_cast<char>((l >> 16) & 0xFF);
  // The rate follows from the time constant as 1000000 / (256 - tc), so the default 152 gives
  // 1000000 / 104, about 9615 samples/s.
  v += static_cast<char>(tc);
  v += '\0';
  v += std::string(n, '\x80');
  v += '\0';
  return v;
}

std::string Wav(std::uint32_t data_bytes) {
  const auto h = varkel::MakeWavHeader(data_bytes);
  return std::string(h.begin(), h.end()) + std::string(data_bytes, '\x80');
}

// The tests reckon the length from the compression: code 1 takes 2400 bytes a second, code 2 takes
// 3600.
std::string Zvd(std::uint8_t compression, std::size_t data_bytes) {
  const auto h = varkel::ZvdHeader::Make(compression);
  return std::string(h.bytes.begin(), h.bytes.end()) + std::string(data_bytes, '\x55');
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    root_ = fs::temp_directory_path() /
            ("varkel-commands-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died may have left a folder of the same name, and its files would upset the
    // checks on what exists.
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
  }
  void TearDown() override {
    // The current folder is left before it is removed, so the next test finds a valid one to save.
    fs::current_path(saved_);
    fs::remove_all(root_);
  }
  std::string Put(const std::string& name, const std::string& data) {
    const fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the data is in the file
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << data;
    return p.string();
  }
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string Dir() const { return root_.string() + "/"; }
  fs::path saved_, root_;
};

// ---------------------------------------------------------------- names

TEST(SaveProposal, ReplacesTheExtensionOfTheNameOnly) {
  struct Case { const char* source; const char* ext; const char* proposal; };
  // The cases cover a dot in the folder, which must not count as an extension, and two dots in the
  // name, where the last one decides. The folder keeps its case while the name becomes upper case.
  for (const Case& c : {Case{"/voice/hello.zvd", "VOC", "/voice/HELLO.VOC"},
                        Case{"/voice/Hello.Voc", "ZVD", "/voice/HELLO.ZVD"},
                        Case{"/my.dir/hello", "WAV", "/my.dir/HELLO.WAV"},
                        Case{"/v/a.b.zvd", "WAV", "/v/A.B.WAV"},
                        Case{"plain.wav", "ZVD", "PLAIN.ZVD"}}) {
    EXPECT_EQ(SaveProposal(c.source, c.ext), c.proposal) << c.source;
  }
}

TEST(NextDeleteWildcard, TakesTheChosenFilesExtension) {
  EXPECT_EQ(NextDeleteWildcard("/v/A.ZVD", "*.*"), "*.ZVD");
  EXPECT_EQ(NextDeleteWildcard("/v.old/greeting.voc", "*.*"), "*.voc");
  EXPECT_EQ(NextDeleteWildcard("/v/notes.json", "*.*"), "*.json");
  // README has no extension, and the dot in the folder's name is not taken for one, so the current
  // wildcard stays.
  EXPECT_EQ(NextDeleteWildcard("/v.d/README", "*.ZVD"), "*.ZVD");
}

TEST(ZvdToVocJobCode, OnlyARealCelpFileGoesToTheDecoder) {
  // junk is all zeros, so its third field equals that of celp. That number alone therefore can't
  // mark a CELP file; the name and the flag make the difference.
  varkel::ZvdInfo celp{1200, 1, 0, "CELP", true}, adpcm{2400, 1, 1, "2-Bit-ADPCM", true}, junk{};
  varkel::ZvdInfo empty_celp{0, 0, 0, "CELP", true};  // a header and nothing more
  EXPECT_EQ(ZvdToVocJobCode(celp), 16);
  EXPECT_EQ(ZvdToVocJobCode(empty_celp), 16);
  EXPECT_EQ(ZvdToVocJobCode(adpcm), 1);
  EXPECT_EQ(ZvdToVocJobCode(junk), 1);
}

// ---------------------------------------------------------------- helper command lines

TEST(HelperArguments, TheUsersNameIsOneArgument) {
  // Blanks, quotes, $ and ; would be split or expanded by a shell. The expected lists hold the
  // name unchanged as a single element.
  const std::string name = "/v/it's a \"call\" $HOME;.voc";
  EXPECT_EQ(WavmakerArguments(name), (std::vector<std::string>{name, "NONAME.WAV", "/SON/LON/R11/C1"}));
  EXPECT_EQ(Wav2VocArguments(name), (std::vector<std::string>{name, "NoName.VOC"}));
  varkel::settings::Config c;
  c.PcClock = 33;
  c.HiFilter = 5;
  EXPECT_EQ(SpeakerArguments(name, 1000000.0 / 104, c), (std::vector<std::string>{name, "36", "1", "5"}));
}

TEST(SpeakerDelay, FollowsTheRateAndTheClock) {
  EXPECT_EQ(SpeakerDelay(9615, 33), 36);             // round(363) div 10
  EXPECT_EQ(SpeakerDelay(11025, 33), 31);            // round(316.58...) = 317
  EXPECT_GT(SpeakerDelay(8000, 33), SpeakerDelay(11025, 33));
  EXPECT_EQ(SpeakerDelay(0, 33), 0);                 // no rate: no division by zero
  // At 33 the value before the division is 363, or 11 per unit of clock; at 50 that makes 550, and
  // so 55.
  EXPECT_EQ(SpeakerDelay(9615, 50), 55);
}

// ---------------------------------------------------------------- voice information

using VoiceInfoRowTest = FolderTest;

TEST_F(VoiceInfoRowTest, ChoosesTheReaderByTheName) {
  Put("x.wav", Wav(22050 + 5513));          // 2.5 s: rounds away from zero
  Put("speech.VOC", Voc(9615 * 3));
  // 14500 bytes at 3600 a second are 4.03 s, shown as 4.
  Put("msg.zvd", Zvd(2, 3600 * 4 + 100));
  Put("old.zyx", Zvd(1, 2400 * 7));
  Put("wave.voc", Wav(11025));               // read as VOC: the name decides
  Put("notes.txt", "hello");
  {
    // The rate lies above the signed 32-bit range, so a signed conversion on the way would show up
    // as a negative number in the row.
    const auto h = varkel::MakeWavHeader(9600, 0xFFFFFFFE);  // a rate of 4 GHz
    Put("fast.wav", std::string(h.begin(), h.end()) + std::string(9600, '\x80'));
  }
  EXPECT_EQ(VoiceInfoRow(Dir(), "fast.wav"), " Typ:RIFF   4294967294/sec   0 sec   ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "x.wav"), " Typ:RIFF     11025/sec   3 sec   ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "speech.VOC"), " Typ:VOC       9615/sec   3 sec   ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "msg.zvd"), " Typ:ZyXEL  3-Bit-ADPCM   4 sec   ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "old.zyx"), " Typ:ZyXEL  2-Bit-ADPCM   7 sec   ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "wave.voc").substr(0, 9), " Typ:VOC ");
  EXPECT_EQ(VoiceInfoRow(Dir(), "notes.txt"), "");
  // A known extension still gives a row when the file is missing, with a blank compression and 0
  // sec. An unknown extension gives an empty string, even for a file that exists.
  EXPECT_EQ(VoiceInfoRow(Dir(), "missing.zvd"), " Typ:ZyXEL                0 sec   ");
}

// ---------------------------------------------------------------- moving the output

using MoveFileTest = FolderTest;

TEST_F(MoveFileTest, RenameAndCopyGiveTheSameBytesAndDropTheSource) {
  for (bool copy : {false, true}) {
    // An empty file, one block of 2048, an exact multiple, and 5000 = 2 * 2048 + 904, which ends
    // in a partial block.
    for (std::size_t size : {std::size_t{0}, std::size_t{2048}, std::size_t{2048 * 3}, std::size_t{5000}}) {
      SCOPED_TRACE(std::to_string(size) + (copy ? " copied" : " renamed"));
      const std::string data = Bytes(size, static_cast<unsigned>(size));
      Put("NONAME.VOC", data);
      ::chmod((root_ / "NONAME.VOC").c_str(), 0640);
      Put("out/old.voc", "an earlier file");
      // Both names differ in case from the files on disk, so the source and the existing target
      // must be found regardless of case.
      const MoveResult r = MoveFile("noname.voc", Dir() + "out/OLD.VOC", copy);
      ASSERT_TRUE(r.ok) << r.file << ": " << r.ec.message();
      EXPECT_FALSE(fs::exists(root_ / "NONAME.VOC"));
      EXPECT_EQ(Read(root_ / "out" / "old.voc"), data);  // the existing spelling kept
      EXPECT_FALSE(fs::exists(root_ / "out" / "OLD.VOC"));
      struct stat st;
      ASSERT_EQ(::stat((root_ / "out" / "old.voc").c_str(), &st), 0);
      // The source's mode must survive the copy as well, where a newly created file would
      // otherwise get its mode from the umask.
      EXPECT_EQ(st.st_mode & 0777, 0640u);
      // A single entry shows that neither a working file nor a second spelling of the target was
      // left behind.
      EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(MoveFileTest, AFailureKeepsTheSourceAndTheEarlierFile) {
  Put("NONAME.ZVD", Bytes(10000, 7));
  for (bool copy : {false, true}) {
    const MoveResult r = MoveFile("NONAME.ZVD", Dir() + "nowhere/A.ZVD", copy);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(Read(root_ / "NONAME.ZVD"), Bytes(10000, 7));
  }
  const MoveResult gone = MoveFile("MISSING.ZVD", Dir() + "A.ZVD");
  EXPECT_FALSE(gone.ok);
  // The result names the file that failed, here the source and not the target.
  EXPECT_EQ(gone.file, "MISSING.ZVD");

  // A disk that fills up during the copy: the file size limit stands in.
  Put("keep.zvd", "the user's file");
  struct sigaction ignore {}, old {};
  // SIGXFSZ would end the process by default. When it is ignored, the write past the limit fails
  // with EFBIG, which the copy can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // 4096 is less than the 10000 bytes to copy, so the failure comes partway. Lowering just the
  // soft limit lets the process raise it again.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const MoveResult full = MoveFile("NONAME.ZVD", Dir() + "keep.zvd", true);
  // The limit holds for the whole process, so it is restored before the checks, ahead of anything
  // else that may write a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.ec, std::errc::file_too_large);
  EXPECT_EQ(Read(root_ / "NONAME.ZVD"), Bytes(10000, 7));
  // The earlier target must survive a copy that broke off, so the new bytes may not go straight
  // into it.
  EXPECT_EQ(Read(root_ / "keep.zvd"), "the user's file");
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_NE(e.path().filename().string()[0], '.') << "working file left: " << e.path();
}

TEST_F(MoveFileTest, OntoItselfIsNoMove) {
  Put("NONAME.WAV", "data");
  // Both names lead to the same file once case is ignored. Dropping the source after such a move
  // would lose the data.
  EXPECT_TRUE(MoveFile("NONAME.WAV", Dir() + "noname.wav").ok);
  EXPECT_EQ(Read(root_ / "NONAME.WAV"), "data");
}

// ---------------------------------------------------------------- CELP hand-over

using CelpHandOverTest = FolderTest;

TEST_F(CelpHandOverTest, VocToZvdWithCelpRunsTheEncoderOnAWorkFile) {
  // Source and target stand on lines of their own, so a blank in the name needs no quoting.
  EXPECT_EQ(CelpWorkText("/v/my call.voc", "NONAME.ZVD"), "/v/my call.voc\r\nNONAME.ZVD\r\n");
  Put("my call.voc", Voc(9615));
  Session s;
  const CelpHandOver celp(s);
  varkel::VocCodec codec =
      varkel::OpenVocCodec(Dir() + "my call.voc", "NONAME.ZVD", 3, 10, nullptr, varkel::TargetNames::kDos, &celp);
  EXPECT_EQ(codec.VocToZvd(), varkel::VocConvStatus::kOk);
  const std::string zvd = Read(root_ / "NONAME.ZVD");
  // The check stops the test here if it fails, since the index 10 below needs that many bytes.
  ASSERT_GT(zvd.size(), 16u);
  EXPECT_EQ(zvd.substr(0, 6), "ZyXEL\x02");
  EXPECT_EQ(zvd[10], '\0');  // CELP
  EXPECT_FALSE(fs::exists(root_ / kCelpWorkFile));

  // A source the coder cannot open: no target, nothing to save.
  const CelpRun failed = StartCelpEncoder(s, Dir() + "gone.voc", "NONAME.ZVD");
  // Starting the coder and getting a result are reported apart: no DOS error, yet not done.
  EXPECT_EQ(failed.DosError, 0);
  EXPECT_FALSE(failed.Done);
  // The conversion above left a NONAME.ZVD here. It must be gone after the failed run, or the old
  // result could be saved as the new one.
  EXPECT_FALSE(fs::exists(root_ / "NONAME.ZVD"));
  EXPECT_FALSE(fs::exists(root_ / kCelpWorkFile));
}

// ---------------------------------------------------------------- the dialog

class DialogTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    auto b = std::make_unique<varkel::ui::BufferBackend>(varkel::ui::Point{80, 25});
    // The application takes over the back end, so the plain pointer is kept for pushing keys and
    // reading the screen. It is valid until TearDown resets app.
    backend = b.get();
    app = std::make_unique<varkel::ui::Application>(std::move(b));
  }
  void TearDown() override {
    app.reset();
    FolderTest::TearDown();
  }
  bool Shows(const std::string& s) const { return backend->screen.Find(s).x >= 0; }
  void Keys(std::initializer_list<std::uint16_t> keys) {
    for (auto k : keys) backend->PushKey(k);
  }
  varkel::ui::BufferBackend* backend = nullptr;
  std::unique_ptr<varkel::ui::Application> app;
};

TEST_F(DialogTest, LayoutVolumeStartAndThePane) {
  Put("a.voc", Voc(9615));
  VoiceFileDialog d("*.VOC", "VOC-File", "~N~ame", varkel::ui::fdOKButton | fdVolume, kFileHistory, 0);
  EXPECT_EQ(d.Bounds(), varkel::ui::Rect(15, 1, 64, 22));
  ASSERT_NE(d.VolumeBar(), nullptr);
  // A start value of 0 is replaced by 10, on the bar as well as in the dialog.
  EXPECT_EQ(d.Volume(), 10);
  EXPECT_EQ(d.VolumeBar()->Value(), 10);
  EXPECT_EQ(d.VolumeBar()->Max(), 15);
  bool seen = false;
  backend->onEmpty = [&] {
    if (!seen) {
      seen = true;
      EXPECT_TRUE(Shows("Volume [*] 0....½....1....1½"));
      EXPECT_TRUE(Shows(" Typ:VOC       9615/sec   1 sec   "));
      EXPECT_TRUE(Shows(" a.voc        " + std::to_string(Voc(9615).size())));
      // Without this key ExecView would go on waiting, as nothing else in the test closes the
      // dialog.
      backend->PushKey(varkel::ui::kbEsc);
    }
  };
  EXPECT_EQ(app->GetDesktop()->ExecView(&d), varkel::ui::cmCancel);
  EXPECT_TRUE(seen);

  VoiceFileDialog plain("*.VOC", "Delete a File", "~N~ame", varkel::ui::fdOKButton, kFileHistory, 0);
  EXPECT_EQ(plain.VolumeBar(), nullptr);
  EXPECT_EQ(plain.Volume(), 0);
}

TEST_F(DialogTest, OnlyWhatTheVolumeBarConsumedChangesTheVolume) {
  Put("a.voc", Voc(100));
  VoiceFileDialog d("*.VOC", "VOC-File", "~N~ame", varkel::ui::fdOKButton | fdVolume, kFileHistory, 7);
  // The input line eats Right and End; then the bar gets two Rights and Home.
  Keys({varkel::ui::kbRight, varkel::ui::kbEnd});
  // Counts the times the queue ran empty, so a step checks the effect of the keys pushed by the
  // one before it.
  int step = 0;
  backend->onEmpty = [&] {
    switch (step++) {
      case 0:
        EXPECT_EQ(d.Volume(), 7);
        // Alt-V moves the focus to the bar, after which two Rights take the volume from 7 to 9.
        Keys({varkel::ui::kbAltV, varkel::ui::kbRight, varkel::ui::kbRight});
        break;
      case 1:
        EXPECT_EQ(d.Volume(), 9);
        Keys({varkel::ui::kbHome});
        break;
      case 2:
        EXPECT_EQ(d.Volume(), 0);
        Keys({varkel::ui::kbEnd, varkel::ui::kbEsc});
        break;
      default: backend->PushKey(varkel::ui::kbEsc);
    }
  };
  EXPECT_EQ(app->GetDesktop()->ExecView(&d), varkel::ui::cmCancel);
  // End took the bar to its maximum, and the value can still be read after the dialog was
  // cancelled.
  EXPECT_EQ(d.Volume(), 15);
}

TEST_F(DialogTest, ChooseVoiceFileKeepsOneKindChosen) {
  Put("a.zvd", Zvd(1, 2400 * 3));
  Put("b.wav", Wav(11025));
  Session s;
  s.Settings.Volume = 0;
  // The order is the VOC, ZVD and WAV names, then their three flags. Two kinds start as chosen, so
  // the call has to clear both.
  s.Choice = {"/x/old.voc", "", "/x/old.wav", true, false, true};
  // The keys are queued before the call, because it returns only when the dialog is closed.
  backend->PushText("a.zvd");
  backend->PushKey(varkel::ui::kbEnter);
  EXPECT_EQ(ChooseVoiceFile(s, "*.ZVD", true), varkel::ui::cmFileOpen);
  EXPECT_TRUE(s.Choice.ZvdChosen);
  EXPECT_FALSE(s.Choice.VocChosen);
  EXPECT_FALSE(s.Choice.WavChosen);
  EXPECT_EQ(s.Choice.ZvdName, Dir() + "a.zvd");
  EXPECT_EQ(s.Choice.VocName, "");
  EXPECT_EQ(s.Choice.WavName, "");
  EXPECT_EQ(s.Zvd.Seconds, 3);
  EXPECT_EQ(s.Settings.Volume, 10);  // 0 shows as 10 and is stored so

  s.Choice = {"/x/old.voc", "/x/old.zvd", "/x/old.wav", true, false, true};
  backend->PushKey(varkel::ui::kbEsc);
  // Cancelling still clears the other two kinds, while the name and flag of the kind asked for
  // stay as they were.
  EXPECT_EQ(ChooseVoiceFile(s, "*.WAV", false), varkel::ui::cmCancel);
  EXPECT_EQ(s.Choice.VocName, "");
  EXPECT_FALSE(s.Choice.VocChosen);
  EXPECT_EQ(s.Choice.ZvdName, "");
  EXPECT_EQ(s.Choice.WavName, "/x/old.wav");
  EXPECT_TRUE(s.Choice.WavChosen);
}

TEST_F(DialogTest, SaveResultAsWithoutOutputShowsNothing) {
  Session s;
  // The folder holds no NONAME.VOC, so the call must return by itself; no key is queued to close a
  // dialog.
  SaveResultAs(s, Dir() + "hello.zvd", "VOC");
  EXPECT_FALSE(Shows("Save VOC-File as"));
}

TEST_F(DialogTest, AProposalTooLongForTheInputLineIsTheNameBesideTheOutput) {
  // These folders alone take 76 characters, before the temporary folder and the file name are
  // added.
  const std::string deep = "a-folder-with-a-long-name/another-folder-with-a-long-name/and-one-more-level";
  Put(deep + "/greeting.zvd", Zvd(1, 2400));
  Put("NONAME.VOC", "result");
  Session s;
  // Enter accepts the proposal as it stands, so the file's final place shows what was proposed.
  backend->PushKey(varkel::ui::kbEnter);
  SaveResultAs(s, Dir() + deep + "/greeting.zvd", "VOC");
  EXPECT_EQ(Read(root_ / "GREETING.VOC"), "result");
  EXPECT_FALSE(fs::exists(root_ / "NONAME.VOC"));
  EXPECT_EQ(s.Choice.VocName, Dir() + "GREETING.VOC");
}

}  // namespace
