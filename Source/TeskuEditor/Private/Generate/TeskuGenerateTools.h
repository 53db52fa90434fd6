// The generate tools' handlers (Create, queue and mint, save-to and settings, scene images) and
// the two callbacks the editor installs into the core's generate service and mint watcher. Game
// thread unless a function says otherwise.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"
#include "Import/TeskuImportOptions.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuHttpClient;
struct FTeskuGenerateImportRequest;

namespace TeskuGenerate
{
	/** How long mint_status asks the service in all; ids not answered by then time out. */
	constexpr double DefaultMintStatusDeadlineSeconds = 50.0;
	/** The deadline in force (tests shorten it). */
	TESKUEDITOR_API extern double MintStatusDeadlineSeconds;

	// Create (group generate).
	TESKUEDITOR_API FTeskuCommandResult GenerateState(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult GenerateImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ChooseImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ClearImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult UploadImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult Create3dAsset(const TSharedPtr<FJsonObject>& Params);

	// The run queue and minting.
	TESKUEDITOR_API FTeskuCommandResult QueueList(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult QueueRemove(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult QueueResume(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult MintStatus(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult CheckMintWatch(const TSharedPtr<FJsonObject>& Params);
	/** Asks each distinct non-empty id once, on a thread of its own, until the deadline; an id not
	 *  answered by then is "error: timed out" and the requests not sent yet are never sent. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> FetchMintStatesInBackground(const TSharedRef<FTeskuHttpClient>& Client, const TArray<FString>& AssetIds,
		double DeadlineSeconds);

	// The save-to project and the settings.
	TESKUEDITOR_API FTeskuCommandResult SaveToState(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ListStudioProjects(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult SetSaveProject(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult CreateStudioProject(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult DescribeSettings(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult GetSettings(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult SetSettings(const TSharedPtr<FJsonObject>& Params);

	// Scene images.
	TESKUEDITOR_API FTeskuCommandResult SceneImageOptions(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult GenerateSceneImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult EditSceneImage(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult SceneImageResult(const TSharedPtr<FJsonObject>& Params);

	// The callbacks.
	/** The import options of a downloaded Create or mint package. */
	TESKUEDITOR_API FTeskuImportOptions ImportOptionsFor(const FTeskuGenerateImportRequest& Request);
	/** Imports the package; the import's description with "asset_id" and "project_id". */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ImportGeneratedAsset(const FTeskuGenerateImportRequest& Request);
	/** A success or failure notification where one can be shown. */
	TESKUEDITOR_API void NotifyFromMintWatcher(const FString& Message, bool bOk);
	/** Pre-exit: the watcher stops checking. */
	TESKUEDITOR_API void StopMintWatcherAtExit();
	/** Whether this process started the watcher and bound StopMintWatcherAtExit. */
	TESKUEDITOR_API bool IsMintWatcherBound();
}
