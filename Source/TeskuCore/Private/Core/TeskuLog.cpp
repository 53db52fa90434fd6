/*
 * Defines the LogTesku category that the HTTP retry messages are logged under.
 */
#include "TeskuLog.h"

DEFINE_LOG_CATEGORY(LogTesku);
