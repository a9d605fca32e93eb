#pragma once
// Message boxes and the bell on Qt 6.

#include <functional>
#include <string_view>

#include "base/Platform.h"

class QWidget;

namespace jb {

class QtMessageBoxService : public MessageBoxService {
 public:
  // mainWindow gives the main window once it exists (nullptr before).
  explicit QtMessageBoxService(std::function<QWidget*()> mainWindow);
  void Beep(BeepKind kind) override;
  BoxAnswer Show(BoxOwner owner, std::string_view text, std::string_view caption,
                 BoxButtons buttons) override;
  void ShowFatal(std::string_view text) override;

  // The caption of the fatal box, the one a box without a caption of its own gets.
  static constexpr std::string_view kDefaultCaption = "Error";

 private:
  QWidget* OwnerWidget(BoxOwner owner) const;

  std::function<QWidget*()> mainWindow_;
};

}  // namespace jb
