// PLACEHOLDER: replaced by the developer who owns this file.
#include "speech/qt/Speaker.h"
