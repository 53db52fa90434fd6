// Which project this process works on, shared by FPaths, FApp and the log file.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

namespace UE::Core::Private
{
	struct FProjectInfo
	{
		/** The project folder, absolute, with a trailing "/". */
		FString Dir;
		/** The .uproject path (it need not exist). */
		FString FilePath;
		FString Name;
		/** Given on the command line or set in code, rather than the current folder by default. */
		bool bExplicit = false;
	};

	FProjectInfo GetProjectInfo();
	/** Changes whenever the project may have changed. */
	uint32 GetProjectGeneration();
	/** The project's name, in storage that lives as long as the process. */
	const TCHAR* GetProjectNamePointer();
	void OnCommandLineChanged();
	FString GetCurrentDirectory();
}
