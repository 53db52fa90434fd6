// Test seam of FPaths: points the project at a folder without touching the command line.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

namespace UE::Testing
{
	/** Makes Dir (a folder, or a .uproject file) the project, as if given with -project=. */
	CORE_API void SetProjectDir(const FString& Dir);
	/** Back to the project of the command line (or the current folder). */
	CORE_API void ResetProjectDir();

	/** Sets the project for the length of a scope. */
	class FScopedProjectDir
	{
	public:
		explicit FScopedProjectDir(const FString& Dir) { SetProjectDir(Dir); }
		~FScopedProjectDir() { ResetProjectDir(); }
		FScopedProjectDir(const FScopedProjectDir&) = delete;
		FScopedProjectDir& operator=(const FScopedProjectDir&) = delete;
	};
}
