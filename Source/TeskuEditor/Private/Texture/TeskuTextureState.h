// FTeskuTextureState: the one editor-side memory of the texturing features: the retexture choices
// and latest results, the Image tab's choices, the Auto PBR queue and the change event the panels
// listen to. Made on first use, gone when the editor module unloads. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "Texture/TeskuPbrQueueItem.h"
#include "Texture/TeskuRetextureOptions.h"

class TESKUEDITOR_API FTeskuTextureState
{
public:
	/** The state; on every call, an Enhance and ReferenceLabel that are both empty get their defaults. */
	static FTeskuTextureState& Get();
	/** Drops the state, as the module's unload does: the next Get starts a new editor run's state. */
	static void Shutdown();

	/** Fills empty retexture inputs from the project user state, once per editor run unless forced. */
	void RestoreFromUserState(bool bForce);
	/** Copies the four retexture inputs into the project user state and saves it (not in a commandlet). */
	void SaveToUserState();
	/** Auto PBR items caught in a run go back to PENDING with the detail; answers how many. Neither saves nor broadcasts. */
	int32 RequeueInterrupted(const FString& Detail);

	FTeskuRetextureOptions Retexture;
	/** Raised after a change the panels must show. */
	FSimpleMulticastDelegate OnChanged;
	/** The Auto PBR queue item a panel shows as chosen. */
	int32 ActiveQueueIndex = 0;
	/** The Auto PBR condition image file chosen in the panel. */
	FString ConditionImagePath;
	/** The Image tab's image file, material name, tiling choice and displacement (metres). */
	FString ImagePath;
	FString ImageMaterialName;
	FString TilingMode = TEXT("non_tiled");
	bool bDisplacement = false;
	double DisplacementScale = 0.02;
	TArray<FTeskuPbrQueueItem> Queue;
	/** pbr_queue.json has been read in this editor run. */
	bool bQueueLoaded = false;

private:
	/** RestoreFromUserState has run in this editor run. */
	bool bRestored = false;
};
