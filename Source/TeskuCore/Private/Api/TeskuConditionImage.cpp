/*
 * Chooses the condition image for a run and turns it into an asset id, uploading a local file when
 * needed. Pick settles on an asset id, a checked path or nothing, and may update the caller's
 * remembered path; Resolve takes that result and calls Upload only for a path. Failures of the
 * file checks share one prefix and error code through ConditionError.
 */
#include "Api/TeskuConditionImage.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace
{
	FTeskuError ConditionError(const FString& Inner)
	{
		return FTeskuError::Service(FString::Printf(TEXT("Condition image: %s"), *Inner), FTeskuConditionImage::ErrorCode());
	}

	const TCHAR* const TooLargeText = TEXT("Images must be 5 MB or smaller.");
}

TValueOrError<FString, FTeskuError> FTeskuConditionImage::CheckFile(const FString& Path)
{
	const FString Full = FPaths::ConvertRelativePathToFull(Path.TrimStartAndEnd());
	const int64 Size = IFileManager::Get().FileSize(*Full);
	// FileSize answers a negative number for a missing file, so one call serves both the existence
	// test and the size limit.
	if (Size < 0) { return MakeError(ConditionError(FString::Printf(TEXT("No such file: %s"), *Full))); }
	// The extension is taken with its dot and in lower case, so "Photo.PNG" passes as ".png".
	const FString Extension = FPaths::GetExtension(Full, true).ToLower();
	if (Extension != TEXT(".png") && Extension != TEXT(".jpg") && Extension != TEXT(".jpeg") && Extension != TEXT(".webp"))
	{
		return MakeError(ConditionError(FString::Printf(TEXT("Unsupported image format: %s. Accepted: .png, .jpg, .jpeg, .webp."),
			Extension.IsEmpty() ? TEXT("<none>") : *Extension)));
	}
	if (Size > MaxBytes) { return MakeError(ConditionError(TooLargeText)); }
	return MakeValue(Full);
}

// An asset id comes first, then the request's path, then the remembered one. A blank asset id
// counts as not given.
TValueOrError<FTeskuConditionPick, FTeskuError> FTeskuConditionImage::Pick(FString& StoredPath, const FTeskuConditionRequest& Request)
{
	FTeskuConditionPick Chosen;
	if (Request.AssetId.IsSet())
	{
		const FString AssetId = Request.AssetId.GetValue().TrimStartAndEnd();
		if (!AssetId.IsEmpty())
		{
			Chosen.AssetId = AssetId;
			return MakeValue(MoveTemp(Chosen));
		}
	}

	FString Path;
	if (!Request.Path.IsSet())
	{
		Path = StoredPath.TrimStartAndEnd();
	}
	else
	{
		const FString Asked = Request.Path.GetValue().TrimStartAndEnd();
		// A path given but blank asks for no image in this call; the remembered path is neither
		// used nor cleared.
		if (Asked.IsEmpty()) { return MakeValue(MoveTemp(Chosen)); }
		// The file a call names becomes the remembered pick, whether or not it passes the checks.
		StoredPath = Asked;
		Path = Asked;
	}
	if (Path.IsEmpty()) { return MakeValue(MoveTemp(Chosen)); }

	TValueOrError<FString, FTeskuError> Checked = CheckFile(Path);
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	Chosen.Path = Checked.StealValue();
	return MakeValue(MoveTemp(Chosen));
}

TValueOrError<FString, FTeskuError> FTeskuConditionImage::Resolve(const FTeskuConditionPick& Pick,
	TFunctionRef<TValueOrError<FString, FTeskuError>(const TArray<uint8>&, const FString&)> Upload)
{
	// With neither an id nor a path this answers an empty id, which means no image and is not an
	// error.
	if (!Pick.AssetId.IsEmpty() || Pick.Path.IsEmpty()) { return MakeValue(Pick.AssetId); }

	// The file may have changed since it was picked; what is read is capped all the same.
	const int64 Size = IFileManager::Get().FileSize(*Pick.Path);
	if (Size > MaxBytes) { return MakeError(ConditionError(TooLargeText)); }
	TArray<uint8> Bytes;
	if (Size < 0 || !FFileHelper::LoadFileToArray(Bytes, *Pick.Path))
	{
		return MakeError(ConditionError(FString::Printf(TEXT("Could not read %s."), *Pick.Path)));
	}
	// The file can grow between the size query and the read, so the bytes in hand are measured
	// again.
	if (Bytes.Num() > MaxBytes) { return MakeError(ConditionError(TooLargeText)); }

	TValueOrError<FString, FTeskuError> Uploaded = Upload(Bytes, FPaths::GetCleanFilename(Pick.Path));
	if (Uploaded.HasValue()) { return MakeValue(Uploaded.StealValue()); }
	FTeskuError Error = Uploaded.StealError();
	// A cancelled upload keeps its own message; other errors keep their kind and gain the context
	// in front.
	if (Error.Kind != ETeskuErrorKind::Cancelled)
	{
		Error.Message = FString::Printf(TEXT("The condition image could not be uploaded: %s"), *Error.Message);
	}
	return MakeError(MoveTemp(Error));
}
