/*
 * Frames a submission's square crops on a job worker and lets the item checks look the results up.
 * FrameAhead gathers the distinct crops with SquareCrops, waits for a job that runs FrameAll, and
 * hands the squares to an FStaged, which enters its array in a locked registry for as long as it
 * lives. Find searches that registry from any thread. The caller must keep the FStaged until the
 * checks are over, because its destructor deletes the files. A crop skipped on the way is no
 * error, only a miss in Find.
 */
#include "Batch/TeskuBatchFraming.h"

#include "Batch/TeskuEditorBatchOperations.h"
#include "Commands/TeskuParams.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/ScopeLock.h"
#include "Scene/TeskuScenePieces.h"

namespace Tesku::Private::BatchFraming
{
	/** The squares of the submissions under way. */
	struct FRegistry
	{
		// Guards Active and the reading of the arrays it points to.
		FCriticalSection Lock;
		// Pointers to arrays owned by living FStaged objects. They stay valid because an FStaged
		// can't be copied and removes its entry before its array is destroyed.
		TArray<const TArray<FTeskuBatchFraming::FSquare>*> Active;

		static FRegistry& Get()
		{
			static FRegistry Registry;
			return Registry;
		}
	};

	// Returns a reference so that the setter can replace the hook. No lock guards it, so it may
	// not change while a job runs.
	TFunction<void(int32)>& BeforeCrop()
	{
		static TFunction<void(int32)> Hook;
		return Hook;
	}

	/** A field's text as the item checks read it. */
	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return FTeskuEditorBatchOperations::SpecText(Object, Name); }

	// Compares size and time stamp, not contents. A file that has gone reports a size of -1 and so
	// no longer matches.
	bool IsSameFile(const FTeskuBatchFraming::FSquare& Square)
	{
		IFileManager& Files = IFileManager::Get();
		return Files.FileSize(*Square.CropPath) == Square.CropBytes && Files.GetTimeStamp(*Square.CropPath) == Square.CropTime;
	}

	/** The job's work: each crop framed in turn, a cancel seen between two crops. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FrameAll(FTeskuJobContext& Context, const TArray<TPair<FString, double>>& Crops,
		const FString& CacheDir, TArray<FTeskuBatchFraming::FSquare>& OutSquares)
	{
		IFileManager& Files = IFileManager::Get();
		for (int32 Index = 0; Index < Crops.Num(); ++Index)
		{
			if (BeforeCrop()) { BeforeCrop()(Index); }
			// Squares already made stay in OutSquares, where FrameAhead picks them up and has them
			// deleted.
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			// The fraction counts finished crops: the fourth of 8 is announced as "4 of 8" at 3/8
			// = 0.375.
			Context.Progress(FString::Printf(TEXT("Framing crop %d of %d"), Index + 1, Crops.Num()), (float)Index / Crops.Num());
			FTeskuBatchFraming::FSquare Square;
			Square.CropPath = Crops[Index].Key;
			Square.Margin = Crops[Index].Value;
			// Read before framing, so that a change made during it shows up in IsSameFile below.
			Square.CropBytes = Files.FileSize(*Square.CropPath);
			Square.CropTime = Files.GetTimeStamp(*Square.CropPath);
			Square.File = FTeskuScenePieces::SquareCropPath(CacheDir, Square.CropPath);
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Square.CropPath, Square.File, Square.Margin);
			// A crop that cannot be framed, or changed meanwhile, is left to the item check, which says why.
			if (Framed.HasError()) { continue; }
			Square.Record = Framed.StealValue();
			if (!IsSameFile(Square))
			{
				// This square never reaches OutSquares, so no FStaged would delete its file.
				Files.Delete(*Square.File);
				continue;
			}
			OutSquares.Add(MoveTemp(Square));
		}
		Context.Progress(FString::Printf(TEXT("Framed %d of %d crops"), OutSquares.Num(), Crops.Num()), 1.0f);
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetNumberField(TEXT("crops"), Crops.Num());
		Result->SetNumberField(TEXT("framed"), OutSquares.Num());
		return MakeValue(Result);
	}
}

// Squares is filled before the constructor's body runs, so Find never meets a half-built array.
FTeskuBatchFraming::FStaged::FStaged(TArray<FSquare> InSquares) : Squares(MoveTemp(InSquares))
{
	using namespace Tesku::Private::BatchFraming;
	FScopeLock Guard(&FRegistry::Get().Lock);
	FRegistry::Get().Active.Add(&Squares);
}

FTeskuBatchFraming::FStaged::~FStaged()
{
	using namespace Tesku::Private::BatchFraming;
	{
		// The entry goes before the files do, so Find can't hand out a deleted square. The block
		// ends the lock before the slower disk work.
		FScopeLock Guard(&FRegistry::Get().Lock);
		FRegistry::Get().Active.Remove(&Squares);
	}
	for (const FSquare& Square : Squares) { IFileManager::Get().Delete(*Square.File); }
}

TArray<TPair<FString, double>> FTeskuBatchFraming::SquareCrops(const TSharedPtr<FJsonObject>& Request)
{
	using namespace Tesku::Private::BatchFraming;
	TArray<TPair<FString, double>> Crops;
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	if (!Request.IsValid() || !Request->TryGetArrayField(TEXT("items"), Items)) { return Crops; }
	for (const TSharedPtr<FJsonValue>& Value : *Items)
	{
		const TSharedPtr<FJsonObject>* Item = nullptr;
		if (!Value.IsValid() || !Value->TryGetObject(Item)) { continue; }
		const FString Start = Text(*Item, TEXT("start_at"));
		// FString's == ignores case, so "Image" counts as image too.
		if (!Text(*Item, TEXT("pipeline")).Equals(TEXT("scene_asset"), ESearchCase::IgnoreCase) || !(Start.IsEmpty() || Start == TEXT("image"))) { continue; }
		const FString CropPath = Text(*Item, TEXT("crop_path"));
		if (CropPath.IsEmpty() || !Text(*Item, TEXT("framing")).Equals(TEXT("square"), ESearchCase::IgnoreCase)) { continue; }
		// Find compares margins exactly, so this default has to equal the one the item check uses.
		const double Margin = FTeskuParams::Num(*Item, TEXT("margin"), 0.08);
		if (FTeskuScenePieces::CheckSceneMargin(Margin).HasError()) { continue; }
		TValueOrError<FString, FTeskuError> Source = FTeskuScenePieces::ResolveCropPath(CropPath);
		if (Source.HasError()) { continue; }
		const TPair<FString, double> Crop(Source.StealValue(), Margin);
		// One crop named twice at 0.08 is framed once; at 0.08 and 0.1 it is framed twice.
		if (!Crops.ContainsByPredicate([&Crop](const TPair<FString, double>& Other)
				{ return Other.Key.Equals(Crop.Key, ESearchCase::CaseSensitive) && Other.Value == Crop.Value; }))
		{
			Crops.Add(Crop);
		}
	}
	return Crops;
}

TValueOrError<TSharedPtr<FTeskuBatchFraming::FStaged>, FTeskuError> FTeskuBatchFraming::FrameAhead(const TSharedPtr<FJsonObject>& Request, const FString& CacheDir)
{
	using namespace Tesku::Private::BatchFraming;
	if (!IsInGameThread()) { return MakeValue(TSharedPtr<FStaged>()); }
	const TArray<TPair<FString, double>> Crops = SquareCrops(Request);
	if (Crops.IsEmpty()) { return MakeValue(TSharedPtr<FStaged>()); }

	// Shared with the job's lambda, so the array outlives whichever side finishes first.
	const TSharedRef<TArray<FSquare>> Squares = MakeShared<TArray<FSquare>>();
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetNumberField(TEXT("crops"), Crops.Num());
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Ended = FTeskuJobWait::StartAndWait(JobKind(), Params,
		FString::Printf(TEXT("Framing %d crops for the batch"), Crops.Num()),
		[Crops, CacheDir, Squares](FTeskuJobContext& Context) { return FrameAll(Context, Crops, CacheDir, *Squares); });
	// Without a job the item checks frame the crops themselves, as they always can.
	if (Ended.HasError()) { return MakeValue(TSharedPtr<FStaged>()); }
	const TSharedRef<FTeskuJob> Job = Ended.StealValue();
	// Staged at once, so that a cancelled job's squares are removed with it.
	const TSharedPtr<FStaged> Staged = MakeShared<FStaged>(MoveTemp(*Squares));
	// Any other ending, a failed job included, still hands over the squares that were made.
	if (Job->GetStatus() == ETeskuJobStatus::Cancelled) { return MakeError(Job->GetError()); }
	return MakeValue(Staged);
}

TOptional<FTeskuBatchFraming::FSquare> FTeskuBatchFraming::Find(const FString& CropPath, double Margin)
{
	using namespace Tesku::Private::BatchFraming;
	TOptional<FSquare> Found;
	{
		FScopeLock Guard(&FRegistry::Get().Lock);
		for (const TArray<FSquare>* Squares : FRegistry::Get().Active)
		{
			for (const FSquare& Square : *Squares)
			{
				if (Square.Margin == Margin && Square.CropPath.Equals(CropPath, ESearchCase::CaseSensitive))
				{
					// Copied under the lock, since the array may be gone once it is released.
					Found = Square;
					break;
				}
			}
			if (Found.IsSet()) { break; }
		}
	}
	// The disk is read after the lock is released, so other threads don't wait for it.
	if (Found.IsSet() && !IsSameFile(Found.GetValue())) { Found.Reset(); }
	return Found;
}

void FTeskuBatchFraming::SetBeforeCropForTesting(TFunction<void(int32)> Hook)
{
	Tesku::Private::BatchFraming::BeforeCrop() = MoveTemp(Hook);
}
