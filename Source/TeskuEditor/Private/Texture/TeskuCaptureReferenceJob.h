// The capture_reference job's work: what the level shows (a picture of the viewport or a camera,
// or one mesh as GLB) uploaded to the service, answered with the new asset's id.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;
struct FTeskuCaptureInput;

namespace TeskuTexture
{
	/** Worker thread; the captures and the export run on the game thread. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunCaptureReferenceJob(FTeskuJobContext& Context, const FTeskuCaptureInput& Input);
}
