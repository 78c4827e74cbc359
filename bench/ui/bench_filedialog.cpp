// varkel's file dialog opening on folders of 2,000 and 20,000 voice files:
// built, the folder read and sorted, drawn on an 80 x 25 screen, best of
// several. Beside it in the same run a plain listing of the same folder (one
// readdir pass, a stat of every entry, a sort), and `dialog
// --fselect` on the same folder in a pseudo-terminal, its own start
// included, when that program is installed. Targets: 10 ms on 2,000 files,
// 60 ms on 20,000.
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/files/voice_dialog.h"
#include "core/zvd.h"
#include "ui/application.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 9;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void MakeFolder(const fs::path& dir, int files) {
  fs::create_directories(dir / "Old");
  fs::create_directories(dir / "Saved");
  // A 2-bit ZVD header and a little data: the pane reads the focused one.
  const auto head = varkel::ZvdHeader::Make(1);
  std::vector<char> zvd(head.bytes.begin(), head.bytes.end());
  zvd.resize(zvd.size() + 64, 0x5A);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MSG%05d.ZVD", (i * 7919) % files);  // not in name order on disk
    std::ofstream(dir / name, std::ios::binary).write(zvd.data(), static_cast<std::streamsize>(zvd.size()));
  }
}

double OpenDialog(const fs::path& dir) {
  auto b = std::make_unique<varkel::ui::BufferBackend>(varkel::ui::Point{80, 25});
  varkel::ui::BufferBackend* backend = b.get();
  // Past the list's limit the warning box opens; Enter closes it at once.
  backend->onEmpty = [backend] { backend->PushKey(varkel::ui::kbEnter); };
  varkel::ui::Application app(std::move(b));
  fs::current_path(dir);
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = Clock::now();
    auto* d = new varkel::app::VoiceFileDialog("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100, 10);
    app.GetDesktop()->Insert(d);
    app.Repaint();
    best = std::min(best, Ms(t0, Clock::now()));
    app.GetDesktop()->Remove(d);
    delete d;
  }
  return best;
}

// The plain way: the folder read once, a lookup of every entry on the open
// folder, the names sorted.
double BareListing(const fs::path& dir) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = Clock::now();
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] != '.' && fstatat(dirfd(d), e->d_name, &st, 0) == 0) names.emplace_back(e->d_name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    best = std::min(best, Ms(t0, Clock::now()));
  }
  return best;
}

// `dialog --fselect` in a pseudo-terminal of 80 x 25: from its start to the
// last byte of its first screen (no output for a quarter second after it).
// A negative figure when it did not run.
double PeerFselect(const std::string& program, const fs::path& dir) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const auto t0 = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return -1;
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      const std::string folder = dir.string() + "/";
      execl(program.c_str(), program.c_str(), "--fselect", folder.c_str(), "20", "70", static_cast<char*>(nullptr));
      _exit(127);
    }
    auto last = t0;
    std::size_t bytes = 0;
    char buf[65536];
    for (;;) {
      struct pollfd p {master, POLLIN, 0};
      if (poll(&p, 1, 250) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += static_cast<std::size_t>(n);
      last = Clock::now();
    }
    kill(pid, SIGTERM);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (bytes < 200) return -1;  // it did not draw its dialog
    best = std::min(best, Ms(t0, last));
  }
  return best;
}

std::string Installed(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "varkel-bench-dialog-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path root = tmpl;
  const fs::path saved = fs::current_path();
  const std::string peer = Installed("dialog");

  std::printf("varkel's file dialog opening on a folder of voice files (best of %d, %s)\n", kRounds,
              root.c_str());
  if (peer.empty()) std::printf("  peer `dialog --fselect` not installed: compared with the plain listing only\n");
  std::printf("  %8s %10s %10s %8s %10s %8s %8s\n", "files", "varkel ms", "listing ms", "ratio", "dialog ms",
              "ratio", "target");
  bool met = true;
  for (auto [files, target] : {std::pair{2000, 10.0}, std::pair{20000, 60.0}}) {
    const fs::path dir = root / std::to_string(files);
    MakeFolder(dir, files);
    const double ours = OpenDialog(dir);
    fs::current_path(saved);
    const double floor = BareListing(dir);
    const double theirs = peer.empty() ? -1 : PeerFselect(peer, dir);
    met = met && ours <= target;
    if (theirs > 0)
      std::printf("  %8d %10.1f %10.1f %8.2f %10.1f %8.2f %8.0f\n", files, ours, floor, ours / floor, theirs,
                  ours / theirs, target);
    else
      std::printf("  %8d %10.1f %10.1f %8.2f %10s %8s %8.0f\n", files, ours, floor, ours / floor, "-", "-", target);
  }
  std::printf("  ratio: varkel / the other; %s\n", met ? "targets met" : "TARGETS MISSED");
  fs::remove_all(root);
  return 0;
}
