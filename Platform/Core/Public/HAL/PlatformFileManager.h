// FPlatformFileManager: reaches the platform's file layer.
#pragma once

#include "HAL/Platform.h"

class IPlatformFile;

class CORE_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	/** The Linux file layer. */
	IPlatformFile& GetPlatformFile();
};
