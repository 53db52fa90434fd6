// FTeskuConditionImage: the steps every caller shares to steer a generation with a condition
// image: check a local file, pick the image of this call, and turn it into a service asset id.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuConditionPick.h"
#include "Api/TeskuConditionRequest.h"
#include "TeskuError.h"

struct TESKUCORE_API FTeskuConditionImage
{
	/** The largest accepted file (5 MB). */
	static constexpr int64 MaxBytes = 5242880;

	/** "invalid_condition_image": the code of every error made here. */
	static const TCHAR* ErrorCode() { return TEXT("invalid_condition_image"); }

	/** The absolute path of an existing PNG, JPEG or WebP file (by extension) of at most MaxBytes. */
	static TValueOrError<FString, FTeskuError> CheckFile(const FString& Path);

	/** An asset id in the request wins; else the request's path (which becomes the remembered
	 *  StoredPath, also when the file is then refused) or the remembered one, checked. */
	static TValueOrError<FTeskuConditionPick, FTeskuError> Pick(FString& StoredPath, const FTeskuConditionRequest& Request);

	/** The asset id to send (empty for none); a path pick is read and handed to Upload once,
	 *  with the file's bytes and its name without folders. */
	static TValueOrError<FString, FTeskuError> Resolve(const FTeskuConditionPick& Pick,
		TFunctionRef<TValueOrError<FString, FTeskuError>(const TArray<uint8>&, const FString&)> Upload);
};
