// The host's signals. A catcher only sets flags; the work is done by the event loop or at the next check for a quit.
#pragma once

namespace kiv {

void install_signal_catchers();

// How many times the debugger has been continued after a stop.
int times_continued();

} // namespace kiv
