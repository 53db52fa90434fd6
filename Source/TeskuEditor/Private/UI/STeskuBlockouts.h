// STeskuBlockouts: the blockout replacement for the level's selected blockouts.
#pragma once

#include "CoreMinimal.h"

class AActor;

class TESKUEDITOR_API STeskuBlockouts
{
public:
	/** The selected actors that can be blockouts (placeholders without an asset, mesh or brush
	 *  actors that are not volumes), in selection order. */
	static TArray<AActor*> SelectedBlockouts();
	/** Opens the replacement for the selected blockouts; with none selected, says to select some. */
	static void Open();
};
