// Peak memory of pix32-resize: runs the tool on pictures made here and prints the peak
// resident size of each run beside the bound it is held to, 1.25 x (input pixels + output
// pixels) + 32 MiB, or 256 MiB for a tiny file claiming a huge picture. Exits with 1 when a
// bound is missed. Usage: ToolMemory_bench [--large] (adds 16384 x 16384 to 256 x 256: 1 GiB
// of input on disk and in memory).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Put32(std::vector<uint8_t>& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(uint8_t(V >> (8 * I)));
}

// A 32-bit BMP of Width x Height; Rows of them written (fewer: a file that ends early).
void WriteBmp(const fs::path& Path, int Width, int Height, int Rows) {
  const uint32_t Stride = uint32_t(Width) * 4, Size = Stride * uint32_t(Height);
  std::vector<uint8_t> H = {'B', 'M'};
  Put32(H, 54 + Size), Put32(H, 0), Put32(H, 54);
  Put32(H, 40), Put32(H, uint32_t(Width)), Put32(H, uint32_t(Height)), Put32(H, 1 | (32 << 16)), Put32(H, 0);
  Put32(H, Size), Put32(H, 0), Put32(H, 0), Put32(H, 0), Put32(H, 0);
  std::ofstream F(Path, std::ios::binary);
  F.write(reinterpret_cast<const char*>(H.data()), std::streamsize(H.size()));
  std::vector<uint32_t> Row(static_cast<size_t>(Width));
  std::mt19937 Rng(1);
  for (int Y = 0; Y < Rows; ++Y) {
    for (uint32_t& P : Row) P = Rng();
    F.write(reinterpret_cast<const char*>(Row.data()), std::streamsize(Stride));
  }
}

struct TRun {
  int Status;
  double PeakMiB, Seconds;
};

TRun RunTool(const std::vector<std::string>& Args) {
  const auto Begin = std::chrono::steady_clock::now();
  const pid_t Child = ::fork();
  if (Child == 0) {
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  int Status = 0;
  rusage Usage{};
  ::wait4(Child, &Status, 0, &Usage);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, double(Usage.ru_maxrss) / 1024, Seconds};
}

}  // namespace

int main(int argc, char** argv) {
  const bool Large = argc > 1 && std::strcmp(argv[1], "--large") == 0;
  const fs::path Dir = fs::temp_directory_path() / ("pix32-tool-memory-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  struct TCase {
    const char* Name;
    int SW, SH, Rows, DW, DH;
    int Exit;  // expected
  };
  std::vector<TCase> Cases = {
      {"2048x2048 to 6144x6144", 2048, 2048, 2048, 6144, 6144, 0},
      {"4096x4096 to 8192x8192", 4096, 4096, 4096, 8192, 8192, 0},
      {"headers alone, claiming 16384x16384", 16384, 16384, 0, 256, 256, 1},
  };
  if (Large) Cases.push_back({"16384x16384 to 256x256", 16384, 16384, 16384, 256, 256, 0});
  bool Missed = false;
  std::printf("%-36s %6s %10s %10s %8s\n", "case", "exit", "peak MiB", "bound MiB", "seconds");
  for (const TCase& C : Cases) {
    const fs::path In = Dir / "in.bmp", Out = Dir / "out.bmp";
    WriteBmp(In, C.SW, C.SH, C.Rows);
    const TRun R = RunTool(
        {PIX32_RESIZE_TOOL, In.string(), Out.string(), "--size", std::to_string(C.DW) + "x" + std::to_string(C.DH)});
    const double Pixels = (double(C.SW) * C.SH + double(C.DW) * C.DH) * 4 / (1 << 20);
    const double Bound = C.Rows == 0 ? 256 : 1.25 * Pixels + 32;
    const bool Ok = R.Status == C.Exit && R.PeakMiB <= Bound;
    Missed |= !Ok;
    std::printf("%-36s %6d %10.1f %10.1f %8.2f%s\n", C.Name, R.Status, R.PeakMiB, Bound, R.Seconds,
                Ok ? "" : "  MISSED");
    fs::remove(In);
    fs::remove(Out);
  }
  fs::remove_all(Dir);
  return Missed ? 1 : 0;
}
