// quenlow: the wallpaper player.

#include <cstdio>

#include "app/command_line.h"
#include "app/offscreen_render.h"
#include "base/log.h"

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  // A malformed command line prints the reason and the usage to stderr, exiting with 2.
  if (!line.error.empty()) {
    std::fprintf(stderr, "quenlow: %s\n%s", line.error.c_str(), kUsage);
    return 2;
  }
  // Set before dispatch, so --verbose covers rendering too.
  SetVerbose(line.verbose);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::kRender:
      return RenderOffscreen(line.render);
    // Play and every instance action land here and exit with 2.
    default:
      std::fputs("quenlow: the desktop player needs --render for now\n", stderr);
      return 2;
  }
}
