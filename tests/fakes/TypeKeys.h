#pragma once
// Typing into a widget as the user does: key presses that carry the characters, as a keyboard or
// an input method sends them, umlauts and characters beyond the BMP included.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace jb::test {

inline void TypeKeys(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype units = text.at(i).isHighSurrogate() ? 2 : 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, units));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, units));
    QApplication::sendEvent(widget, &release);
    i += units - 1;
  }
}

// Replaces a field's text as the user does: all of it selected, then typed over.
inline void Retype(QLineEdit* field, const QString& text) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(field, text);
}

}  // namespace jb::test
