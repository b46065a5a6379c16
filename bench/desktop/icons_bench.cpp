// The desktop icon layer's costs: reading a desktop folder of 20 and 200 files, painting
// its whole picture at 1920x1080, repainting after one selection, and the cost of a whole
// frame of the built-in scene with the icon layer hidden and showing 20 and 200 icons
// (headless GL).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "desktop/icons/icon_model.h"
#include "desktop/icons/icon_view.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "render/screen_layout.h"

namespace {

namespace fs = std::filesystem;
using desktop::icons::Grid;
using desktop::icons::IconModel;
using desktop::icons::IconView;

constexpr int kWidth = 1920, kHeight = 1080;

// A desktop folder of `count` files: text files, folders and launchers in turn.
fs::path MakeDesktop(int count) {
  const fs::path folder =
      fs::temp_directory_path() / ("quenlow-icons-bench-" + std::to_string(count));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const std::string name = "file number " + std::to_string(i);
    switch (i % 3) {
      case 0:
        std::ofstream(folder / (name + ".txt")) << "text";
        break;
      case 1:
        fs::create_directory(folder / name);
        break;
      default:
        std::ofstream(folder / (name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\n";
    }
  }
  return folder;
}

void BM_ReadDesktopFolder(benchmark::State& state) {
  const fs::path folder = MakeDesktop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IconModel model(folder, fs::temp_directory_path() / "quenlow-icons-bench-thumbnails");
    model.SetGrid(Grid{QRect(0, 0, kWidth, kHeight)});
    model.Reload();
    benchmark::DoNotOptimize(model.entries().data());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ReadDesktopFolder)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PaintIconImage(benchmark::State& state) {
  const fs::path folder = MakeDesktop(static_cast<int>(state.range(0)));
  IconModel model(folder, fs::temp_directory_path() / "quenlow-icons-bench-thumbnails");
  model.SetGrid(Grid{QRect(0, 0, kWidth, kHeight)});
  model.Reload();
  IconView view;
  view.Resize({kWidth, kHeight});
  for (auto _ : state) {
    view.Invalidate();
    benchmark::DoNotOptimize(view.Update(model).size());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_PaintIconImage)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_RepaintOneSelection(benchmark::State& state) {
  const fs::path folder = MakeDesktop(200);
  IconModel model(folder, fs::temp_directory_path() / "quenlow-icons-bench-thumbnails");
  model.SetGrid(Grid{QRect(0, 0, kWidth, kHeight)});
  model.Reload();
  IconView view;
  view.Resize({kWidth, kHeight});
  view.Update(model);
  for (auto _ : state) {
    model.entries()[7].selected = !model.entries()[7].selected;
    benchmark::DoNotOptimize(view.Update(model).size());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_RepaintOneSelection)->Unit(benchmark::kMicrosecond);

// A whole frame (move, render, finish) of the built-in scene with the icon layer: hidden
// (argument 0), or showing a desktop of that many icons. Real time: the frame is drawn by
// the rasteriser's own threads.
void BM_FrameWithIconLayer(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  const int icons = static_cast<int>(state.range(0));
  InstallEmbeddedLibraries();
  {
    WallpaperPlayer player(true);
    player.InitRenderHost(device.get(), nullptr);
    player.StartPlayer(EmbeddedDefaultDocument());
    player.SetShowIcons(icons != 0);
    if (icons != 0) {
      const fs::path folder = MakeDesktop(icons);
      IconModel model(folder, fs::temp_directory_path() / "quenlow-icons-bench-thumbnails");
      model.SetGrid(Grid{QRect(0, 0, kWidth, kHeight)});
      model.Reload();
      IconView view;
      view.Resize({kWidth, kHeight});
      desktop::icons::UploadRects(view.image(), *player.iconTexture(), view.Update(model));
      fs::remove_all(folder);
    }
    double t = 0;
    for (int i = 0; i < 10; ++i, t += 1.0 / 30) {  // warm up: programs compiled, caches full
      player.OnFrameMove(t);
      player.OnFrameRender();
    }
    device->Finish();
    for (auto _ : state) {
      player.OnFrameMove(t);
      player.OnFrameRender();
      device->Finish();
      t += 1.0 / 30;
    }
    player.StopPlayer();
  }
  ScreenLayout::Get().Reset();
}
BENCHMARK(BM_FrameWithIconLayer)
    ->Arg(0)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
