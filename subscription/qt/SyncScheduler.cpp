// PLACEHOLDER: replaced by the developer who owns this file.
#include "subscription/qt/SyncScheduler.h"
