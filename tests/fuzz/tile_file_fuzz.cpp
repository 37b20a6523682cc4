// SPDX-License-Identifier: GPL-3.0-or-later
// The tile file VLKDATI.DAT as start-up reads it, then drawn: the editor's border
// and the match's fighters and blades put whatever images it holds on the screen.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace {

constexpr const char* dataFileMessage = "Files dati mancanti o incompleti.";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeFile("vlkmenu.dat", fuzz::goodPictureFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeFile("VLKDATI.DAT", {reinterpret_cast<const char*>(data), size});
    // Editor in and out, then a match left at its start dialogue.
    const fuzz::ProgramRun run = fuzz::runProgram({PcKey::e, PcKey::x, PcKey::s, PcKey::escape});

    // Either the program ran and ended normally, or it stopped at start-up with
    // the data-file message and nothing else.
    const bool refused = run.status != 0;
    const bool said = !run.terminal.empty() && run.terminal.back() == dataFileMessage;
    if (refused != said) std::abort();
    return 0;
}
