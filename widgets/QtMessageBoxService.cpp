#include "widgets/QtMessageBoxService.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <cstdio>

#include "base/Cp1252.h"

namespace jb {

namespace {

// Box texts are C strings on every platform the program has known: they end at the first NUL.
QString BoxText(std::string_view bytes) {
  return QString::fromStdU16String(Cp1252ToUtf16(bytes.substr(0, bytes.find('\0'))));
}

// The font window managers write captions in: the desktop's title font where it names one, else
// the program's own in bold, as most of them draw it.
QFont TitleFont() {
  QFont title = QApplication::font("QTitleBar");
  if (title == QApplication::font())
    title.setBold(true);
  return title;
}

// The width the caption of box needs in a title bar: its width in the title font, and the frame's
// icon and buttons as the style draws a title bar, with the room of one title bar's height around
// the caption that window managers keep clear.
int CaptionWidth(const QWidget& box) {
  QStyleOptionTitleBar bar;
  bar.initFrom(&box);
  bar.text = box.windowTitle();
  // Every button a window manager may put beside the caption, a box's own or not.
  bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  bar.subControls = QStyle::SC_All;
  // Wide enough that the label keeps room whatever the buttons take.
  constexpr int kModelWidth = 4000;
  const int height = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &box);
  bar.rect = QRect(0, 0, kModelWidth, height);
  const QRect label =
      box.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box);
  return QFontMetrics(TitleFont()).horizontalAdvance(box.windowTitle()) + kModelWidth -
         label.width() + height;
}

// Qt sizes a box by its text, and a window manager cuts a longer caption off ("Satz s... erden"):
// the box is made wide enough for its caption beside the title bar's icon and buttons.
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr)
    return;
  const int width = CaptionWidth(box);
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

bool HaveWidgets() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

QtMessageBoxService::QtMessageBoxService(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {}

void QtMessageBoxService::Beep(BeepKind) {
  QApplication::beep();
}

QWidget* QtMessageBoxService::OwnerWidget(BoxOwner owner) const {
  switch (owner) {
    case BoxOwner::None:
      return nullptr;
    case BoxOwner::MainWindow:
      return mainWindow_ ? mainWindow_() : nullptr;
    case BoxOwner::Focus:
      if (QWidget* focus = QApplication::focusWidget())
        return focus->window();
      // Between a dialog that just closed and the window system's activation of the one below,
      // nothing has the focus yet; the focus goes to the modal window on top, which owns the box.
      if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
      return QApplication::activeWindow();
  }
  return nullptr;
}

BoxAnswer QtMessageBoxService::Show(BoxOwner owner, std::string_view text, std::string_view caption,
                                    BoxButtons buttons) {
  QMessageBox box(OwnerWidget(owner));
  box.setIcon(QMessageBox::NoIcon);
  // Box texts come from the user's files (a faulty event line is shown as it stands), so they are
  // never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(BoxText(caption));
  box.setText(BoxText(text));
  FitCaption(box);

  if (buttons == BoxButtons::YesNo) {
    // J and N answer the question, as in German desktop programs (QMessageBox takes a button's
    // mnemonic without Alt).
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape and the close box refuse, the safe reading of a question left unanswered.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
  }
  QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  return BoxAnswer::Ok;
}

void QtMessageBoxService::ShowFatal(std::string_view text) {
  if (!HaveWidgets()) {
    // Without a widget application there is no box to show; the message must not be lost.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  QMessageBox box(QMessageBox::Critical,
                  QString::fromUtf8(kDefaultCaption.data(), kDefaultCaption.size()), BoxText(text),
                  QMessageBox::NoButton, nullptr);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

}  // namespace jb
