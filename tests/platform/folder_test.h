// A fresh folder on the real (case-sensitive) file system, entered for the
// test so that relative names work as in the programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace varkel::test {

class FolderTest : public ::testing::Test {
 public:
  static void Touch(const std::string& name, const std::string& data = "x") {
    std::ofstream(name, std::ios::binary) << data;
  }
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varkel-files-XXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_, old_;
};

}  // namespace varkel::test
