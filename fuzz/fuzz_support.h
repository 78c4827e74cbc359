// What every fuzz target shares: a private folder in /dev/shm where the input
// becomes a real file for the APIs that take names, and the checks that a
// converter left nothing behind but its target and did not touch its source.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace varkel::fuzz {

class ScratchDir {
 public:
  ScratchDir() {
    char templ[] = "/dev/shm/varkel-fuzz-XXXXXX";
    if (!mkdtemp(templ)) Die("mkdtemp");
    dir_ = templ;
  }
  ~ScratchDir() {
    Clear();
    rmdir(dir_.c_str());
  }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // Writes the input as the file `name` and returns its path.
  std::string Put(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Path(name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die("open");
    for (std::size_t done = 0; done < size;) {
      ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) Die("write");
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    return path;
  }

  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A converter may leave its source and its target, nothing else (a
  // temporary file beside the target would be a lost partial output).
  void ExpectOnly(const char* source, const char* target) const {
    for (const std::string& n : Names())
      if (n != source && n != target) {
        std::fprintf(stderr, "left behind: %s\n", n.c_str());
        std::abort();
      }
  }

  // The source still holds exactly the input.
  void ExpectUnchanged(const char* name, const std::uint8_t* data, std::size_t size) const {
    const std::string path = Path(name);
    std::vector<std::uint8_t> now(size + 1);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) Die("source gone");
    std::size_t got = 0;
    for (ssize_t n; (n = read(fd, now.data() + got, now.size() - got)) > 0;) got += static_cast<std::size_t>(n);
    close(fd);
    if (got != size || (size && std::memcmp(now.data(), data, size) != 0)) Die("source changed");
  }

  void Clear() const {
    for (const std::string& n : Names()) unlink((dir_ + "/" + n).c_str());
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::perror(what);
    std::abort();
  }
  std::string dir_;
};

// One folder for the whole run of a target.
inline ScratchDir& Scratch() {
  static ScratchDir dir;
  return dir;
}

}  // namespace varkel::fuzz
