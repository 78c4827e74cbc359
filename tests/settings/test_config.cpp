/*
 * Checks how settings travel between a Config and its 16-byte file record, and the rules that
 * adjust them. The ConfigRecord tests work in memory, while the ConfigFileTest ones write and read
 * real files in a temporary folder, including truncated, oversized and unwritable ones. The
 * AutoClock tests follow a speed count through two steps, first to a measure and then through a
 * table of limits to a clock class. The last test replaces the speed count source and takes it out
 * again, so its order of calls matters.
 */
#include "settings/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "tests/app/fixture.h"

namespace varkel::settings {
namespace {

using app::EnvGuard;
using app::TempDir;

// The record is eight 16-bit fields, low byte first: port 4 and IRQ 4 (both NONE), three zeros,
// filter 4, clock 33 and volume 10.
TEST(ConfigRecord, DefaultsEncodeToTheKnownBytes) {
  const ConfigBytes expected = {4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 33, 0, 10, 0};
  EXPECT_EQ(EncodeConfig(Config{}), expected);
}

TEST(ConfigRecord, FieldsAreLittleEndianInOrder) {
  // Each field gets a different value, so two swapped fields would show. The clock uses both of
  // its bytes: 0x34, 0x12 must become 0x1234 and not 0x3412.
  const ConfigBytes bytes = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0x34, 0x12, 0xFF, 0xFF};
  const Config c = DecodeConfig(bytes);
  EXPECT_EQ(c.Port, 1);
  EXPECT_EQ(c.Irq, 2);
  EXPECT_EQ(c.AdpcmFormat, 3);
  EXPECT_EQ(c.OutputDevice, 4);
  EXPECT_EQ(c.SaverDelay, 5);
  EXPECT_EQ(c.HiFilter, 6);
  EXPECT_EQ(c.PcClock, 0x1234);  // values are taken as they are
  EXPECT_EQ(c.Volume, 0xFFFF);
  EXPECT_EQ(EncodeConfig(c), bytes);
}

TEST(ConfigRecord, NoneCouplesPortAndIrq) {
  struct Case {
    std::uint16_t port, irq;
    bool irqLeftAtNone;
    std::uint16_t wantPort, wantIrq;
  } cases[] = {
      {4, 1, false, 4, 4},  // port NONE with IRQ 4
      {4, 4, true, 4, 4},
      {1, 4, false, 4, 4},  // COM2, IRQ set to NONE: no modem
      {1, 1, false, 1, 1},
      // A port chosen with the IRQ left at NONE: its usual line.
      {0, 4, true, 0, 1},   // COM1: IRQ 4
      {1, 4, true, 1, 0},   // COM2: IRQ 3
      {2, 4, true, 2, 1},   // COM3: IRQ 4
      {3, 4, true, 3, 0},   // COM4: IRQ 3
      {2, 3, true, 2, 3},   // an IRQ chosen stays
  };
  for (const auto& c : cases) {
    Config config;
    config.Port = c.port;
    config.Irq = c.irq;
    CoupleNone(config, c.irqLeftAtNone);
    EXPECT_EQ(config.Port, c.wantPort) << c.port << "/" << c.irq << "/" << c.irqLeftAtNone;
    EXPECT_EQ(config.Irq, c.wantIrq) << c.port << "/" << c.irq << "/" << c.irqLeftAtNone;
  }
}

TEST(ConfigLocation, FollowsXdgThenHome) {
  EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(ConfigFilePath(), "/x/cfg/varkel/Varkel.Cfg");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(ConfigFilePath(), "/home/u/.config/varkel/Varkel.Cfg");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigFilePath(), "/home/u/.config/varkel/Varkel.Cfg");
  unsetenv("HOME");  // never a folder relative to wherever the program runs
  // With neither variable set, no particular folder is required, only an absolute path.
  EXPECT_EQ(ConfigFilePath().front(), '/');
}

class ConfigFileTest : public TempDir {};

TEST_F(ConfigFileTest, WriteCreatesFolderAndExactRecord) {
  const std::string path = Path("a/b/Varkel.Cfg");
  Config c;
  c.Port = 1;
  c.PcClock = 50;
  std::error_code ec;
  ASSERT_TRUE(WriteConfigFile(path, c, ec)) << ec.message();
  const auto bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 1);
  // The clock is the seventh field, so its low byte is at offset 6 * 2 = 12.
  EXPECT_EQ(bytes[12], 50);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  const auto back = ReadConfigFile(path, ec);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
}

TEST_F(ConfigFileTest, OnlyAnExactRecordIsRead) {
  struct Case {
    std::size_t size;
    bool read;
  } cases[] = {{0, false}, {15, false}, {16, true}, {17, false}, {32, false}, {4096, false}};
  for (const auto& c : cases) {
    const std::string path = Path("cfg" + std::to_string(c.size));
    // The content is the same valid filler for each size, so that only the length can decide.
    WriteBytes(path, std::vector<std::uint8_t>(c.size, 1));
    std::error_code ec;
    const auto config = ReadConfigFile(path, ec);
    EXPECT_EQ(config.has_value(), c.read) << c.size;
    if (!c.read) {
      EXPECT_EQ(ec, std::errc::invalid_argument) << c.size;
    }
  }
}

TEST_F(ConfigFileTest, MissingFileAndDirectoryAreNoConfig) {
  std::error_code ec;
  EXPECT_FALSE(ReadConfigFile(Path("none"), ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  std::filesystem::create_directory(Path("dir"));
  EXPECT_FALSE(ReadConfigFile(Path("dir"), ec));
  EXPECT_TRUE(ec);
  // A pipe in the file's place: no record, and no wait for a writer.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  // Opening a pipe for reading normally blocks until a writer opens it. None does here, so a
  // reader without that handling would hang the test instead of failing it.
  EXPECT_FALSE(ReadConfigFile(Path("fifo"), ec));
}

TEST_F(ConfigFileTest, UnwritablePlaceIsReportedAndOldFileKept) {
  WriteBytes(Path("file"), {1, 2, 3});
  std::error_code ec;
  // A folder that is a file cannot hold the configuration.
  EXPECT_FALSE(WriteConfigFile(Path("file/Varkel.Cfg"), Config{}, ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(ReadBytes(Path("file")).size(), 3u);
  // A full disk (a file-size limit stands in): the earlier settings stay,
  // and nothing half-written is left beside them.
  std::filesystem::create_directory(Path("full"));
  const std::vector<std::uint8_t> earlier(16, 7);
  WriteBytes(Path("full/Varkel.Cfg"), earlier);
  struct rlimit saved, small;
  getrlimit(RLIMIT_FSIZE, &saved);
  small = saved;
  // Half a record fits. Past the limit the system also sends SIGXFSZ, which ends the process by
  // default, so the error can only be returned where that signal is not left at its default.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = WriteConfigFile(Path("full/Varkel.Cfg"), Config{}, ec);
  // The limit holds for the whole process, so it is lifted before any check prints or writes. Only
  // the soft limit was lowered, which needs no privilege to raise again.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(ReadBytes(Path("full/Varkel.Cfg")), earlier);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("full")), {}), 1);
}

TEST_F(ConfigFileTest, RandomContentNeverCrashes) {
  // The fixed seed repeats the same sizes, 0 to 39 bytes, on each run.
  std::mt19937 rng(7);
  for (int i = 0; i < 50; ++i) {
    std::vector<std::uint8_t> data(rng() % 40);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    WriteBytes(Path("r"), data);
    std::error_code ec;
    const auto config = ReadConfigFile(Path("r"), ec);
    EXPECT_EQ(config.has_value(), data.size() == 16);
  }
}

// A limit belongs to the class above it: 499 is class 5 and 500 is class 6. From 3600 on the class
// stays 50.
TEST(AutoClock, MeasureClasses) {
  struct Case {
    std::uint32_t v;
    std::uint16_t cls;
  } cases[] = {{0, 5},       {499, 5},     {500, 6},     {699, 6},    {700, 8},
               {899, 8},     {900, 10},    {1099, 10},   {1100, 12},  {1399, 12},
               {1599, 12},   {1600, 16},   {1800, 16},   {2000, 16},  {2199, 16},
               {2200, 25},   {2699, 25},   {2700, 33},   {3599, 33},  {3600, 50},
               {4000, 50},   {21845, 50}};
  for (const auto& c : cases) EXPECT_EQ(ClockClassOfMeasure(c.v), c.cls) << c.v;
}

TEST(AutoClock, SpeedCountFormula) {
  EXPECT_EQ(ClockMeasure(0), 84u);     // 110970 div 438 = 253, div 3
  // Fits (1000 * count + 110970) div 438 div 3: 3547970 div 438 = 8100, div 3 = 2700. By the same
  // formula 28593 is the last count whose first quotient, 65534, fits 16 bits; 28594 gives 65536.
  EXPECT_EQ(ClockMeasure(3437), 2700u);
  EXPECT_EQ(ClockClass(3437), 33);
  // Counts beyond 16 bits of the old arithmetic mean a faster machine,
  // never a slow one.
  for (std::int64_t c : {28593, 28594, 100000, 5000000, 2000000000})
    EXPECT_EQ(ClockClass(c), 50) << c;
}

TEST(AutoClock, UsesTheInstalledMeasure) {
  SetSpeedCountSource([] { return std::int64_t{3437}; });
  EXPECT_EQ(AutoClock(), 33);
  // An empty function takes the fixed count out again, so that it does not reach later tests.
  SetSpeedCountSource({});
}

}  // namespace
}  // namespace varkel::settings
