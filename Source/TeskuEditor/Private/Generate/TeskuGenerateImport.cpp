// The two callbacks through which the core's Create runs and mint watcher reach the editor: the
// import of a downloaded package, and the user's notification of a finished watch.
#include "Generate/TeskuGenerateTools.h"

#include "Commands/TeskuControlTools.h"
#include "Dom/JsonObject.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Notices/TeskuNotices.h"
#include "Services/TeskuGenerateImportRequest.h"
#include "Services/TeskuMintWatcher.h"
#include "Settings/TeskuProjectSettings.h"

FTeskuImportOptions TeskuGenerate::ImportOptionsFor(const FTeskuGenerateImportRequest& Request)
{
	FTeskuImportOptions Options;
	Options.AssetId = Request.AssetId;
	Options.ProjectId = Request.ProjectId;
	// The import makes each folder level a plain name, so a project name cannot leave the root.
	Options.ProjectName = Request.Project.IsEmpty() ? FString(TEXT("Ungrouped")) : Request.Project;
	Options.DisplayName = Request.Name;
	Options.ContentRoot = TeskuCommands::GetTeskuContentRoot();
	Options.Origin = Request.Origin.IsEmpty() ? FString(TEXT("create")) : Request.Origin;
	Options.bSpawn = Request.bSpawn;
	Options.OutlinerFolder = Request.Folder.IsEmpty() ? FString::Printf(TEXT("Tesku/%s"), *Options.ProjectName) : Request.Folder;
	Options.bSave = UTeskuProjectSettings::Get().bAutoSaveImportedAssets;
	Options.bReimportExisting = Request.bReimportExisting;
	// A mint re-import updates in place behind the user's back: it neither selects nor moves the view.
	Options.bSelectAndFocus = Request.bFreshImport;
	Options.GraphId = Request.GraphId;
	Options.NodeId = Request.NodeId;
	Options.NodeType = Request.NodeType;
	Options.MeshAssetId = Request.MeshAssetId;
	return Options;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuGenerate::ImportGeneratedAsset(const FTeskuGenerateImportRequest& Request)
{
	TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(Request.UsdPath, ImportOptionsFor(Request));
	if (Imported.HasError()) { return MakeError(Imported.StealError()); }
	const TSharedPtr<FJsonObject> Reply = Imported.GetValue().ToJson();
	Reply->SetStringField(TEXT("asset_id"), Request.AssetId);
	Reply->SetStringField(TEXT("project_id"), Request.ProjectId);
	return MakeValue(Reply);
}

void TeskuGenerate::NotifyFromMintWatcher(const FString& Message, bool bOk)
{
	TeskuNotices::Post(FText::FromString(Message), bOk ? ETeskuNotifyKind::Success : ETeskuNotifyKind::Failure);
}
