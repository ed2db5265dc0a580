// `g2ctl check` over a folder of a few thousand patch and performance files, next to
// `cat` reading the same files, in one run: the check should cost a small multiple of
// reading the bytes. Wall-clock time of each program run, bytes per second of the files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "g2.h"
#include "sample_files.h"

extern char** environ;

namespace {

constexpr int kFiles = 3000;

// The folder with the files, written once per run and removed at exit.
struct TFolder {
  std::filesystem::path Path = std::filesystem::temp_directory_path() / ("g2ctl_check_bench_" + std::to_string(::getpid()));
  std::vector<std::string> Files;
  int64_t Bytes = 0;

  TFolder() {
    std::filesystem::create_directories(Path);
    auto g2 = g2::SampleG2();
    const g2::TContainerKind kinds[] = {g2::TContainerKind::PatchFile, g2::TContainerKind::SysEx,
                                        g2::TContainerKind::Program};
    std::vector<std::vector<uint8_t>> contents;
    for (int seed = 0; seed < 10; ++seed) {
      auto patch = g2::Construct<g2::TG2FilePatch>();
      patch->SetG2(g2.get());
      g2::FillSamplePatch(*patch, 20 + seed * 3, seed);
      for (const g2::TContainerKind kind : kinds) contents.push_back(g2::SaveContainer(*patch, kind, "Bench"));
    }
    auto performance = g2::MakeSamplePerformance(*g2, 12);
    contents.push_back(g2::SaveContainer(*performance, g2::TContainerKind::PerformanceFile));
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<uint8_t>& bytes = contents[static_cast<size_t>(i) % contents.size()];
      const std::string name = (Path / ("f" + std::to_string(i) + ".bin")).string();
      g2::WriteFileAtomically(name, bytes);
      Files.push_back(name);
      Bytes += static_cast<int64_t>(bytes.size());
    }
  }
  ~TFolder() { std::filesystem::remove_all(Path); }
};

const TFolder& Folder() {
  static const TFolder folder;
  return folder;
}

// Runs program with the files as arguments, its output to /dev/null; its exit status.
int Run(const std::string& program, const std::vector<std::string>& leading) {
  std::vector<std::string> args = leading;
  args.insert(args.begin(), program);
  args.insert(args.end(), Folder().Files.begin(), Folder().Files.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Files(benchmark::State& state, const std::string& program, const std::vector<std::string>& leading) {
  Folder();
  for (auto _ : state)
    if (Run(program, leading) != 0) state.SkipWithError((program + " failed").c_str());
  state.SetBytesProcessed(state.iterations() * Folder().Bytes);
  state.counters["files"] = kFiles;
}

BENCHMARK_CAPTURE(BM_Files, Cat, std::string("cat"), std::vector<std::string>{})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Files, G2ctlCheck, std::string(G2CTL_PROGRAM), std::vector<std::string>{"check"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
