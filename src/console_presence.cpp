/*
 * Judges from facts gathered beforehand, asking the system nothing itself: each test can only rule
 * a key press out, and a console that passes them all counts as attended.
 */
#include "console_presence.h"

namespace srtsplit {

bool window_handle_needs_checking(unsigned long build_number) {
  return build_number == kBuildWithAStrayWindowHandle;
}

bool hidden_classic_console(const std::string& window_class, bool visible) {
  return window_class == "ConsoleWindowClass" && !visible;
}

bool someone_can_press_a_key(const ConsoleSurroundings& console) {
  if (!console.has_window || console.session_id == 0) return false;
  if (hidden_classic_console(console.window_class, console.window_visible))
    return false;
  // kHide is 0, also show_window's default, so without the flag test an ordinary start would look
  // hidden.
  bool started_hidden = (console.startup_flags & startup::kUseShowWindow) &&
                        console.show_window == startup::kHide;
  // A count of 0 (unknown) or of 2 or more rules nothing out here.
  if (started_hidden && console.console_processes == 1) return false;
  // On other builds, an unknown 0 included, window_is_window is ignored, so its default of false
  // can't turn the answer.
  return !window_handle_needs_checking(console.build_number) ||
         console.window_is_window;
}

}  // namespace srtsplit
