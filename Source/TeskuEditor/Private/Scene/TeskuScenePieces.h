// FTeskuScenePieces: the checks, names and image steps that the scene jobs and the scene_asset
// batch stages share. None of them keeps job state; the image steps run on any thread.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGen3dSelection.h"
#include "Api/TeskuStudioProject.h"
#include "Scene/TeskuSceneCallGate.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;
class FTeskuStudioApi;
struct FTeskuEffectiveSettings;
struct FTeskuExecutionState;

class FTeskuScenePieces
{
public:
	static constexpr int32 MaxLabelLength = 60;
	static constexpr int32 MinPromptLength = 3;
	static constexpr int32 MaxPromptLength = 16304;
	static constexpr double MaxMargin = 0.5;
	/** The longest side of a framed square; larger crops are scaled down into it. */
	static constexpr int32 MaxFramedSide = 4096;
	/** Canvas units between two columns or two rows of the project canvas. */
	static constexpr int32 CanvasStep = 400;

	static const TCHAR* DefaultLabel() { return TEXT("Scene asset"); }
	/** The folder of the cache that holds the framed squares. */
	static const TCHAR* CropsFolderName() { return TEXT("scene_crops"); }
	/** The label the crop goes by in prompts. */
	static const TCHAR* CropReferenceLabel() { return TEXT("crop"); }

	/** Whitespace collapsed to single spaces, cut to 60 characters; "Scene asset" when empty. */
	static FString CleanSceneLabel(const FString& Label);
	/** The prompt with its whitespace collapsed, 3 to 16304 characters. */
	static TValueOrError<FString, FTeskuError> CheckScenePrompt(const FString& Prompt);
	/** The crop as a full path (relative ones against the base directory), checked as an image file. */
	static TValueOrError<FString, FTeskuError> ResolveCropPath(const FString& Path);
	/** The save-to project; game thread. */
	static TValueOrError<FTeskuStudioProject, FTeskuError> ResolveSaveProject();
	/** "<label>: <message>", kind, status and code kept; a cancellation stays as it is. */
	static FTeskuError PrefixSceneError(const FString& Label, FTeskuError Error);
	/** A margin from 0 to 0.5 (NaN refused). */
	static TValueOrError<void, FTeskuError> CheckSceneMargin(double Margin);
	/** The canvas position of a column of the object's row: (400 x column, 400 x max(0, row)). */
	static FVector2D CanvasPosition(int32 Column, int32 Row);

	/** Pads the crop into a neutral grey square (scaled down past 4096 px) written as PNG at
	 *  OutputPath; the framing record. Refuses margins outside 0 to 0.5. */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FrameSceneCrop(const FString& CropPath, const FString& OutputPath, double Margin);
	/** The side of the square and the scale of the crop in it. */
	static void SquareFramingSize(int32 Width, int32 Height, double Margin, int32& OutSide, double& OutScale);
	/** Decodes the picture for its size; "framing_failed" when it cannot. */
	static TValueOrError<FIntPoint, FTeskuError> ReadSceneImageSize(const FString& Path);
	/** Where one start frames its crop: <cache>/scene_crops/<stem>_<token>_square.png, the token
	 *  new for every call so that two jobs never share a square. */
	static FString SquareCropPath(const FString& CacheDir, const FString& CropPath);

	/** "@crop" in front unless the prompt names it, then every mention made the crop's asset token. */
	static FString ComposeScenePrompt(const FString& Prompt, const FString& CropAssetId);

	/** Each poll of a run shows "<label>: Running..." (the status in sentence case) as the job's progress. */
	static TFunction<void(const FString&)> SceneRunProgress(FTeskuJobContext& Context, const FString& Label);
	/** Every failure detail of a run that did not succeed, as job details. */
	static void TraceRunFailure(FTeskuJobContext& Context, const FTeskuExecutionState& State, const FString& Stage);
	/** Waits on a started run without holding the slot, then takes the slot again (cancelled when it
	 *  cannot); a run that did not succeed has its details traced and ends "run_failed" with
	 *  "<label>: <what> failed: <why>". */
	static TValueOrError<void, FTeskuError> WaitForSceneRun(FTeskuJobContext& Context, const FTeskuStudioApi& Api, FTeskuSceneCallGate::FSlot& Slot,
		const FString& Label, const FString& ExecutionId, double PollSeconds, double TimeoutSeconds, const TCHAR* Stage, const TCHAR* What);
	/** ".jpg" or ".webp" by the bytes' signature, else ".png". */
	static FString SceneImageExtension(const TArray<uint8>& Bytes);
	/** Downloads the image asset (without the key) to <asset folder>/reference<extension>; the path. */
	static TValueOrError<FString, FTeskuError> DownloadSceneImage(const FTeskuStudioApi& Api, const FTeskuEffectiveSettings& Settings,
		const FString& ProjectName, const FString& ImageAssetId);

	/** The catalogue's selection for the options; "unsupported_option" when any is not offered. */
	static TValueOrError<FTeskuGen3dSelection, FTeskuError> CheckSceneMeshOptions(const FString& Model, int32 PolygonCount, const FString& Texture);
};
