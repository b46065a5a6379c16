/*
 * Keeps which of the player's views each backend output shows and which icon layer sits on it.
 * Planning is lazy: ShowIcons, Replan, OutputChanged and OutputRemoved clear planned_, and
 * PrepareFrame rebuilds the plan by trimming the player back to its first view, running
 * PlanScreens and adding the extra views in plan order. SyncIcons copies each owned layer into its
 * view's icon texture, and Present hands the backend one frame per exposed output, with damage
 * only when that output showed the previous frame. Pointer events, drops and keys reach a layer by
 * output id.
 */
#include "shell/screens.h"

#include <QRect>
#include <QSize>

#include <algorithm>
#include <string>

#include "app/wallpaper_player.h"
#include "base/log.h"
#include "desktop/icons/desktop_icons.h"
#include "gfx/device.h"
#include "shell/screen_plan.h"
#include "ui/settings.h"

Screens::Screens(desktop::Backend& backend, gfx::Device& device, WallpaperPlayer& player)
    : backend_(backend), device_(device), player_(player) {}

Screens::~Screens() = default;

void Screens::ShowIcons(IconHooks hooks) {
  iconHooks_ = std::make_unique<IconHooks>(std::move(hooks));
  planned_ = false;
  // Planning now rather than at the next frame makes IconsOn and firstIcons return layers before
  // anything is drawn.
  Plan();  // the layers exist from now on, before the first frame
}

bool Screens::PrepareFrame() {
  if (!planned_)
    Plan();
  // False when no output is exposed, and also when there are no outputs at all.
  return std::any_of(screens_.begin(), screens_.end(),
                     [](const Screen& screen) { return screen.output->Exposed(); });
}

void Screens::Plan() {
  planned_ = true;
  // The old entries are kept so that layers of outputs still present can be moved over; the rest
  // are destroyed when `before` goes out of scope.
  std::vector<Screen> before = std::move(screens_);
  screens_.clear();
  // View 0 is the back buffer and stays; every other view is removed and added again below, so the
  // player's view indices match the plan's.
  while (player_.viewCount() > 1)
    player_.RemoveView(player_.viewCount() - 1);
  const std::vector<desktop::Output*> outputs = backend_.Outputs();
  std::vector<desktop::OutputGeometry> geometries;
  std::vector<PixelRect> workAreas;
  for (desktop::Output* output : outputs) {
    geometries.push_back(output->Geometry());
    // Without icons `workAreas` stays empty, which makes PlanScreens share views by size alone.
    if (hasIcons())  // the icons differ where the work areas do
      workAreas.push_back(backend_.WorkArea(*output));
  }
  const bool span = ui::GetSpanScreens();
  const ScreenPlan plan = PlanScreens(geometries, span, workAreas);
  // An empty plan means no outputs: screens_ stays empty and the first view's size keeps its last
  // value.
  if (plan.views.empty())
    return;
  firstViewWidth_ = plan.views.front().width;
  firstViewHeight_ = plan.views.front().height;
  // Views are added in the plan's order, after the first.
  for (size_t index = 1; index < plan.views.size(); ++index)
    player_.AddView(plan.views[index].width, plan.views[index].height);
  for (size_t index = 0; index < outputs.size(); ++index) {
    Screen screen;
    screen.output = outputs[index];
    screen.view = plan.screens[index].view;
    screen.part = plan.screens[index].part;
    // An output showing the same picture as an earlier one shows that one's icons too.
    const auto samePicture = std::find_if(screens_.begin(), screens_.end(), [&](const Screen& s) {
      return s.view == screen.view && s.part == screen.part;
    });
    if (samePicture != screens_.end()) {
      // The sharing screen has no ownIcons, so PlaceIcons and SyncIcons skip it and only the owner
      // lays the layer out and syncs it.
      screen.icons = samePicture->icons;
    } else if (hasIcons()) {
      // An output that stays keeps its layer: its selection, and no second folder read.
      const auto kept = std::find_if(before.begin(), before.end(), [&](const Screen& old) {
        return old.output == screen.output && old.ownIcons;
      });
      // Moving out of the old entry leaves it null, so the ownIcons check stops the same layer
      // being taken twice.
      screen.ownIcons = kept != before.end() ? std::move(kept->ownIcons)
                                             : MakeIcons(screen.output->Id());
      screen.icons = screen.ownIcons.get();
      PlaceIcons(screen);
    }
    screens_.push_back(std::move(screen));
  }
  LogLine("screens: " + std::to_string(outputs.size()) + " output(s), " +
          std::to_string(plan.views.size()) + " view(s)" +
          (span ? ", one show spanning them" : ""));
}

std::unique_ptr<desktop::icons::DesktopIcons> Screens::MakeIcons(uint64_t output) {
  desktop::icons::DesktopIcons::Options options;
  options.launch.askTrust = [this](const QString& label, const std::filesystem::path&) {
    // No askTrust hook means the launcher does not run.
    return iconHooks_->askTrust && iconHooks_->askTrust(label);
  };
  // Every layer starts from the stored positions; the first output's keeps them.
  options.savePositions = [this, output](const std::map<QString, QPoint>& positions) {
    // Checked when saving, not when the layer is made: after a replan that removes the first
    // output, the new first output's layer becomes the one that stores positions.
    if (!screens_.empty() && screens_.front().output->Id() == output)
      ui::SetDesktopIconPositions(positions);
  };
  auto icons = std::make_unique<desktop::icons::DesktopIcons>(std::move(options));
  icons->SetPositions(ui::GetDesktopIconPositions());
  // The layer itself is the context object, so these connections end when the layer is destroyed.
  QObject::connect(icons.get(), &desktop::icons::DesktopIcons::changed, icons.get(), [this] {
    if (iconHooks_->changed)
      iconHooks_->changed();
  });
  QObject::connect(icons.get(), &desktop::icons::DesktopIcons::contextMenuWanted, icons.get(),
                   [this, output](bool onIcon) {
                     if (iconHooks_->menuWanted)
                       iconHooks_->menuWanted(output, onIcon);
                   });
  LogLine("icons: showing " + icons->model().folder().string() + " on output " +
          std::to_string(output));
  return icons;
}

void Screens::PlaceIcons(Screen& screen) {
  if (!screen.ownIcons)
    return;
  const desktop::OutputGeometry size = screen.output->Geometry();
  const PixelRect area = backend_.WorkArea(*screen.output);
  // An empty work area reaches the layer as a null QRect.
  const QRect workArea = area.Empty() ? QRect()
                                      : QRect(area.left, area.top, area.right - area.left,
                                              area.bottom - area.top);
  screen.ownIcons->SetOutput(
      QSize(static_cast<int>(size.pixelWidth), static_cast<int>(size.pixelHeight)), workArea);
}

void Screens::SyncIcons() {
  for (Screen& screen : screens_) {
    if (screen.ownIcons)
      screen.ownIcons->SyncTexture(player_.iconTexture(screen.view),
                                QPoint(screen.part.left, screen.part.top));
  }
}

// Not clamped to 1 as the plan's sizes are.
void Screens::Present() {
  frames_.clear();
  for (Screen& screen : screens_) {
    // Cleared first, so an output skipped this frame (not exposed, or no surface) gets no damage
    // rect next time and is presented whole.
    const bool showedLastFrame = screen.showsLastFrame;
    screen.showsLastFrame = false;
    if (!screen.output->Exposed())
      continue;
    // Asked every frame: a device reset makes the views' targets afresh.
    std::shared_ptr<gfx::Surface> surface = player_.ViewSurface(screen.view);
    if (!surface)
      continue;
    // What the view redrew is what changed since the output's frame, if it showed the last.
    frames_.push_back({screen.output, std::move(surface), screen.part,
                       showedLastFrame ? player_.LastRedrawn(screen.view) : std::nullopt});
    screen.showsLastFrame = true;
  }
  backend_.Present(device_, frames_);
  // Clearing drops the surface references right after the present; the vector keeps its capacity
  // for the next frame.
  frames_.clear();  // the views are not kept past the frame
}

void Screens::ForgetLastFrames() {
  // Every output's next frame is then presented with no damage rect.
  for (Screen& screen : screens_)
    screen.showsLastFrame = false;
}

void Screens::OutputRemoved(desktop::Output& output) {
  // The output is gone once this returns: nothing may keep it, nor its icon layer.
  planned_ = false;
  const auto gone = std::find_if(screens_.begin(), screens_.end(),
                                 [&output](const Screen& screen) { return screen.output == &output; });
  if (gone == screens_.end())
    return;
  // Taken before the erase, which destroys the layer this pointer names.
  const desktop::icons::DesktopIcons* layer = gone->ownIcons.get();
  screens_.erase(gone);
  for (Screen& screen : screens_) {
    // Pointer and Key ignore a screen whose icons is null.
    if (layer && screen.icons == layer)
      screen.icons = nullptr;  // until the next plan gives it one of its own
  }
}

void Screens::OutputChanged(desktop::Output& output) {
  planned_ = false;
  // Only the layer's grid is updated now; the views' sizes wait for the replan.
  if (Screen* screen = Find(output.Id()))
    PlaceIcons(*screen);
}

void Screens::Pointer(const desktop::PointerEvent& event) {
  Screen* screen = Find(event.output);
  if (!screen || !screen->icons)
    return;
  // Only a press moves key focus to this output; moves and releases leave it.
  if (event.kind == desktop::PointerEvent::Kind::kPress)
    keyOutput_ = event.output;
  screen->icons->Pointer(event);
}

void Screens::Key(const desktop::KeyEvent& event) {
  // When keyOutput_ names no output with a layer (0 before any press, or a removed output), keys
  // go to the first output's layer.
  if (desktop::icons::DesktopIcons* icons = IconsOn(keyOutput_))
    icons->Key(event);
  else if (desktop::icons::DesktopIcons* first = firstIcons())
    first->Key(event);
}

void Screens::Drop(const desktop::DropEvent& event) {
  if (desktop::icons::DesktopIcons* icons = IconsOn(event.output))
    icons->Drop(event);
}

desktop::icons::DesktopIcons* Screens::IconsOn(uint64_t output) const {
  const auto screen = std::find_if(screens_.begin(), screens_.end(), [output](const Screen& s) {
    return s.output->Id() == output;
  });
  return screen == screens_.end() ? nullptr : screen->icons;
}

desktop::icons::DesktopIcons* Screens::firstIcons() const {
  return screens_.empty() ? nullptr : screens_.front().icons;
}

Screens::Screen* Screens::Find(uint64_t output) {
  const auto screen = std::find_if(screens_.begin(), screens_.end(), [output](const Screen& s) {
    return s.output->Id() == output;
  });
  return screen == screens_.end() ? nullptr : &*screen;
}
