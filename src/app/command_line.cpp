/*
 * Turns argv into a CommandLine in one left-to-right pass, then checks combinations that no single
 * option can. An option taking a value matches only when another argument follows; otherwise it
 * falls through to the unknown-argument error. A bad value or combination returns at once with
 * error set and later arguments unread. Render options are parsed into line.render whatever the
 * action, and the shared document and damage flags are copied there at the end.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

const char* const kUsage =
    "usage: quenlow [[--document] FILE] [--window] [--watch] [--verbose] [--show-damage]\n"
    "               [--full-frames] [--stats] [--backend NAME] [--null-outputs WxH,...]\n"
    "       quenlow --render DIR [--document FILE] [--start S] [--seconds S] [--fps F]\n"
    "               [--size WxH] [--show-damage]\n"
    "               [--picture-position stretch|fit|fill]\n"
    "       quenlow --suspend | --resume | --quit | --settings\n"
    "\n"
    "Plays the wallpaper chosen last (or FILE, or the built-in scene) behind the desktop\n"
    "icons. With a player running, FILE goes to that player instead.\n"
    "  --document FILE   play a scene document, a scene source (.json, packed in memory)\n"
    "                    or a wallpaper program (.exe)\n"
    "  --window          play in an ordinary window instead of on the desktop\n"
    "  --backend NAME    play with that desktop backend only: wayland (layer-shell),\n"
    "                    x11, window (as --window), or null (offscreen outputs that show\n"
    "                    nothing, for tests and benchmarks; no display needed)\n"
    "  --null-outputs WxH,...  the null backend's outputs, side by side (1920x1080)\n"
    "  --watch           with a scene source: pack and play it again, at the same time,\n"
    "                    whenever it or a file it names changes\n"
    "  --render DIR      render offscreen to DIR/frame-NNNNN.png and DIR/contact-sheet.png\n"
    "                    (no display needed); --start (0, the player time of the first frame),\n"
    "                    --seconds (10), --fps (10), --size (1920x1080), --picture-position\n"
    "                    (the player's own setting, fill by default)\n"
    "  --suspend, --resume, --quit  ask the running player to pause, go on, or close\n"
    "  --settings        show the running player's Settings dialog\n"
    "  --verbose         write diagnostics (why a document was refused, ...) to stderr\n"
    "  --show-damage     outline in magenta what each object may change in a frame\n"
    "  --full-frames     redraw the whole picture every frame, not only what changed\n"
    "  --stats           print once a second to stderr: frames delivered, frame time\n"
    "                    (median and worst), CPU use, and whether rendering is paused\n";

namespace {

// Succeeds only when the whole text is one number: "1.5s" fails because ptr stops at 's', and
// from_chars also refuses leading whitespace or '+'.
bool ParseDouble(std::string_view text, double& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Splits at the first 'x', and each side must parse completely as an integer from 1 to 16384.
// "1920x1080" gives 1920 and 1080; "0x10" fails on width 0; "10x" fails on the empty height;
// "10X10" has no 'x'.
bool ParseSize(std::string_view text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos)
    return false;
  const auto w = std::from_chars(text.data(), text.data() + x, width);
  const auto h = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
  return w.ec == std::errc() && w.ptr == text.data() + x && h.ec == std::errc() &&
         h.ptr == text.data() + text.size() && width > 0 && height > 0 && width <= 16384 &&
         height <= 16384;
}

// WxH[,WxH...]
bool ParseSizes(std::string_view text, std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
  // Cleared first, so a repeated --null-outputs replaces the earlier list rather than adding to
  // it.
  sizes.clear();
  while (true) {
    const size_t comma = text.find(',');
    uint32_t width = 0, height = 0;
    // With no comma, substr(0, npos) takes the rest. So "1920x1080,1280x1024" parses "1920x1080",
    // drops 10 characters and then parses "1280x1024". A trailing comma leaves an empty piece that
    // fails.
    if (!ParseSize(text.substr(0, comma), width, height))
      return false;
    sizes.emplace_back(width, height);
    if (comma == std::string_view::npos)
      return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Records the message and returns a copy of the line so far, so each branch can simply return
  // fail(...).
  auto fail = [&](const std::string& message) {
    line.error = message;
    return line;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Checked before consuming argv[i + 1], so "--size" as the last argument is reported as
    // unknown rather than reading past argv.
    const bool hasValue = i + 1 < argc;
    if (arg == "--document" && hasValue) {
      line.document = argv[++i];
    } else if (arg == "--window") {
      line.window = true;
    } else if (arg == "--backend" && hasValue) {
      line.backend = argv[++i];
    } else if (arg == "--null-outputs" && hasValue) {
      if (!ParseSizes(argv[++i], line.nullOutputs)) {
        return fail(
            "--null-outputs needs WIDTHxHEIGHT[,WIDTHxHEIGHT...], for example "
            "1920x1080,1280x1024");
      }
    } else if (arg == "--watch") {
      line.watch = true;
    } else if (arg == "--verbose") {
      line.verbose = true;
    } else if (arg == "--show-damage") {
      line.showDamage = true;
    } else if (arg == "--full-frames") {
      line.fullFrames = true;
    } else if (arg == "--stats") {
      line.stats = true;
    } else if (arg == "--render" && hasValue) {
      // Each action flag overwrites the last: "--render out --quit" ends as kQuit with render
      // options still filled in.
      line.action = CommandLine::Action::kRender;
      line.render.outputDir = argv[++i];
    } else if (arg == "--start" && hasValue) {
      // Start and seconds may be zero, but fps must be above zero.
      if (!ParseDouble(argv[++i], line.render.start) || line.render.start < 0) {
        return fail("--start needs a number of seconds");
      }
    } else if (arg == "--seconds" && hasValue) {
      if (!ParseDouble(argv[++i], line.render.seconds) || line.render.seconds < 0) {
        return fail("--seconds needs a number of seconds");
      }
    } else if (arg == "--fps" && hasValue) {
      if (!ParseDouble(argv[++i], line.render.fps) || line.render.fps <= 0) {
        return fail("--fps needs a positive number");
      }
    } else if (arg == "--size" && hasValue) {
      if (!ParseSize(argv[++i], line.render.width, line.render.height)) {
        return fail("--size needs WIDTHxHEIGHT, for example 480x270");
      }
    } else if (arg == "--picture-position" && hasValue) {
      const std::string_view mode = argv[++i];
      if (mode == "stretch") {
        // The position is stored as 0, 1 or 2 for stretch, fit and fill.
        line.render.picturePosition = 0;
      } else if (mode == "fit") {
        line.render.picturePosition = 1;
      } else if (mode == "fill") {
        line.render.picturePosition = 2;
      } else {
        return fail("--picture-position is stretch, fit or fill");
      }
    } else if (arg == "--suspend") {
      line.action = CommandLine::Action::kSuspend;
    } else if (arg == "--resume") {
      line.action = CommandLine::Action::kResume;
    } else if (arg == "--quit") {
      line.action = CommandLine::Action::kQuit;
    } else if (arg == "--settings") {
      line.action = CommandLine::Action::kSettings;
    } else if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::kHelp;
    } else if (!arg.empty() && arg.front() != '-' && !line.document) {
      line.document = argv[i];  // quenlow FILE, as a file manager starts it
    } else {
      return fail("unknown argument " + std::string(arg));
    }
  }
  // Checked after the loop, so option order does not matter. "--backend window" implies --window,
  // while --window with any other named backend is a conflict.
  if (line.backend == "window") {
    line.window = true;
  } else if (line.window && !line.backend.empty()) {
    return fail("--window plays with the window backend, not " + line.backend);
  }
  if (!line.nullOutputs.empty() && line.backend != "null")
    return fail("--null-outputs are the null backend's: --backend null --null-outputs WxH,...");
  // --watch needs a document and the play action, so "--render DIR --document F --watch" fails
  // here.
  if (line.watch && (!line.document || line.action != CommandLine::Action::kPlay))
    return fail("--watch plays a scene source: quenlow --window --document SOURCE --watch");
  // Copied last, so flags given after --render still reach the offscreen options.
  line.render.document = line.document;
  line.render.showDamage = line.showDamage;
  line.render.fullFrames = line.fullFrames;
  return line;
}
