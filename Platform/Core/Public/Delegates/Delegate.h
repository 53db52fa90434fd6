// Delegates: single-cast TDelegate, multicast TMulticastDelegate (and its thread-safe form),
// events, dynamic delegates and the DECLARE_* macros.
#pragma once

#include "Delegates/IDelegateInstance.h"
#include "Delegates/DelegateBase.h"
#include "Delegates/MulticastDelegateBase.h"
#include "Delegates/DynamicDelegates.h"
#include "Delegates/DelegateCombinations.h"

DECLARE_DELEGATE(FSimpleDelegate);
DECLARE_MULTICAST_DELEGATE(FSimpleMulticastDelegate);
