#pragma once
// The dialog SEARCH of the event editor's "Suchen".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace jb {

// SEARCH, child of parent, offering the term offered (Windows-1252 bytes) in field 707. "OK" or
// Enter sets typed to the field's text; Escape and the close box leave typed as it is.
std::unique_ptr<QDialog> MakeSearchDialog(QWidget* parent, std::string_view offered,
                                          std::optional<std::string>& typed);

}  // namespace jb
