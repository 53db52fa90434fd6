// The copy of an actor that a "new_object" retexture gives its look to, and what happens to it
// when the run ends. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FTeskuJob;
struct FTeskuRetextureRequest;

namespace TeskuTexture
{
	/** Copies the target's actor beside it (one step further along X per earlier copy) and points the request at the copy. */
	TESKUEDITOR_API TValueOrError<void, FTeskuError> MakeRunCopy(FTeskuRetextureRequest& Request);
	/** Removes the request's copy, if any, and points the request back at the copied actor. */
	TESKUEDITOR_API void DiscardRunCopy(FTeskuRetextureRequest& Request);
	/** A retexture job's end: the copy is selected after a success and removed otherwise. */
	TESKUEDITOR_API void OnRetextureJobEnded(const TSharedRef<FTeskuRetextureRequest>& Request, const FTeskuJob& Job);
}
