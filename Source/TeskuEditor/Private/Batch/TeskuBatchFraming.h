// FTeskuBatchFraming: the square crops of a batch submission, framed once each on a job worker
// before the items are checked, so that the checks on the game thread only copy the squares into
// the batch's folder. A crop that was not framed ahead is framed by the item check itself.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Misc/Optional.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FJsonObject;

class FTeskuBatchFraming
{
public:
	/** The kind of the job that frames a submission's crops. */
	static const TCHAR* JobKind() { return TEXT("batch_framing"); }

	/** One crop framed ahead: its square, the framing record, and the crop file as it was then. */
	struct FSquare
	{
		/** The crop's full path, as the item check resolves it. */
		FString CropPath;
		double Margin = 0.0;
		/** The framed square, in the cache's squares folder. */
		FString File;
		TSharedPtr<FJsonObject> Record;
		int64 CropBytes = -1;
		FDateTime CropTime;
	};

	/** The squares of one submission: the item checks find them while it lives, and its files go with it. */
	class FStaged
	{
	public:
		explicit FStaged(TArray<FSquare> InSquares);
		~FStaged();
		FStaged(const FStaged&) = delete;
		FStaged& operator=(const FStaged&) = delete;

		int32 Num() const { return Squares.Num(); }

	private:
		TArray<FSquare> Squares;
	};

	/** The crops the request's scene items frame square, each (full path, margin) once, in the
	 *  order the items name them. Items the checks will refuse are not asked for. */
	static TArray<TPair<FString, double>> SquareCrops(const TSharedPtr<FJsonObject>& Request);

	/** Frames the request's square crops on a job worker while the game thread keeps its loop
	 *  running, and stages them under CacheDir; the job's cancellation when it was cancelled (the
	 *  squares made are removed). Off the game thread, with no square crop, or when no job can
	 *  start, nothing is staged. */
	static TValueOrError<TSharedPtr<FStaged>, FTeskuError> FrameAhead(const TSharedPtr<FJsonObject>& Request, const FString& CacheDir);

	/** A copy of the square staged for this crop and margin, when the crop file is the same one
	 *  that was framed; unset otherwise. Any thread. */
	static TOptional<FSquare> Find(const FString& CropPath, double Margin);

	/** Called on the job's worker before each crop is framed, with the crop's index; set it only
	 *  while no submission runs. Tests hold or cancel the job there. */
	static void SetBeforeCropForTesting(TFunction<void(int32)> Hook);
};
