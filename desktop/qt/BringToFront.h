#pragma once
// The program to the front, for a click on one of its notifications and for a second start in its
// data directory alike: the main window back from its icon in the state it had, and the activation
// for the modal window open over it, since that is where the user's keys have to go.

#include <string>

class QWidget;

namespace jb {

// Restores mainWindow from an icon (a maximised window comes back maximised) and raises it, then
// raises and activates the modal window on top (a dialog or a box), or else mainWindow; returns the
// window activated, or nullptr. mainWindow may be nullptr (before it exists). activationToken,
// where not empty, goes to a Wayland compositor with the activation.
QWidget* BringToFront(QWidget* mainWindow, const std::string& activationToken = {});

inline void BringToFront(QWidget& mainWindow, const std::string& activationToken) {
  BringToFront(&mainWindow, activationToken);
}

}  // namespace jb
