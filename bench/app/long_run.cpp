// A day of wallpaper in minutes: the built-in scene and every showcase, each in turn for
// an equal share of HOURS hours of player time (default 24), the frame clock stepped by
// STEP seconds (default 2) a frame at 320x180, every slide coming round again and again,
// and the whole cycle CYCLES times (default 2). Prints resident memory at the start (after
// the first document's first frame), its peak and at the end, the device's live textures,
// buffers and programs at the end of each document, and per cycle the resident memory at
// its end and what the allocator holds in use and free: a leak shows as growth from one
// cycle to the next.
//
//   build/release/bench/app/long_run_bench [HOURS] [STEP] [CYCLES]

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"
#include "render/screen_layout.h"

namespace {

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What malloc has handed out and not had back (small and large blocks alike).
double HeapInUseMegabytes() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const double hours = argc > 1 ? std::atof(argv[1]) : 24;
  const double step = argc > 2 ? std::atof(argv[2]) : 2;
  const int cycles = argc > 3 ? std::atoi(argv[3]) : 2;
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, 320, 180) : nullptr;
  if (!device || hours <= 0 || step <= 0 || cycles <= 0) {
    std::fputs("long_run_bench: no headless GL, or a bad HOURS, STEP or CYCLES\n", stderr);
    return 1;
  }
  InstallEmbeddedLibraries();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> documents;
  const auto builtIn = EmbeddedDefaultDocument();
  documents.emplace_back("built-in", std::vector<uint8_t>(builtIn.begin(), builtIn.end()));
  for (const char* name : {"brushes", "particles", "objects3d", "layers", "layers3d"}) {
    documents.emplace_back(name, ReadFile(std::string(QUENLOW_SCENES_DIR) + "/showcase-" + name +
                                          ".scene"));
  }

  WallpaperPlayer player(false);
  player.InitRenderHost(device.get(), nullptr);
  const double share = hours * 3600 / (cycles * static_cast<double>(documents.size()));
  double start = 0, peak = 0;
  uint64_t frames = 0;
  std::printf("%-6s %-10s %10s %10s %9s %8s %9s\n", "cycle", "document", "RSS (MB)",
              "heap (MB)", "textures", "buffers", "programs");
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    for (const auto& [name, bytes] : documents) {
      if (bytes.empty()) {
        std::fprintf(stderr, "long_run_bench: %s is not packed\n", name.c_str());
        return 1;
      }
      player.StartPlayer(bytes);
      for (double t = 0; t < share; t += step, ++frames) {
        player.OnFrameMove(t);
        player.OnFrameRender();
        // The frame ends as a present ends it. Without this the driver keeps queueing: a
        // document that never switches render targets piled up every frame's draws in
        // llvmpipe (the 3D objects' showcase grew by 150 MB over an hour of frames).
        device->Finish();
        if (frames == 0)
          start = ResidentMegabytes();
        if (frames % 500 == 0)
          peak = std::max(peak, ResidentMegabytes());
      }
      device->Finish();
      const double resident = ResidentMegabytes();
      peak = std::max(peak, resident);
      const gfx::GlLiveObjects live = gfx::GlDeviceProbe::Live(*device);
      std::printf("%-6d %-10s %10.1f %10.1f %9lld %8lld %9lld\n", cycle, name.c_str(), resident,
                  HeapInUseMegabytes(), static_cast<long long>(live.textures),
                  static_cast<long long>(live.buffers), static_cast<long long>(live.programs));
      std::fflush(stdout);
    }
    const struct mallinfo2 heap = mallinfo2();
    std::printf("cycle %d end: resident %.1f MB, heap in use %.1f MB, held free by the "
                "allocator %.1f MB\n",
                cycle, ResidentMegabytes(), HeapInUseMegabytes(),
                static_cast<double>(heap.fordblks) / (1 << 20));
    std::fflush(stdout);
  }
  player.StopPlayer();
  std::printf("%.0f hours of player time in %llu frames: resident memory start %.1f MB, "
              "peak %.1f MB, end %.1f MB\n",
              hours, static_cast<unsigned long long>(frames), start, peak, ResidentMegabytes());
  return 0;
}
