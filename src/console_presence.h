// Whether anyone can press a key at the program's console on Windows. The
// choice is kept apart from the console, in plain types, so that it is
// tested on every platform, with the cases no test can stage among them.
#pragma once

#include <string>

namespace srtsplit {

// What the program learns of its console and of how it was started.
struct ConsoleSurroundings {
  // GetConsoleWindow gave a handle.
  bool has_window = false;
  // IsWindow of that handle; false when it could not be asked. Looked at
  // only where window_handle_needs_checking says so.
  bool window_is_window = false;
  // ProcessIdToSessionId; left at 1 when it can't be learnt.
  unsigned long session_id = 1;
  // The start-up information's dwFlags and wShowWindow.
  unsigned long startup_flags = 0;
  unsigned short show_window = 0;
  // GetConsoleProcessList's count, this program included; 0 when unknown.
  unsigned long console_processes = 0;
  // The system's build number; 0 when unknown.
  unsigned long build_number = 0;
  // The window's class (GetClassName) and IsWindowVisible; empty and false
  // when they could not be asked.
  std::string window_class;
  bool window_visible = false;
};

// The start-up information's values that the choice looks at.
namespace startup {
constexpr unsigned long kUseShowWindow = 0x1;  // STARTF_USESHOWWINDOW
constexpr unsigned short kHide = 0;            // SW_HIDE
}  // namespace startup

// Windows 10 1809 and Server 2019, whose GetConsoleWindow gives a handle
// even to a console that has no window.
constexpr unsigned long kBuildWithAStrayWindowHandle = 17763;

// Whether GetConsoleWindow's handle must be checked with IsWindow.
bool window_handle_needs_checking(unsigned long build_number);

// The classic console's window, hidden: its console is shared with a
// program that was started hidden, or hidden since. A pseudo-console's window
// (class PseudoConsoleWindow) is never shown, whoever shows the text, and a
// window of any other class is not known to hide its console.
bool hidden_classic_console(const std::string& window_class, bool visible);

// False where nobody can press a key: a console without a window, session
// 0 (services, tasks run whether the user is logged on or not, OpenSSH's
// sessions), a program started hidden that is alone on its console, so
// that the console is hidden too, or a hidden classic console.
bool someone_can_press_a_key(const ConsoleSurroundings& console);

}  // namespace srtsplit
