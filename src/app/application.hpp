// The composition root: the Qt application, the task runner that owns every background thread, the
// window with its size and position kept between runs, and the links given on the command line.
#pragma once

namespace Tessaria {

// Runs the program until its last window closes; returns the exit status. With
// TESSARIA_EXIT_AFTER_FIRST_PAINT=1 in the environment it quits once the window has been painted
// (start-up measurements).
int runApplication(int argc, char** argv);

}  // namespace Tessaria
