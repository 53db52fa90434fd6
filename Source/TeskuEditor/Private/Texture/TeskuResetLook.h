// reset_look: a mesh, one actor's mesh or an agent-built asset shows again what it showed before
// the texture features first changed it; an asset also loses the UV channels its preparation added
// and its record. Local and free; game thread, inside the command's transaction.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Texture/TeskuAssembly.h"

class FTeskuTextureState;

namespace TeskuTexture
{
	/** The retexture runs' resumable entries in Saved/Tesku. */
	inline const TCHAR* const PendingFileName = TEXT("retexture_pending.json");

	/** {"object", "target", "restored", "kept_without_original"}, plus "warning" when a state file could not be written. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ResetLook(FTeskuTextureState& State, const FString& ObjectName, const FString& AssetPath,
		const FString& ActorName);
}

namespace TeskuAssembly
{
	/**
	 * Puts back the parts' kept materials (their names appended to Restored), the meshes' UV channel
	 * counts from before the first preparation, and removes the record. True when a part was
	 * restored or a record existed. A file that could not be written is named in OutWarnings.
	 */
	TESKUEDITOR_API bool RestoreOriginals(const FTeskuAssembly& Assembly, TArray<FString>& Restored, TArray<FString>* OutWarnings = nullptr);
}
