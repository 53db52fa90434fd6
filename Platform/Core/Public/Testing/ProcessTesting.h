// Test seam of FPlatformProcess: the addresses it was asked to open (and refused).
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

namespace UE::Testing
{
	CORE_API TArray<FString> GetRefusedLaunchUrls();
	CORE_API void ClearRefusedLaunchUrls();
}
