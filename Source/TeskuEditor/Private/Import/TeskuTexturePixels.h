// FTeskuTexturePixels: the BGRA pixels of a texture about to be made, worked out from encoded
// images without touching any engine object, so that a job worker makes them while the game thread
// keeps its loop running: one image decoded, or the ORM texture packed from its maps (the maps
// decoded side by side). FTeskuTextureBuilder makes the asset from them on the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FTeskuJob;
class FTeskuJobContext;

struct FTeskuTexturePixels
{
	int32 Width = 0;
	int32 Height = 0;
	TArray<uint8> Pixels;
	/** What the work had to say, in the order the texture's making reports it. */
	TArray<FString> Warnings;

	bool IsValid() const { return Width > 0 && Height > 0 && int64(Width) * Height * 4 == int64(Pixels.Num()); }

	/** One encoded image decoded; invalid (and no warning) when it cannot be. Any thread. */
	static FTeskuTexturePixels Decode(const TArray<uint8>& Bytes);

	/** The packed ORM texture's pixels (FTeskuTextureBuilder::BuildOrmTexture says what it holds),
	 *  with a warning for each given map that does not decode; invalid when no map has a readable
	 *  size or none decodes. The maps are decoded on threads of their own. Any thread. */
	static FTeskuTexturePixels PackOrm(const TArray<uint8>* MetallicBytes, const TArray<uint8>* RoughnessBytes, const TArray<uint8>* OcclusionBytes,
		const TArray<uint8>* IorBytes, float IorScale, float IorBias, FTeskuJobContext* Context = nullptr);

	/** The kind of the job that makes texture pixels. */
	static const TCHAR* JobKind() { return TEXT("texture_pixels"); }
	using FWork = TFunction<TValueOrError<void, FTeskuError>(FTeskuJobContext*)>;
	/** On the game thread, runs Work as a job with that message and waits for it with the loop
	 *  running; elsewhere, inside an open undo step, or when no job can start, runs it here without
	 *  a context. Work's answer; the cancellation when the job was cancelled. */
	static TValueOrError<void, FTeskuError> MakeOnWorker(const FString& Message, FWork Work);
	/** Work started as a job by StartOnWorker: the job, and the answer its work gave once it ended. */
	struct FStartedWork
	{
		TSharedPtr<FTeskuJob> Job;
		TSharedPtr<TOptional<TValueOrError<void, FTeskuError>>> Answer;
	};
	/** On the game thread, starts Work as a job with that message and returns at once, for a later
	 *  FinishOnWorker; unset when no job could start (Work has not run). */
	static TOptional<FStartedWork> StartOnWorker(const FString& Message, FWork Work);
	/** Waits for work StartOnWorker started, with the loop running: Work's answer; the
	 *  cancellation when the job was cancelled. Game thread. */
	static TValueOrError<void, FTeskuError> FinishOnWorker(const FStartedWork& Started);
	/** Called on the worker before each piece of work with its index; set it only while no texture
	 *  is made. Tests hold or cancel the job there. */
	static void SetBeforeWorkForTesting(TFunction<void(int32)> Hook);
	/** The hook's call, for the work of other files. */
	static void BeforeWork(int32 Index);
};
