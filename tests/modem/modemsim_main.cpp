// modemsim: the simulated voice modem as a program, for end-to-end tests.
//
//   modemsim --record DIR [--link PATH] [options]
//
// Prints the line's device on its first output line, then answers on it until
// its standard input closes or it is told to stop (SIGTERM, SIGINT). What it
// received is kept in DIR, rewritten whenever it changes:
//   commands.txt  the command lines, one a line
//   voice.bin     the voice data, DLE DLE undone
//   received.bin  every byte received
//   reception.bin the bytes received while a reception (AT+VRX) ran
//   calls.txt     what became of each call, one a line
// A reception sends its data at the modem's rate, and calls ring, with
// --clock FILE (the programs' VARKEL_TEST_CLOCK) on that clock, so that a
// test runs them fast.
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/modem/sim_modem.h"

namespace {

// Set by the signal handler and read by the main loop. The handler does nothing but store the
// flag, so the saving and the removal of the link are left to main's normal way out.
std::atomic<bool> g_stop{false};
void OnStop(int) { g_stop = true; }

const char kUsage[] =
    "usage: modemsim --record DIR [--link PATH] [--echo] [--silent]\n"
    "                [--ident LINE] [--ident1 LINE,LINE] [--classes LIST]\n"
    "                [--delay MS] [--byte-delay MS] [--noise LINE] [--noise-every N]\n"
    "                [--xoff-every N] [--xoff-pause MS] [--hang-up-after N]\n"
    "                [--unanswered COMMAND]... [--devices LIST]\n"
    "                [--record-data FILE] [--event N:C]... [--end-etx]\n"
    "                [--record-hang-up-after N] [--ignore-stop] [--clock FILE]\n"
    "                [--call FIRST_RING_MS:RINGS [--ring-interval MS] [--caller LINE]...\n"
    "                 [--play-tone PLAY:AFTER:KEYS]... [--message FILE]\n"
    "                 [--message-event N:C]... [--message-hang-up-after N]]...\n";

// T is a container of one-byte elements with data() and size(), here a string or a byte vector.
// The data goes to a second file that is then renamed over the old one, so a test that reads while
// this runs sees either the old contents or the new, not half of them.
template <class T>
void WriteFile(const std::filesystem::path& path, const T& data) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename gives the file its
    // real name.
    std::ofstream out(tmp, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  using varkel::test::SimOptions;
  SimOptions o;
  std::string record, link;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the current option and moves i past it, so the loop doesn't read it
    // as an option. The reference a still names the option, as args doesn't change; a missing
    // value ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "modemsim: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return args[++i];
    };
    if (a == "--record") record = value();
    else if (a == "--link") link = value();
    else if (a == "--echo") o.echoAtStart = true;
    else if (a == "--silent") o.silent = true;
    else if (a == "--ident") o.ident = value();
    else if (a == "--ident1") {
      // The first piece must replace the default lines, not follow them. "A,B" gives "A" from 0 up
      // to the comma at 1, then "B" from 2; with no further comma the length is more than what is
      // left, and substr stops at the end. Empty pieces are kept as lines.
      o.ident1.clear();
      std::string v = value();
      for (std::size_t start = 0;;) {
        std::size_t comma = v.find(',', start);
        o.ident1.push_back(v.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a == "--classes") o.classes = value();
    else if (a == "--delay") o.answerDelayMs = std::stoi(value());
    else if (a == "--byte-delay") o.byteDelayMs = std::stoi(value());
    else if (a == "--noise") o.noiseLine = value();
    else if (a == "--noise-every") o.noiseEvery = std::stoi(value());
    else if (a == "--xoff-every") o.xoffEvery = std::stoi(value());
    else if (a == "--xoff-pause") o.xoffPauseMs = std::stoi(value());
    else if (a == "--hang-up-after") o.hangUpAfter = std::stol(value());
    else if (a == "--unanswered") o.unanswered.push_back(value());
    else if (a == "--devices") o.devices = value();
    else if (a == "--record-data") {
      std::ifstream in(value(), std::ios::binary);
      o.recordData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (a == "--event") {
      std::string v = value();
      std::size_t colon = v.find(':');
      // Just one character may follow the first colon: "480:3" has its colon at 3 and a size of 5,
      // so it passes, while "480:" and "480:34" are refused.
      if (colon == std::string::npos || colon + 2 != v.size()) {
        std::fprintf(stderr, "modemsim: --event takes N:C\n%s", kUsage);
        return 2;
      }
      o.recordEvents.push_back({std::stoul(v.substr(0, colon)), v[colon + 1]});
    } else if (a == "--end-etx") o.endWithEtx = true;
    else if (a == "--record-hang-up-after") o.recordHangUpAfter = std::stol(value());
    else if (a == "--call") {
      std::string v = value();
      std::size_t colon = v.find(':');
      varkel::test::SimCall call;
      // "2000:3" is a first ring at 2000 ms and 3 rings. Without a colon the whole value is the
      // start, and the number of rings stays at SimCall's default.
      call.startMs = std::stoll(v.substr(0, colon));
      if (colon != std::string::npos) call.rings = std::stoi(v.substr(colon + 1));
      o.calls.push_back(call);
    } else if (a == "--ring-interval" || a == "--caller" || a == "--play-tone" || a == "--message" ||
               a == "--message-event" || a == "--message-hang-up-after") {
      // These options change the latest --call, so their place on the command line matters: each
      // has to come after the call it describes and before the next one.
      if (o.calls.empty()) {
        std::fprintf(stderr, "modemsim: %s belongs to a --call\n%s", a.c_str(), kUsage);
        return 2;
      }
      varkel::test::SimCall& call = o.calls.back();
      std::string v = value();
      if (a == "--ring-interval") call.ringIntervalMs = std::stoi(v);
      else if (a == "--caller") call.callerLines.push_back(v);
      else if (a == "--message-hang-up-after") call.messageHangUpAfter = std::stol(v);
      else if (a == "--message") {
        std::ifstream in(v, std::ios::binary);
        call.message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else if (a == "--message-event") {
        std::size_t colon = v.find(':');
        if (colon == std::string::npos || colon + 2 != v.size()) {
          std::fprintf(stderr, "modemsim: --message-event takes N:C\n%s", kUsage);
          return 2;
        }
        call.messageEvents.push_back({std::stoul(v.substr(0, colon)), v[colon + 1]});
      } else {
        // The second colon is looked for only if there is a first. "0:800:12" has them at 1 and 5,
        // which gives play 0, after 800 bytes, the keys "12".
        std::size_t c1 = v.find(':'), c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
        if (c2 == std::string::npos) {
          std::fprintf(stderr, "modemsim: --play-tone takes PLAY:AFTER:KEYS\n%s", kUsage);
          return 2;
        }
        call.playTones.push_back({std::stoi(v.substr(0, c1)), std::stoul(v.substr(c1 + 1, c2 - c1 - 1)), v.substr(c2 + 1)});
      }
    }
    else if (a == "--ignore-stop") o.ignoreStop = true;
    else if (a == "--clock") o.clockFile = value();
    else if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "modemsim: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (record.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::filesystem::create_directories(record);

  // Installed before the link is made, so that a stop from here on still passes the end of main,
  // where the link is removed.
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  varkel::test::SimModem sim(o);
  if (!link.empty()) {
    // A link left by an earlier run would make create_symlink throw; removing one that isn't there
    // is no error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(sim.SlavePath(), link);
  }
  // Printed once the line is open and the link exists, so a test may use either as soon as it has
  // read this. The flush is needed because output to a pipe would otherwise stay in the buffer.
  std::printf("%s\n", sim.SlavePath().c_str());
  std::fflush(stdout);

  // No real size equals this value, so the first save writes all the files even when nothing has
  // been received.
  std::size_t seen = static_cast<std::size_t>(-1);
  std::vector<std::string> calls_seen;
  auto save = [&] {
    auto received = sim.Received();
    auto calls = sim.Calls();
    // The received bytes only grow, so their number is enough to show a change. The calls are
    // compared as well, because a missed call adds a line without a byte arriving.
    if (received.size() == seen && calls == calls_seen) return;
    seen = received.size();
    calls_seen = calls;
    std::string call_lines;
    for (const std::string& c : calls) call_lines += c + "\n";
    WriteFile(std::filesystem::path(record) / "calls.txt", call_lines);
    std::string commands;
    for (const std::string& c : sim.Commands()) commands += c + "\n";
    WriteFile(std::filesystem::path(record) / "commands.txt", commands);
    WriteFile(std::filesystem::path(record) / "voice.bin", sim.VoiceData());
    WriteFile(std::filesystem::path(record) / "received.bin", received);
    WriteFile(std::filesystem::path(record) / "reception.bin", sim.DuringReception());
  };
  while (!g_stop) {
    save();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The timeout makes the loop save about every 50 ms. A signal also ends the wait, with -1, and
    // the loop condition then sees the flag. Input that does arrive is thrown away; only its end
    // or an error counts.
    if (poll(&p, 1, 50) > 0) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  // Picks up what has arrived since the last round of the loop.
  save();
  if (!link.empty()) std::filesystem::remove(link);
  return 0;
}
