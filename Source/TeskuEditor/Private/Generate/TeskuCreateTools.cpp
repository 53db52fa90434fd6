// The Create tools: thin readers of their parameters over the generate service, which holds every
// rule of the runs.
#include "Generate/TeskuGenerateTools.h"

#include "Api/TeskuConditionRequest.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuMintWatcher.h"

// Each handler turns a JSON parameter object into one or more calls on the generate service and
// keeps no state of its own between calls. GenerateImage, UploadImage and Create3dAsset pass the
// service's answer through JobStartReply, while choosing and clearing an image answer at once.
// Create3dAsset is the one that decides something: it stores the prompt first, then picks between
// queueing and starting.
FTeskuCommandResult TeskuGenerate::GenerateState(const TSharedPtr<FJsonObject>& Params)
{
	const TSharedPtr<FJsonObject> State = FTeskuGenerateService::Get().StateJson();
	State->SetArrayField(TEXT("mint_watch"), FTeskuMintWatcher::Get().StateJson());
	return MakeValue(State);
}

FTeskuCommandResult TeskuGenerate::GenerateImage(const TSharedPtr<FJsonObject>& Params)
{
	return FTeskuCoreCommands::JobStartReply(FTeskuGenerateService::Get().GenerateImage(
		FTeskuParams::Str(Params, TEXT("prompt"), FString()), FTeskuParams::Bool(Params, TEXT("replace"), false), FTeskuParams::Int(Params, TEXT("count"), 1)));
}

FTeskuCommandResult TeskuGenerate::ChooseImage(const TSharedPtr<FJsonObject>& Params)
{
	// An index of -1 tells the service that no position was given, since candidates count from 0;
	// the asset id then has to name the image.
	const int32 Index = FTeskuParams::Has(Params, TEXT("index")) ? FTeskuParams::Int(Params, TEXT("index"), -1) : -1;
	return FTeskuGenerateService::Get().ChooseCandidate(Index, FTeskuParams::Str(Params, TEXT("image_asset_id"), FString()));
}

FTeskuCommandResult TeskuGenerate::ClearImage(const TSharedPtr<FJsonObject>& Params)
{
	return FTeskuGenerateService::Get().ClearImage();
}

FTeskuCommandResult TeskuGenerate::UploadImage(const TSharedPtr<FJsonObject>& Params)
{
	return FTeskuCoreCommands::JobStartReply(FTeskuGenerateService::Get().UploadImage(
		FTeskuParams::Str(Params, TEXT("filepath"), FString()), FTeskuParams::Bool(Params, TEXT("replace"), false)));
}

FTeskuCommandResult TeskuGenerate::Create3dAsset(const TSharedPtr<FJsonObject>& Params)
{
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	// The prompt is the panel's from now on, also when the run is refused or queued.
	if (FTeskuParams::Has(Params, TEXT("prompt")))
	{
		// This has to come before the run is started or queued: neither call below takes a prompt
		// argument, so the service's stored prompt is the one way it gets there.
		Generate.SetPrompt(FTeskuParams::Str(Params, TEXT("prompt"), FString()).TrimStartAndEnd(), true);
	}
	const bool bFromPrompt = FTeskuParams::Bool(Params, TEXT("from_prompt"), false);
	// Left unset when the parameter is absent, so that "not given" stays distinct from an explicit
	// false.
	TOptional<bool> WaitForMint;
	if (FTeskuParams::Has(Params, TEXT("wait_for_mint"))) { WaitForMint = FTeskuParams::Bool(Params, TEXT("wait_for_mint"), false); }
	// A present but empty path asks for a run without a condition image; an absent one leaves the panel's pick.
	FTeskuConditionRequest Condition;
	if (FTeskuParams::Has(Params, TEXT("condition_image_path"))) { Condition.Path = FTeskuParams::Str(Params, TEXT("condition_image_path"), FString()); }
	if (FTeskuParams::Has(Params, TEXT("condition_image_asset_id")))
	{
		Condition.AssetId = FTeskuParams::Str(Params, TEXT("condition_image_asset_id"), FString());
	}
	const FString Model = FTeskuParams::Str(Params, TEXT("model"), FString());
	// 0 stands for "not given"; the tool's schema starts at 1, so it cannot clash with a requested
	// count.
	const int32 PolygonCount = FTeskuParams::Int(Params, TEXT("polygon_count"), 0);
	const FString Texture = FTeskuParams::Str(Params, TEXT("texture"), FString());
	const bool bSpawn = FTeskuParams::Bool(Params, TEXT("spawn"), true);
	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	const FString Folder = FTeskuParams::Str(Params, TEXT("folder"), FString());

	// All four conditions must hold. With queue=true but no held image, or with from_prompt=true,
	// the call goes on to Create3dAsset instead.
	const bool bQueue = FTeskuParams::Bool(Params, TEXT("queue"), false) && Generate.MustQueueCreate() && !bFromPrompt
		&& !Generate.GetState().ImageAssetId.IsEmpty();
	if (bQueue) { return Generate.QueueCreate3dAsset(WaitForMint, Model, PolygonCount, Texture, bSpawn, Name, Folder, Condition); }
	return FTeskuCoreCommands::JobStartReply(
		Generate.Create3dAsset(WaitForMint, Model, PolygonCount, Texture, bSpawn, Name, Folder, Condition, bFromPrompt));
}
