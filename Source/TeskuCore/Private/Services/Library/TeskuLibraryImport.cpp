// The library import: assets of the account downloaded and handed to the editor's import hook.
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuLibraryService.h"

FTeskuLibraryService::FJobResult FTeskuLibraryService::ImportAssets(const TArray<FString>& AssetIds, bool bForceRedownload, bool bAutoPlace, bool bSpawn,
	const FString& Folder, bool bReimport, bool bAsLook, const FTeskuLibraryImportChoices& Choices)
{
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	TArray<TSharedPtr<FJsonValue>> Assets;
	for (const FString& AssetId : AssetIds) { Assets.Add(MakeShared<FJsonValueString>(AssetId)); }
	Params->SetArrayField(TEXT("assets"), Assets);
	if (Choices.UpdateTargets.Num() > 0)
	{
		const TSharedPtr<FJsonObject> Targets = MakeShared<FJsonObject>();
		for (const TPair<FString, FString>& Target : Choices.UpdateTargets) { Targets->SetStringField(Target.Key, Target.Value); }
		Params->SetObjectField(TEXT("update_targets"), Targets);
	}
	return FTeskuJobManager::Get().Start(TEXT("import_assets"), Params, BusyKey(), BusyMessage(), TEXT("Importing..."),
		[](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> { return MakeValue(MakeShared<FJsonObject>()); });
}
