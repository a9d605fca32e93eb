#pragma once
// The main window's outer frame as OPTIONS.DAT stores it: X, Y, W and H. Taken from the saved
// record, corrected to the screens of this start, and followed from then on while the window is in
// its restored state, so that a maximised or minimised window saves the frame it returns to.

#include <cstdint>

#include "options/TOptionsRecord.h"

class QWidget;

namespace jb {

class WindowFrame {
 public:
  // reportsPosition: whether the platform lets windows know and choose their position (Wayland
  // does not); where it does not, X and Y stay as they were read.
  explicit WindowFrame(bool reportsPosition);

  // Takes the frame of saved, corrected so that the window can be reached on the screens as they
  // are now; returns saved with that frame.
  TOptionsRecord Restore(const TOptionsRecord& saved);
  // Gives window the frame before it is first shown.
  void Place(QWidget& window) const;
  // Follows window's frame after it has moved, been resized, shown, or changed its state.
  void Follow(QWidget& window);

  std::int16_t Width() const { return W; }
  std::int16_t Height() const { return H; }
  // alarmDays with the frame, as OPTIONS.DAT receives them.
  TOptionsRecord Record(std::int16_t alarmDays) const { return {alarmDays, X, Y, W, H}; }

 private:
  bool reportsPosition_;
  bool framed_ = false;  // the client size has been fitted to the frame margins
  std::int16_t X = 1;
  std::int16_t Y = 1;
  std::int16_t W = 400;
  std::int16_t H = 200;
};

}  // namespace jb
