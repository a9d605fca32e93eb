#include "shell/QtPlatform.h"

#include <QDateTime>
#include <cstdlib>

namespace jb {

TDateStamp SystemClock::Read() {
  const QDateTime now = QDateTime::currentDateTime();
  return DateStampFrom(now.date(), now.time());
}

TDateStamp DateStampFrom(const QDate& date, const QTime& time) {
  TDateStamp stamp;
  stamp.Minute = static_cast<std::int8_t>(time.minute());
  stamp.Hour = static_cast<std::int8_t>(time.hour());
  stamp.Day = static_cast<std::int8_t>(date.day());
  stamp.DayOfWeek = static_cast<std::int8_t>(date.dayOfWeek() % 7);  // Qt counts Sunday as 7
  stamp.Month = static_cast<std::int8_t>(date.month());
  stamp.Year = static_cast<std::int16_t>(date.year());
  return stamp;
}

void RealProcessExit::Exit(int code) {
  std::_Exit(code);
}

}  // namespace jb
