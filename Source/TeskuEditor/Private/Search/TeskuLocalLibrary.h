// FTeskuLocalLibrary: the imported service assets of this project, kept current from the asset registry.
#pragma once

#include "CoreMinimal.h"

class TESKUEDITOR_API FTeskuLocalLibrary
{
public:
	static FTeskuLocalLibrary& Get();

	/** Unbinds the asset-registry events and removes the ticker. */
	void Shutdown();
};
