#include "exchange/CalendarPlan.h"

namespace jb {

CalendarPlan PlanCalendar(std::string_view, std::int64_t stamp) {
  CalendarPlan plan;  // PLACEHOLDER: replaced by the plan
  plan.stamp = stamp;
  return plan;
}

}  // namespace jb
