#include "tools/zvdconv/convert.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/letter_case.h"
#include "tools/zvdconv/sound_convert.h"

namespace varkel::zvdconv {

Outcome CannotConvert(const Source& source, Kind to) {
  const std::string_view from = KindName(source.kind);
  return Outcome{kExitUsage,
                 source.shown + ": cannot convert " +
                     (from.empty() ? std::string("this kind of file") : "." + std::string(from)) + " to ." +
                     std::string(KindName(to)) + " (conversions: into .zvd or .rmd, and out of them)",
                 {}};
}

Outcome ConvertFile(const std::string& source, const std::string& target, Kind to, const Options& options) {
  Source s{source, source, KindOf(source)};
  std::unique_ptr<TempFile> spool;
  if (source == "-") {
    std::string error;
    int code = kExitOk;
    spool = SpoolStandardInput(options.from, s.kind, error, code);
    if (!spool) return Outcome{code, error, {}};
    s.path = spool->Path();
    s.shown = "standard input";
  }
  if (to == Kind::kUnknown) to = DefaultTarget(s.kind);
  const Container* from = ContainerOf(s.kind);
  const Container* into = ContainerOf(to);
  if (into && into->modemData) {
    if (s.kind == to) return CannotConvert(s, to);
    // A source of no row is tried as sound: libsndfile may read it all the same.
    const Container& reader = from ? *from : *ContainerOf(Kind::kSound);
    if (!reader.modemData && to == Kind::kRmd && options.bits == 0)
      return Outcome{kExitUsage, target + ": an RMD file holds 2-bit or 3-bit ADPCM; CELP goes into a .zvd file", {}};
    return reader.intoModem(s, target, to, options);
  }
  if (!into || !into->outOfModem || !from || !from->modemData) return CannotConvert(s, to);
  return into->outOfModem(s, target, to, options);
}

std::string TargetNameFor(const std::string& source, Kind to) {
  const std::size_t dot = ExtensionDot(source);
  const std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(source).substr(dot + 1);
  std::string base = source;
  if (!ext.empty()) base.resize(source.size() - ext.size() - 1);
  std::string new_ext(KindName(to));
  const bool upper = !ext.empty() && std::none_of(ext.begin(), ext.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c));
  });
  if (upper)
    for (char& c : new_ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return base + "." + new_ext;
}

namespace {

// Two targets are one file when their folders are one and their names equal
// each other in the old system's letter case: such a batch would lose one
// result, on this disk or on one that folds the case.
// `folders` keeps each folder's identity: a batch's files mostly share one.
std::string TargetKey(const std::string& target, std::map<std::string, std::string>& folders) {
  const std::size_t start = NameStart(target);
  const std::string folder = start == 0 ? "." : target.substr(0, start);
  const std::string name = target.substr(start);
  auto [at, fresh] = folders.try_emplace(folder);
  if (fresh) {
    struct stat st;
    at->second = ::stat(folder.c_str(), &st) == 0 ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                                  : folder;
  }
  return at->second + "/" + UpperName(name);
}

// A source whose kind does not go to `to` is refused on its own, target or not.
bool RefusedByKind(const std::string& source, Kind to) {
  const Kind from = KindOf(source);
  return from == Kind::kUnknown || from == to || (!IsModemData(from) && !IsModemData(to));
}

// The message for each source whose target another source of the batch
// already has; empty when the targets are all apart.
// `targets` holds each source's target, empty for one refused by its kind.
std::vector<std::pair<std::size_t, std::string>> Collisions(const std::vector<std::string>& files,
                                                            const std::vector<std::string>& targets) {
  std::vector<std::pair<std::size_t, std::string>> found;
  std::unordered_map<std::string, std::size_t> first;
  first.reserve(files.size());
  std::map<std::string, std::string> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& target = targets[i];
    if (target.empty()) continue;
    const auto [at, fresh] = first.emplace(TargetKey(target, folders), i);
    if (fresh) continue;
    const std::string& other = files[at->second];
    const std::string& one = targets[at->second];
    found.emplace_back(i, other + " and " + files[i] + " would both be converted to " +
                              (one == target ? one : one + " and " + target + ", one name to a disk that ignores letter case") +
                              "; nothing converted");
  }
  return found;
}

// Whether a source's target may be written: without --force only where no
// file is there yet, and even with it never over one of the run's own
// sources, which a batch must not destroy while it reads it. Asked by each
// job for its own file: the sources are looked up only once a target is
// found there, which a fresh batch never does.
class TargetCheck {
 public:
  TargetCheck(const std::vector<std::string>& files, bool force) : files_(files), force_(force) {}

  // The message for the source `i` whose target is `target`, empty when
  // it may be converted.
  std::string Refusal(std::size_t i, const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) return {};
    // A link is judged by where it points: that file is what would be replaced.
    struct stat points;
    if (::stat(target.c_str(), &points) == 0 && IsSource(points))
      return files_[i] + ": not converted: its target " + target + " is a source of this run, and stays as it is";
    if (!force_) return files_[i] + ": not converted: " + target + " is there already (--force replaces it)";
    return {};
  }

 private:
  bool IsSource(const struct stat& st) {
    std::call_once(looked_up_, [this] {
      for (const std::string& f : files_) {
        struct stat s;
        if (const auto path = ResolvePath(f); path && ::stat(path->c_str(), &s) == 0)
          sources_.emplace_back(s.st_dev, s.st_ino);
      }
      std::sort(sources_.begin(), sources_.end());
    });
    return std::binary_search(sources_.begin(), sources_.end(), std::pair{st.st_dev, st.st_ino});
  }

  const std::vector<std::string>& files_;
  const bool force_;
  std::once_flag looked_up_;
  std::vector<std::pair<dev_t, ino_t>> sources_;
};

// The names in each folder that many of the batch's targets go to, read
// once before the jobs start: a target whose name is not there needs no
// lookup of its own. A folder of a few targets is not read: they are looked
// up one by one.
class FolderNames {
 public:
  void Read(const std::vector<std::string>& files) {
    std::unordered_map<std::string, std::size_t> targets;
    for (const std::string& f : files) ++targets[FolderOf(f)];
    for (const auto& [folder, count] : targets) {
      if (count < kWorthReading) continue;
      DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
      if (!dir) continue;
      auto& names = names_[folder];
      names.reserve(count * 2);
      while (const dirent* e = ::readdir(dir)) names.emplace(e->d_name);
      ::closedir(dir);
    }
  }

  // True when the folder was read and `target` was not in it.
  bool Absent(const std::string& target) const {
    const std::size_t start = NameStart(target);
    const auto at = names_.find(target.substr(0, start));
    return at != names_.end() && !at->second.contains(target.substr(start));
  }

 private:
  static constexpr std::size_t kWorthReading = 64;
  static std::string FolderOf(const std::string& path) { return path.substr(0, NameStart(path)); }

  std::unordered_map<std::string, std::unordered_set<std::string>> names_;
};

// Threads for each job: one converts, the others' results wait for the disk.
constexpr unsigned kWaitersPerJob = 3;

}  // namespace

int ConvertBatch(const std::vector<std::string>& files, Kind to, const Options& options, unsigned jobs,
                 std::vector<Outcome>& outcomes,
                 const std::function<void(std::size_t, std::size_t)>& on_done) {
  outcomes.assign(files.size(), Outcome{});
  std::vector<std::string> targets(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!RefusedByKind(files[i], to)) targets[i] = TargetNameFor(files[i], to);
  // The folders are read beside the collision check: both come before any job.
  FolderNames folders;
  std::thread reading([&] { folders.Read(files); });
  const auto collisions = Collisions(files, targets);
  reading.join();
  if (!collisions.empty()) {
    for (const auto& [i, message] : collisions) outcomes[i] = Outcome{kExitUsage, message, {}};
    return kExitUsage;
  }
  TargetCheck existing(files, options.force);
  jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(files.size())));
  // Each conversion of today's audio takes three threads of its own only
  // where the cores have room for them beside the other jobs.
  const bool pipelined = options.pipelined && jobs * 3 <= std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  std::mutex mutex;
  // `jobs` files are converted at once; a job whose result waits for the
  // disk gives its place to the next file meanwhile, so that the syncs of
  // several results overlap and the disk flushes them together.
  std::counting_semaphore<> places(jobs);
  auto worker = [&] {
    for (;;) {
      places.acquire();
      const std::size_t i = next.fetch_add(1);
      if (i >= files.size()) {
        places.release();
        return;
      }
      bool placed = true;
      auto leave = [&] {
        if (std::exchange(placed, false)) places.release();
      };
      BeforeSyncWait(leave);
      Options per_file = options;
      per_file.slot = i;
      per_file.pipelined = pipelined;
      // A source refused by its kind is left to ConvertFile, which says why.
      const bool refused = targets[i].empty();
      const std::string target = refused ? TargetNameFor(files[i], to) : targets[i];
      per_file.targetAbsent = !refused && folders.Absent(target);
      std::string refusal = refused || per_file.targetAbsent ? std::string() : existing.Refusal(i, target);
      Outcome o = refusal.empty() ? ConvertFile(files[i], target, to, per_file)
                                  : Outcome{kExitUsage, std::move(refusal), {}};
      BeforeSyncWait({});
      leave();
      std::lock_guard lock(mutex);
      outcomes[i] = std::move(o);
      ++done;
      if (on_done) on_done(done, i);
    }
  };
  std::vector<std::thread> threads;
  const std::size_t workers =
      std::min<std::size_t>(files.size(), std::max<std::size_t>(jobs, std::min(kWaitersPerJob * jobs, 1024u)));
  try {
    for (std::size_t j = 1; j < workers; ++j) threads.emplace_back(worker);
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the work.
  }
  worker();
  for (auto& t : threads) t.join();
  int worst = kExitOk;
  for (const Outcome& o : outcomes) worst = std::max(worst, o.exitCode);
  return worst;
}
}  // namespace varkel::zvdconv
