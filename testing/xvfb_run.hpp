// Running the real program under an X server of its own (xvfb-run on a 1280 × 800 screen) with a
// shell script that drives it through xdotool: the tools' check, the script's opening lines that
// start the program and wait for its window, and the command line with a clean environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/dev_settings.hpp"  // read_text_file

namespace mirvok::testing {

inline bool has_xvfb_tools() {
    return std::system(
               "command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && "
               "command -v import > /dev/null") == 0;
}

// Starts "$prog" in the background (pid in $pid) and waits up to 60 s (a loaded machine starts it
// slowly) for the window named "MIRVOK" (id in $wid); prints "window=<id>", empty when none came.
// A window that came gets two seconds to settle and the keyboard focus. Defines `type_sign_in`,
// which clicks into the sign-in window's account field, types "ann", Tab, "secret-pw" and Enter.
inline constexpr const char* kXvfbStartProgram = R"(
type_sign_in() {
  xdotool mousemove --window "$wid" 190 243 click 1
  sleep 0.3
  xdotool type --delay 30 "ann"
  xdotool key Tab
  xdotool type --delay 30 "secret-pw"
  xdotool key Return
}
"$prog" 2>/dev/null & pid=$!
wid=""
for i in $(seq 1200); do
  wid=$(xdotool search --name '^MIRVOK$' 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  sleep 0.05
done
echo "window=$wid"
if [ -n "$wid" ]; then
  sleep 2
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" 2>/dev/null
  sleep 0.3
fi
)";

// Ends the program and prints "ended".
inline constexpr const char* kXvfbEndProgram = R"(
kill $pid
wait $pid
echo "ended"
)";

// `env -i` with PATH and `env`, then xvfb-run running `script` with `arguments`, every output
// into `out`.
inline std::string xvfb_command(const std::map<std::string, std::string>& env,
                                const std::filesystem::path& script,
                                const std::vector<std::string>& arguments,
                                const std::filesystem::path& out) {
    std::string command = "env -i PATH=/usr/bin:/bin:/usr/local/bin";
    for (const auto& [key, value] : env) {
        command += " " + key + "='" + value + "'";
    }
    command += " xvfb-run -a -s '-screen 0 1280x800x24' sh '" + script.string() + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    return command + " > '" + out.string() + "' 2>&1";
}

}  // namespace mirvok::testing
