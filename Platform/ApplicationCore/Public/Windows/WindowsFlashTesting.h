// What tests read of the taskbar flashes asked for through FlashWindowEx, field by field.
#pragma once

#include "CoreMinimal.h"

struct FWindowsFlashCall
{
	uint32 Size = 0;
	void* Window = nullptr;
	uint32 Flags = 0;
	uint32 Count = 0;
	uint32 Timeout = 0;
};

class APPLICATIONCORE_API FWindowsFlashTesting
{
public:
	/** Every call since the last reset, oldest first. */
	static TArray<FWindowsFlashCall> GetCalls();
	static void Reset();
};
