/*
 * Brings one PBR asset into the project as a background job and places its copies in the level.
 * SubmitSceneAsset settles the session, project and parameters, then starts a job whose step
 * checks the mint state, downloads the package and hands a copy of the request to the game thread.
 * There ImportSceneAsset runs the import pipeline and either reports the actors it spawned or
 * builds one instanced actor itself. The request carries the state between these stages, so the
 * package path and minted flag must be filled in before it crosses to the game thread.
 */
#include "Scene/TeskuSceneJobs.h"

#include "Api/TeskuLibraryApi.h"
#include "Api/TeskuStudioApi.h"
#include "Components/InstancedStaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "Scene/TeskuSceneImportRequest.h"
#include "Scene/TeskuScenePieces.h"
#include "Services/TeskuMintWatcher.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectSettings.h"

namespace Tesku::Private::SceneImportJob
{
	using FObjectResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	/** How long the job waits for the game thread to import, and to nudge the mint watcher. */
	constexpr double ImportMainSeconds = 600.0;
	constexpr double NudgeMainSeconds = 120.0;
	/** Room between two instanced copies, and the width taken for a mesh without bounds. */
	constexpr double InstanceGapCm = 30.0;
	constexpr double UnboundedWidthCm = 100.0;

	TArray<TSharedPtr<FJsonValue>> StringValues(const TArray<FString>& Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Text : Texts) { Values.Add(MakeShared<FJsonValueString>(Text)); }
		return Values;
	}

	// Four decimals of a metre, rounded half up: 1.23456 becomes 12345.6 + 0.5, is floored to
	// 12346 and gives 1.2346.
	double Round4(double Value) { return FMath::FloorToDouble(Value * 10000.0 + 0.5) / 10000.0; }

	// Translates the request into pipeline options. The collection becomes the content subfolder,
	// while the Outliner folder is set separately and may differ from it. Saving follows the
	// project settings, and the selection and viewport focus are not requested for a scene import.
	FTeskuImportOptions SceneImportOptions(const FTeskuSceneImportRequest& Request)
	{
		const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
		FTeskuImportOptions Options;
		Options.AssetId = Request.PbrAssetId;
		Options.ProjectId = Request.Project.ProjectId;
		// A project without a name still needs a folder name, so it falls back to a fixed one.
		Options.ProjectName = Request.Project.Name.IsEmpty() ? FString(TEXT("Ungrouped")) : Request.Project.Name;
		Options.DisplayName = Request.Name;
		Options.ContentRoot = Settings.ImportContentRoot();
		Options.Subfolder = Request.Collection;
		Options.Origin = TEXT("scene_asset");
		// With instancing the pipeline must not spawn, because ImportSceneAsset places the single
		// actor afterwards; leaving this on would put separate actors beside it.
		Options.bSpawn = !Request.bInstanced;
		Options.Copies = Request.Copies;
		Options.OutlinerFolder = Request.Folder;
		Options.bSave = Settings.bAutoSaveImportedAssets;
		Options.bSelectAndFocus = false;
		Options.GraphId = Request.Project.GraphId;
		return Options;
	}

	// Rewrites only the message of its own copy of the error, so the other details, such as the
	// code, reach the caller as they were.
	FTeskuError ImportFailed(const FString& Name, FTeskuError Error)
	{
		Error.Message = FString::Printf(TEXT("%s: import failed: %s"), *Name, *Error.Message);
		return Error;
	}

	// Body of the job: mint check, download, import, then the watcher nudge. It takes the task by
	// value because it writes the minted flag and package path into the request, while the task
	// captured by the job's lambda is const there. Each stage is traced before its work starts, so
	// a failed job shows how far it came.
	FObjectResult SceneMintCheckStep(FTeskuJobContext& Context, FTeskuSceneImportTask Task)
	{
		FTeskuSceneImportRequest& Request = Task.Request;
		Context.Trace(TEXT("stage"), TEXT("mint_check"));
		Context.Trace(TEXT("label"), Request.Name);
		Context.Trace(TEXT("project_id"), Request.Project.ProjectId);
		Context.Trace(TEXT("pbr_asset_id"), Request.PbrAssetId);

		const FTeskuHttpClient Client(Task.Settings.ApiKey, Task.Settings.ApiEndpoint);
		const FTeskuStudioApi Studio(Client, Context.CancelFlag());
		const FTeskuLibraryApi Library(Client);
		FTeskuRequestOptions Options;
		Options.Cancel = Context.CancelFlag();
		// Puts the asset's name in front of API errors, which would otherwise not say which of
		// several running imports they belong to.
		auto Fail = [&Request](FTeskuError Error) -> FObjectResult { return MakeError(FTeskuScenePieces::PrefixSceneError(Request.Name, MoveTemp(Error))); };

		TValueOrError<FString, FTeskuError> Mint = Studio.FetchMintStatus(Request.PbrAssetId);
		if (Mint.HasError()) { return Fail(Mint.StealError()); }
		const FString State = Mint.StealValue();
		const bool bStateMinted = State.Equals(FTeskuStudioApi::MintDone(), ESearchCase::IgnoreCase);
		// Checked before the download, so a refused asset costs no transfer. With the requirement
		// off, the state no longer blocks anything and only feeds the minted flag below.
		if (Task.bRequireMinted && !bStateMinted)
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s: Tesku has not minted %s yet (%s)."), *Request.Name, *Request.PbrAssetId,
													  State.IsEmpty() ? TEXT("minting") : *State),
				TEXT("not_minted")));
		}

		Context.Progress(FString::Printf(TEXT("%s: downloading..."), *Request.Name), -1.0f);
		Context.Trace(TEXT("stage"), TEXT("download"));
		bool bPackageMinted = false;
		// Fills bPackageMinted besides returning the address, giving a second sign of minting next
		// to the state read above.
		TValueOrError<FString, FTeskuError> Url = Library.FetchUsdzDownloadUrl(Request.PbrAssetId, bPackageMinted, Options);
		if (Url.HasError()) { return Fail(Url.StealError()); }
		// Either sign is enough. This matters when minting was not required: the state can say
		// unfinished while the package offered for download is already the minted one.
		Request.bMinted = bStateMinted || bPackageMinted;
		Request.PackagePath = Task.Settings.Storage().AssetUsdzPath(Request.Project.Name, Request.PbrAssetId);
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Request.PackagePath), true);
		TValueOrError<void, FTeskuError> Downloaded = Client.DownloadToFile(Url.GetValue(), Request.PackagePath, nullptr, Options);
		if (Downloaded.HasError()) { return Fail(Downloaded.StealError()); }

		Context.Progress(FString::Printf(TEXT("%s: importing..."), *Request.Name), -1.0f);
		Context.Trace(TEXT("stage"), TEXT("import"));
		// The lambda copies Request at this point, after PackagePath and bMinted are set; values
		// written later would not reach the import. Owning a copy also means the work on the game
		// thread does not depend on this step's local variables.
		FObjectResult Imported = Context.OnMain<TSharedPtr<FJsonObject>>(
			[Request]() { return FTeskuSceneJobs::ImportSceneAsset(Request); }, ImportMainSeconds);
		if (Imported.HasError()) { return MakeError(ImportFailed(Request.Name, Imported.StealError())); }
		const TSharedPtr<FJsonObject> Result = Imported.StealValue();
		Result->SetStringField(TEXT("name"), Request.Name);
		Result->SetStringField(TEXT("pbr_asset_id"), Request.PbrAssetId);

		bool bMinted = false;
		// Reads the flag from the result and not from the request, since ImportSceneAsset also
		// counts what the pipeline found in the package.
		if (Result->TryGetBoolField(TEXT("minted"), bMinted) && bMinted)
		{
			// The watcher's own outcome does not change the import's.
			(void)Context.OnMainVoid(
				[AssetId = Request.PbrAssetId]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuMintWatcher::Get().NudgeMinted(AssetId);
					return MakeValue();
				},
				NudgeMainSeconds);
		}
		Context.Progress(FString::Printf(TEXT("%s: imported."), *Request.Name), 1.0f);
		return MakeValue(Result);
	}
}

// Refuses a missing session, an unresolved project or an unknown instancing value before a job
// exists, so the caller gets these errors directly. The name, collection and folder are cleaned
// here once, and the later stages use them as stored.
FTeskuSceneJobs::FJobResult FTeskuSceneJobs::SubmitSceneAsset(const FString& PbrAssetId, const FString& Name, const FString& Collection, int32 Copies,
	bool bRequireMinted, const FString& Instancing, const FString& Folder)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	TValueOrError<FTeskuStudioProject, FTeskuError> Project = FTeskuScenePieces::ResolveSaveProject();
	if (Project.HasError()) { return MakeError(Project.StealError()); }
	const bool bInstanced = Instancing.Equals(TEXT("ism"), ESearchCase::IgnoreCase);
	// An empty value means separate actors, the same as 'actors'. Case is ignored, so 'ISM' is
	// accepted, while any other word is refused rather than treated as the default.
	if (!Instancing.IsEmpty() && !bInstanced && !Instancing.Equals(TEXT("actors"), ESearchCase::IgnoreCase))
	{
		return MakeError(FTeskuError::Service(TEXT("instancing must be 'actors' or 'ism'."), TEXT("invalid_params")));
	}

	FTeskuSceneImportTask Task;
	Task.Settings = Session.StealValue();
	Task.bRequireMinted = bRequireMinted;
	FTeskuSceneImportRequest& Request = Task.Request;
	Request.Project = Project.StealValue();
	Request.PbrAssetId = PbrAssetId;
	Request.Name = FTeskuScenePieces::CleanSceneLabel(Name);
	Request.Collection = Collection.TrimStartAndEnd();
	Request.bInstanced = bInstanced;
	const FString TrimmedFolder = Folder.TrimStartAndEnd();
	// A folder of spaces counts as empty: "  " with collection "Chairs" files the actors under
	// "Chairs".
	Request.Folder = TrimmedFolder.IsEmpty() ? Request.Collection : TrimmedFolder;
	// Zero or negative counts become 1. The instance list in ImportSceneAsset loops over this
	// number, so it must agree with the minimum of 1 in SpawnInstancedSceneAsset.
	Request.Copies = FMath::Max(1, Copies);

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("name"), Request.Name);
	Params->SetNumberField(TEXT("copies"), Request.Copies);
	const FString First = FString::Printf(TEXT("%s: importing..."), *Request.Name);
	// Task is moved into the lambda here, which leaves Request referring to a moved-from object.
	// Params and First are therefore built above and Request must not be read after this call.
	return FTeskuJobManager::Get().Start(TEXT("import_scene_asset"), Params, NAME_None, FString(), First,
		[Task = MoveTemp(Task)](FTeskuJobContext& Context) { return Tesku::Private::SceneImportJob::SceneMintCheckStep(Context, Task); });
}

// Imports first and places second. With separate actors the pipeline has already spawned them and
// this method only groups their labels; with instancing it loads the imported mesh and spawns the
// actor itself. Both branches fill the same result fields, so callers can read them without
// knowing the mode.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuSceneJobs::ImportSceneAsset(const FTeskuSceneImportRequest& Request)
{
	using namespace Tesku::Private::SceneImportJob;
	TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(Request.PackagePath, SceneImportOptions(Request));
	if (Imported.HasError()) { return MakeError(Imported.StealError()); }
	FTeskuImportResult Import = Imported.StealValue();

	const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("asset_path"), Import.AssetPath);
	Result->SetStringField(TEXT("content_folder"), Import.PackageFolder);
	Result->SetStringField(TEXT("collection"), Request.Collection);
	Result->SetStringField(TEXT("folder"), Request.Folder);
	Result->SetStringField(TEXT("instancing"), Request.bInstanced ? TEXT("ism") : TEXT("actors"));

	if (Request.bInstanced)
	{
		// The package stays imported; only its placement is refused.
		if (Import.Entities.Num() > 0)
		{
			return MakeError(FTeskuError::Service(
				TEXT("instancing='ism' needs a single-mesh asset; this package has several entities. Use instancing='actors'."), TEXT("invalid_params")));
		}
		// The load gives null when the path holds no static mesh, and SpawnInstancedSceneAsset
		// turns a null mesh into a warning and a null actor.
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *Import.AssetPath);
		AActor* Actor = SpawnInstancedSceneAsset(Mesh, Request.Name, Request.Folder, Request.Copies, Import.Warnings);
		if (Actor == nullptr)
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not place %s."), *Request.Name), TEXT("import_failed")));
		}
		const FString Label = Actor->GetActorLabel();
		TArray<TSharedPtr<FJsonValue>> Instances;
		// The index is the instance's position in the component, which holds because
		// SpawnInstancedSceneAsset adds the instances in the same order to a new, empty component.
		for (int32 Index = 0; Index < Request.Copies; ++Index)
		{
			const TSharedPtr<FJsonObject> Instance = MakeShared<FJsonObject>();
			Instance->SetStringField(TEXT("actor"), Label);
			Instance->SetNumberField(TEXT("index"), Index);
			Instances.Add(MakeShared<FJsonValueObject>(Instance));
		}
		Result->SetArrayField(TEXT("actor_paths"), StringValues({Actor->GetPathName()}));
		Result->SetArrayField(TEXT("objects"), StringValues({Label}));
		Result->SetArrayField(TEXT("instances"), Instances);
	}
	else
	{
		Result->SetArrayField(TEXT("actor_paths"), StringValues(Import.ActorPaths));
		Result->SetArrayField(TEXT("objects"), StringValues(Import.Actors));
		Result->SetArrayField(TEXT("instances"), GroupSceneLabels(Import.Actors, Request.Copies));
	}

	const TSharedPtr<FJsonObject> Dimensions = MakeShared<FJsonObject>();
	Dimensions->SetNumberField(TEXT("x"), Round4(Import.DimensionsM.X));
	Dimensions->SetNumberField(TEXT("y"), Round4(Import.DimensionsM.Y));
	Dimensions->SetNumberField(TEXT("z"), Round4(Import.DimensionsM.Z));
	Result->SetObjectField(TEXT("dimensions_m"), Dimensions);
	Result->SetArrayField(TEXT("warnings"), StringValues(Import.Warnings));
	Result->SetBoolField(TEXT("minted"), Request.bMinted || Import.bMinted);
	return MakeValue(Result);
}

TArray<TSharedPtr<FJsonValue>> FTeskuSceneJobs::GroupSceneLabels(const TArray<FString>& Labels, int32 Copies)
{
	using namespace Tesku::Private::SceneImportJob;
	// Six labels for 3 copies give groups of 2. Seven labels give 7 / 3 = 2 and a fourth group
	// with the last one. Two labels for 3 copies would give 0, so the size is raised to 1, which
	// also keeps the loop below advancing. No labels give no groups.
	const int32 Size = FMath::Max(1, Labels.Num() / FMath::Max(1, Copies));
	TArray<TSharedPtr<FJsonValue>> Groups;
	for (int32 Start = 0; Start < Labels.Num(); Start += Size)
	{
		TArray<FString> Group;
		for (int32 Index = Start; Index < FMath::Min(Labels.Num(), Start + Size); ++Index) { Group.Add(Labels[Index]); }
		Groups.Add(MakeShared<FJsonValueArray>(StringValues(Group)));
	}
	return Groups;
}

// Builds a plain actor whose root is an instanced component, so all copies share one actor and one
// mesh. Failure is reported through the null return, with the reason added to Warnings.
AActor* FTeskuSceneJobs::SpawnInstancedSceneAsset(UStaticMesh* Mesh, const FString& Name, const FString& Folder, int32 Copies, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::SceneImportJob;
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	if (World == nullptr || Mesh == nullptr)
	{
		Warnings.Add(TEXT("No editor world; nothing spawned."));
		return nullptr;
	}
	// Stays open until the method returns, so the spawn, the component and the label are undone
	// together.
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuSceneAssets", "Instanced", "Tesku: Import {0} (instanced)"), FText::FromString(Name)));
	// Records the level before the actor is added to it; undo needs that earlier state.
	if (ULevel* Level = World->GetCurrentLevel()) { Level->Modify(); }

	FActorSpawnParameters Spawn;
	// The actor starts at the origin, where something may already stand, and an overlap must not
	// stop the spawn.
	Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	Spawn.ObjectFlags = RF_Transactional;
	const FTransform Identity = FTransform::Identity;
	AActor* Actor = World->SpawnActor(AActor::StaticClass(), &Identity, Spawn);
	if (Actor == nullptr)
	{
		Warnings.Add(TEXT("Could not spawn the instanced actor."));
		return nullptr;
	}
	Actor->Modify();
	// A plain AActor comes without a root component, so this one takes that role. Mobility and
	// mesh are set before registration, which makes the component start out with its final values.
	UInstancedStaticMeshComponent* Instances = NewObject<UInstancedStaticMeshComponent>(Actor, FName(TEXT("Instances")), RF_Transactional);
	Instances->SetMobility(EComponentMobility::Static);
	Instances->SetStaticMesh(Mesh);
	Actor->SetRootComponent(Instances);
	// Lists the component among the actor's own instance components, so the editor shows it and it
	// is kept with the actor.
	Actor->AddInstanceComponent(Instances);
	Instances->RegisterComponent();

	const FBox Bounds = Mesh->GetBoundingBox();
	// A mesh without geometry has an empty box: it counts as having no bounds.
	const bool bBounded = Bounds.IsValid && !(Bounds.Min.IsNearlyZero() && Bounds.Max.IsNearlyZero());
	// Only the X extent matters, since the row runs along X.
	const double Width = bBounded ? Bounds.Max.X - Bounds.Min.X : UnboundedWidthCm;
	for (int32 Index = 0; Index < FMath::Max(1, Copies); ++Index)
	{
		// Places the pivots one mesh width plus the gap apart: a mesh 50 cm wide gives X = 0, 80,
		// 160, and one without bounds 0, 130, 260. The last argument says the transform is
		// relative to the component and not to the world.
		Instances->AddInstance(FTransform(FRotator::ZeroRotator, FVector(Index * (Width + InstanceGapCm), 0.0, 0.0), FVector::OneVector), false);
	}
	Actor->SetActorLabel(Name);
	if (!Folder.IsEmpty()) { Actor->SetFolderPath(FName(*Folder)); }
	Actor->PostEditChange();
	(void)Actor->MarkPackageDirty();
	return Actor;
}
