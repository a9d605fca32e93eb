// PLACEHOLDER: replaced by the developer who owns this file.
#include "subscription/ContactsSettings.h"
