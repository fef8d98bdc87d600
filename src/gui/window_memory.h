#pragma once

#include "core/storage/storage.h"

class QMainWindow;

namespace notagrille::gui {

// The window's size, maximised state and the pane sizes of every named splitter in it (a
// splitter is remembered under its object name; one without a name is not).
WindowState capture_window_state(const QMainWindow* window);
// Gives the window the remembered state, kept inside the screen's available area; a splitter
// whose remembered pane count differs from its own is left as built.
void restore_window_state(QMainWindow* window, const WindowState& state);

}  // namespace notagrille::gui
