// Under an emulator (a cross build's tests run by qemu-user), the programs
// are started through launchers in PX_TEST_LAUNCHERS: scripts, for a shell
// or setpriv to run. A script's shell would set $PWD to the folder it is
// in, so the helpers that exec a program themselves put the emulator in
// front of it directly, and the program gets the environment as given.
#pragma once
#include <string>
#include <vector>

namespace e2e {

// argv with a launcher's path in front replaced by the emulator and the
// program's own file; any other argv as it is.
inline std::vector<std::string> WithoutLauncher(std::vector<std::string> argv) {
#ifdef PX_TEST_LAUNCHERS
    const std::string dir = PX_TEST_LAUNCHERS "/";
    if (!argv.empty() && argv[0].compare(0, dir.size(), dir) == 0) {
        const std::string name = argv[0].substr(dir.size());
        // The link named after the program, so that it is called by its name.
        argv[0] = dir + "program/" + name;
        argv.insert(argv.begin(), dir + "as/" + name);
    }
#endif
    return argv;
}

}  // namespace e2e
