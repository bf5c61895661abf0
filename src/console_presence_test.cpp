#include "console_presence.h"

#include <gtest/gtest.h>

namespace srtsplit {
namespace {

using startup::kHide;
using startup::kUseShowWindow;

// Start-up values the cases use that the choice itself does not name.
constexpr unsigned long kUseStdHandles = 0x100;  // STARTF_USESTDHANDLES
constexpr unsigned short kShowNormal = 1;        // SW_SHOWNORMAL
constexpr unsigned short kShowMinNoActive = 7;   // SW_SHOWMINNOACTIVE
constexpr unsigned long k1809 = kBuildWithAStrayWindowHandle;
constexpr unsigned long k22H2 = 19045;
constexpr const char* kClassic = "ConsoleWindowClass";
constexpr const char* kPseudo = "PseudoConsoleWindow";

TEST(SomeoneCanPressAKey, OnlyWhereTheConsoleCanBeSeen) {
  struct Case {
    const char* what;
    ConsoleSurroundings console;
    bool waits;
  } cases[] = {
      // what: {window, is a window, session, start-up flags, show mode,
      //        processes on the console, build, window class, visible}
      {"double-clicked",
       {true, true, 1, kUseShowWindow, kShowNormal, 1, k22H2, "", false},
       true},
      {"in cmd's console", {true, true, 1, 0, 0, 2, k22H2, "", false}, true},
      {"no window (CREATE_NO_WINDOW)",
       {false, false, 1, 0, 0, 1, k22H2, "", false},
       false},
      {"session 0: a service, a task, ssh",
       {true, true, 0, 0, 0, 1, k22H2, "", false},
       false},
      {"session 0 at a shared console",
       {true, true, 0, 0, 0, 2, k22H2, "", false},
       false},
      {"session 2: another user's desktop",
       {true, true, 2, 0, 0, 1, k22H2, "", false},
       true},
      {"started hidden, alone",
       {true, true, 1, kUseShowWindow, kHide, 1, k22H2, "", false},
       false},
      {"started hidden, alone, with standard handles",
       {true, true, 1, kUseShowWindow | kUseStdHandles, kHide, 1, k22H2, "",
        false},
       false},
      // The console is another program's, which may show it.
      {"started hidden on a shared console",
       {true, true, 1, kUseShowWindow, kHide, 2, k22H2, "", false},
       true},
      {"started hidden, process count unknown",
       {true, true, 1, kUseShowWindow, kHide, 0, k22H2, "", false},
       true},
      // Without the flag the show mode means nothing.
      {"SW_HIDE without STARTF_USESHOWWINDOW",
       {true, true, 1, kUseStdHandles, kHide, 1, k22H2, "", false},
       true},
      {"started minimized",
       {true, true, 1, kUseShowWindow, kShowMinNoActive, 1, k22H2, "", false},
       true},
      {"1809, a handle that is no window",
       {true, false, 1, 0, 0, 1, k1809, "", false},
       false},
      {"1809, a real window", {true, true, 1, 0, 0, 1, k1809, "", false}, true},
      {"1809, no handle", {false, false, 1, 0, 0, 1, k1809, "", false}, false},
      // Elsewhere the handle is not asked about.
      {"another build, handle not asked about",
       {true, false, 1, 0, 0, 1, k22H2, "", false},
       true},
      {"unknown build, handle not asked about",
       {true, false, 1, 0, 0, 1, 0, "", false},
       true},
      // A console shared with a program that was started hidden: the process
      // count and this program's start-up tell nothing, the window does.
      {"a hidden classic console, shared",
       {true, true, 1, 0, 0, 2, k22H2, kClassic, false},
       false},
      {"a hidden classic console, alone",
       {true, true, 1, 0, 0, 1, k22H2, kClassic, false},
       false},
      {"a visible classic console, shared",
       {true, true, 1, 0, 0, 2, k22H2, kClassic, true},
       true},
      {"a classic console started minimized, visible",
       {true, true, 1, kUseShowWindow, kShowMinNoActive, 1, k22H2, kClassic,
        true},
       true},
      // Windows Terminal and other hosts show the text elsewhere.
      {"a pseudo-console's window, never visible",
       {true, true, 1, 0, 0, 2, k22H2, kPseudo, false},
       true},
      {"a pseudo-console's window, started hidden, alone",
       {true, true, 1, kUseShowWindow, kHide, 1, k22H2, kPseudo, false},
       false},
      {"Wine's console window, not visible",
       {true, true, 1, 0, 0, 2, k22H2, "WineConsoleClass", false},
       true},
      {"a class that could not be asked",
       {true, true, 1, 0, 0, 2, k22H2, "", false},
       true},
      // Class names are told apart exactly as the system registers them.
      {"a class that only resembles the classic one",
       {true, true, 1, 0, 0, 2, k22H2, "ConsoleWindowClass2", false},
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(someone_can_press_a_key(c.console), c.waits) << c.what;
}

}  // namespace
}  // namespace srtsplit
