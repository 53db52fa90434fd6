// The local library binds nothing in this build yet, so there is nothing to let go at shut-down.
#include "Search/TeskuLocalLibrary.h"

FTeskuLocalLibrary& FTeskuLocalLibrary::Get()
{
	static FTeskuLocalLibrary Library;
	return Library;
}

void FTeskuLocalLibrary::Shutdown() {}
