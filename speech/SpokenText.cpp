// PLACEHOLDER: replaced by the developer who owns this file.
#include "speech/SpokenText.h"
