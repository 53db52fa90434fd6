// FPlatformFileManager: reaches the platform's file layer.
#pragma once

#include "HAL/Platform.h"

class IPlatformFile;

class CORE_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	/** The topmost file layer: the Linux one, unless a wrapper was set over it. */
	IPlatformFile& GetPlatformFile();
	/** Makes File the topmost layer (a wrapper that passes on to the one below). It must outlive its
	 *  use; set it while no other thread opens files. */
	void SetPlatformFile(IPlatformFile& File);
};
