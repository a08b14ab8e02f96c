#include "mirvok-app/startup.hpp"

#include "std_compat/address_checked.hpp"

#if MIRVOK_ADDRESS_CHECKED
// Chromium inside Qt WebEngine frees an object of its own through a base of another size when a
// player's page goes: under the address checker the program would stop at the end of every
// voice clip and video, in code that is not ours.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv) {
    auto env = mirvok::app::process_environment(argc, argv);
    return mirvok::app::app_main(env);
}
