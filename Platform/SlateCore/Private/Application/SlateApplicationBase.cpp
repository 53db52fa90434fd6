/*
 * Defines the static current-application pointer, which starts out null.
 */
#include "Application/SlateApplicationBase.h"

FSlateApplicationBase* FSlateApplicationBase::CurrentBaseApplication = nullptr;
