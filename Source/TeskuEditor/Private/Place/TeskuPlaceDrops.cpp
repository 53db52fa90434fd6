/*
 * Turns library assets into placeholders in the level and starts the imports that will replace
 * them. A placeholder comes from an editor drop, where OnActorsDropped pairs it with a dragged
 * asset, or from SpawnDropPlaceholder; both dress it, add it to the waiting list and call
 * StartPlaceDrop. That call queues the import or runs it at once, notes the id and makes sure the
 * list's ticker runs. RetryPlaceDrop sends failed placeholders through the same start, and
 * DiscardPlaceholder ends a drop. The waiting list is shared state that a start may change, so
 * entries are looked up again afterwards.
 */
#include "Place/TeskuPlaceDrops.h"

#include <cstring>

#include "Api/TeskuProjectModel.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Interfaces/IPluginManager.h"
#include "Jobs/TeskuJob.h"
#include "Misc/Paths.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuLog.h"
#include "Thumbnails/TeskuThumbnailCache.h"

// The same namespace as in the drop list's source, so a key used in both, such as "Starting", must
// carry the same text in both.
#define LOCTEXT_NAMESPACE "TeskuPlaceDrops"

namespace Tesku::Private::PlaceDrops
{
	/** The product icon, loaded on first use and kept (rooted) until the process ends. */
	UTexture2D*& Badge()
	{
		static UTexture2D* Texture = nullptr;
		return Texture;
	}

	UTexture2D* LoadBadge()
	{
		UTexture2D*& Texture = Badge();
		if (Texture && IsValid(Texture)) { return Texture; }
		// After a failed load this stays null, so the next call tries again.
		Texture = nullptr;
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
		if (!Plugin) { return nullptr; }
		Texture = TeskuPlace::LoadThumbnailTexture(FPaths::Combine(Plugin->GetBaseDir(), TEXT("Resources"), TEXT("Icon128.png")));
		// A static raw pointer is unknown to the garbage collector; without the root the texture
		// could be collected between two uses.
		if (Texture) { Texture->AddToRoot(); }
		return Texture;
	}

	FText NoStartText(const FTeskuError& Error)
	{
		return FText::Format(LOCTEXT("NoStart", "Could not start: {0}"), FText::FromString(Error.Message));
	}
}

// Gathers what is known of the asset before its download. The open project is asked first, then
// the projects cache, then the full listing, and the first record found wins. Without a record the
// id serves as the name and the size stays unset.
FTeskuDropAsset TeskuPlace::FindDropAsset(const FString& AssetId)
{
	FTeskuLibraryService& Service = FTeskuLibraryService::Get();
	TOptional<FTeskuAssetModel> Found;
	if (const FTeskuProjectModel* Open = Service.GetOpenProject())
	{
		if (const FTeskuAssetModel* Record = Open->FindAsset(AssetId)) { Found = *Record; }
	}
	if (!Found)
	{
		if (const FTeskuAssetModel* Record = Service.ReadCache().FindAsset(AssetId)) { Found = *Record; }
	}
	if (!Found)
	{
		for (const FTeskuAssetModel& Record : Service.GetAllListing().Assets)
		{
			if (Record.AssetId.Equals(AssetId, ESearchCase::IgnoreCase))
			{
				Found = Record;
				break;
			}
		}
	}
	FTeskuDropAsset Asset;
	Asset.AssetId = AssetId;
	Asset.DisplayName = Found && !Found->Name.IsEmpty() ? Found->Name : AssetId;
	if (Found) { Asset.Size = AssetSizeFromListing(Found.GetValue()); }
	const FString Thumbnail = Service.ThumbnailPath(AssetId);
	if (!Thumbnail.IsEmpty() && FPaths::FileExists(Thumbnail)) { Asset.ThumbnailPath = Thumbnail; }
	return Asset;
}

UTexture2D* TeskuPlace::LoadThumbnailTexture(const FString& Path)
{
	if (Path.IsEmpty()) { return nullptr; }
	// FileSize answers -1 for a missing file, so this covers missing and empty files as well as
	// oversized ones, before anything is decoded.
	const int64 FileBytes = IFileManager::Get().FileSize(*Path);
	if (FileBytes <= 0 || FileBytes > MaxPictureFileBytes) { return nullptr; }
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	if (!FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels, nullptr, FTeskuThumbnailCache::ThumbnailCaps)) { return nullptr; }
	// The product is taken in 64 bits because it could wrap in 32: 65536 x 65536 would come out as
	// 0 and pass the limit.
	if (Width <= 0 || Height <= 0 || int64(Width) * Height > MaxPicturePixels || Pixels.Num() != Width * Height) { return nullptr; }
	UTexture2D* Texture = UTexture2D::CreateTransient(Width, Height, PF_B8G8R8A8);
	if (!Texture) { return nullptr; }
	TArray<uint8>& Mip = Texture->GetPlatformMip0();
	const int64 Bytes = int64(Width) * Height * 4;
	// The copy below writes exactly this many bytes, 262144 for 256 x 256 pixels, so the mip must
	// have just that size.
	if (Mip.Num() != Bytes) { return nullptr; }
	// FColor is laid out B, G, R, A: the pixels copy as they are.
	std::memcpy(Mip.GetData(), Pixels.GetData(), static_cast<size_t>(Bytes));
	Texture->SRGB = true;
	// Builds the render resource from the mip and the sRGB flag, so both have to be set before it.
	Texture->UpdateResource();
	return Texture;
}

void TeskuPlace::DressDropPlaceholder(ATeskuPlaceholder* Placeholder, const FTeskuDropAsset& Asset)
{
	if (!Placeholder) { return; }
	// From here on OnActorsDropped no longer takes this placeholder for an empty one, and the
	// import and the transfer lookup go by this id.
	Placeholder->AssetId = Asset.AssetId;
	Placeholder->SetAsset(Asset.DisplayName, Asset.Size);
	// An asset named "Oak Chair" gives the label "Placeholder_Oak_Chair".
	Placeholder->SetActorLabel(FString::Printf(TEXT("Placeholder_%s"), *Asset.DisplayName.Replace(TEXT(" "), TEXT("_"))), true);
	Placeholder->SetFolderPath(FName(TEXT("Tesku")));
	if (UTexture2D* Picture = LoadThumbnailTexture(Asset.ThumbnailPath)) { Placeholder->SetPicture(Picture); }
	Placeholder->SetBadge(Tesku::Private::PlaceDrops::LoadBadge());
	if (const TOptional<FVector> Camera = ViewportCameraLocation()) { Placeholder->FaceCamera(Camera.GetValue()); }
	Placeholder->SetStatus(LOCTEXT("Starting", "Starting..."), false, {});
}

FString TeskuPlace::DropLocationText(const FVector& Location)
{
	constexpr double Zero = 0.0001;
	if (FMath::Abs(Location.X) <= Zero && FMath::Abs(Location.Y) <= Zero && FMath::Abs(Location.Z) <= Zero) { return TEXT("V(0)"); }
	TArray<FString> Parts;
	// Each axis is tested for exact zero, unlike the tolerance above: (0, 12.5, 0) gives
	// "V(Y=12.50)", while (100, 0.00005, 0) gives "V(X=100.00, Y=0.00)".
	if (Location.X != 0.0) { Parts.Add(FString::Printf(TEXT("X=%.2f"), Location.X)); }
	if (Location.Y != 0.0) { Parts.Add(FString::Printf(TEXT("Y=%.2f"), Location.Y)); }
	if (Location.Z != 0.0) { Parts.Add(FString::Printf(TEXT("Z=%.2f"), Location.Z)); }
	return FString::Printf(TEXT("V(%s)"), *FString::Join(Parts, TEXT(", ")));
}

void TeskuPlace::DestroyWithEditor(AActor* Actor)
{
	// An actor that is null or already being destroyed is passed over, so a second call for the
	// same one does no harm.
	if (!Actor || !IsValid(Actor) || Actor->IsPendingKillPending()) { return; }
	UWorld* World = Actor->GetWorld();
	if (!World) { return; }
	if (GEditor) { GEditor->EditorDestroyActor(Actor, true); }
	else { World->DestroyActor(Actor, false, true); }
}

// Pairs in order: the first empty placeholder takes the first dragged asset, and so on. Other
// actors and placeholders that already have an asset id use up none. With three assets dragged and
// two placeholders dropped, the third asset is forgotten at the end.
void FTeskuPlaceDropList::OnActorsDropped(const TArray<AActor*>& Actors)
{
	if (!Dragged.IsEmpty()) { UE_LOG(LogTesku, Log, TEXT("Library drop: %d actor(s) dropped, %d asset(s) dragged."), Actors.Num(), Dragged.Num()); }
	for (AActor* Actor : Actors)
	{
		ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor);
		if (!Placeholder || !IsValid(Placeholder) || Placeholder->IsPendingKillPending() || !Placeholder->AssetId.IsEmpty()) { continue; }
		// Nothing dragged: it stays an empty placeholder that nothing follows.
		if (Dragged.IsEmpty()) { continue; }
		const FTeskuDropAsset Asset = Dragged[0];
		Dragged.RemoveAt(0);
		// Never saved with the level.
		Placeholder->SetFlags(RF_Transient);
		TeskuPlace::DressDropPlaceholder(Placeholder, Asset);
		UE_LOG(LogTesku, Log, TEXT("Library drop: placeholder for \"%s\" (%s) at %s."), *Asset.DisplayName, *Asset.AssetId,
			*TeskuPlace::DropLocationText(Placeholder->GetActorLocation()));
		FTeskuWaitingDrop& Drop = Waiting.AddDefaulted_GetRef();
		Drop.Placeholder = Placeholder;
		// Read by DiscardPlaceholder to log how long the drop took; SpawnDropPlaceholder does not
		// set it.
		Drop.StartedAt = FPlatformTime::Seconds();
		// The start may change Waiting; the drop is found again by its placeholder.
		const TValueOrError<void, FTeskuError> Started = TeskuPlace::StartPlaceDrop(*this, Waiting.Last());
		// The placeholder and its drop stay after a failed start, so that RetryPlaceDrop can pick
		// them up.
		if (Started.HasError()) { Placeholder->SetStatus(Tesku::Private::PlaceDrops::NoStartText(Started.GetError()), true, {}); }
	}
	Dragged.Empty();
}

// Places and starts in one step, or leaves nothing behind: when the start fails, the drop and the
// placeholder are both removed and the caller gets the error. On success the answer holds the
// placeholder's path and, as far as they are known, the job or queue id.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuPlace::SpawnDropPlaceholder(FTeskuPlaceDropList& List, const FTeskuDropAsset& Asset,
	const FTransform& Transform)
{
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	if (!World) { return MakeError(FTeskuError::Service(TEXT("No level is open to place in."), TEXT("no_level"))); }
	FActorSpawnParameters Parameters;
	Parameters.ObjectFlags |= RF_Transient;
	// Without this, geometry overlapping the spot could keep the placeholder from spawning.
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	ATeskuPlaceholder* Placeholder = World->SpawnActor<ATeskuPlaceholder>(ATeskuPlaceholder::StaticClass(), Transform, Parameters);
	if (!Placeholder) { return MakeError(FTeskuError::Service(TEXT("The placeholder could not be placed."), TEXT("spawn_failed"))); }
	DressDropPlaceholder(Placeholder, Asset);
	FTeskuWaitingDrop& Drop = List.Waiting.AddDefaulted_GetRef();
	Drop.Placeholder = Placeholder;
	const TValueOrError<void, FTeskuError> Started = StartPlaceDrop(List, List.Waiting.Last());
	if (Started.HasError())
	{
		// The entry goes before the actor does: once the actor is destroyed its weak pointer gives
		// null and the comparison would no longer match.
		List.Waiting.RemoveAll([Placeholder](const FTeskuWaitingDrop& Each) { return Each.Placeholder.Get() == Placeholder; });
		DestroyWithEditor(Placeholder);
		return MakeError(Started.GetError());
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("placeholder"), Placeholder->GetPathName());
	Answer->SetStringField(TEXT("asset_id"), Placeholder->AssetId);
	Answer->SetBoolField(TEXT("size_known"), Placeholder->bSizeKnown);
	// StartPlaceDrop ends with an Update that may already have removed the drop; the answer then
	// carries no ids.
	if (const FTeskuWaitingDrop* After = List.FindDrop(Placeholder))
	{
		if (!After->JobId.IsEmpty()) { Answer->SetStringField(TEXT("job_id"), After->JobId); }
		if (After->IsQueued())
		{
			Answer->SetBoolField(TEXT("queued"), true);
			Answer->SetStringField(TEXT("queue_id"), After->QueueId);
		}
	}
	Answer->SetStringField(TEXT("message"),
		FString::Printf(TEXT("A placeholder stands where %s goes; the asset takes its place when it arrives."), *Asset.DisplayName));
	return MakeValue(Answer);
}

// Drop must be an entry of List.Waiting. The Update at the end may remove or move that entry, so
// the caller must not use the reference after a successful return. On an error no ticker is added
// and no Update is run.
TValueOrError<void, FTeskuError> TeskuPlace::StartPlaceDrop(FTeskuPlaceDropList& List, FTeskuWaitingDrop& Drop)
{
	ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Drop.Placeholder.Get());
	if (!Placeholder || !IsValid(Placeholder) || Placeholder->IsPendingKillPending())
	{
		return MakeError(FTeskuError::Service(TEXT("The placeholder is gone."), TEXT("no_placeholder")));
	}
	FTeskuLibraryImportChoices Choices;
	Choices.bKeepParts = UTeskuProjectSettings::Get().bKeepPartsOnImport;
	Choices.bSetGround = true;
	Choices.bAlignToSurface = false;
	const USceneComponent* RootComponent = Placeholder->GetRootComponent();
	// The import gets the place where the placeholder stands now, so one that was moved before a
	// retry is imported at its new position.
	Choices.Location = RootComponent ? RootComponent->GetComponentLocation() : FVector::ZeroVector;
	Choices.Rotation = RootComponent ? RootComponent->GetComponentRotation() : FRotator::ZeroRotator;
	Choices.Placeholder = Placeholder->GetPathName();
	const TArray<FString> AssetIds{Placeholder->AssetId};

	FTeskuLibraryService& Service = FTeskuLibraryService::Get();
	if (Service.MustQueueImport())
	{
		// The run may start long after this call, when the user has already deleted the
		// placeholder, so the callback holds it weakly.
		const TWeakObjectPtr<AActor> Weak(Placeholder);
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Queued = Service.QueueImport(AssetIds, false, false, true, FString(), false, true, Choices,
			[Weak](const TSharedRef<FTeskuJob>& Job) { NoteDropJobStarted(Weak, Job); });
		if (Queued.HasError()) { return MakeError(Queued.GetError()); }
		FString QueueId;
		if (Queued.GetValue()) { Queued.GetValue()->TryGetStringField(TEXT("queue_id"), QueueId); }
		// Only the queue id is known at this point; the job id follows through NoteDropJobStarted.
		Drop.QueueId = QueueId;
	}
	else
	{
		const FTeskuLibraryService::FJobResult Started = Service.ImportAssets(AssetIds, false, false, true, FString(), false, true, Choices);
		if (Started.HasError()) { return MakeError(Started.GetError()); }
		Drop.JobId = Started.GetValue()->Id;
	}
	// One ticker serves all the drops of a list, so only the first start adds it. The lambda keeps
	// a reference to List, which must outlive the ticker or be Reset first.
	if (!List.TickerHandle.IsValid())
	{
		List.TickerHandle = FTSTicker::GetCoreTicker().AddTicker(
			FTickerDelegate::CreateLambda([&List](float DeltaTime) { return List.Tick(DeltaTime); }), FTeskuPlaceDropList::TickSeconds);
	}
	// Shows the first real status at once instead of after the 0.25 s of the next tick.
	List.Update();
	return MakeValue();
}

// Starts the import again for placeholders that failed and have an asset id, and returns how many
// started. Of three actors, one still downloading, one refused again and one started, the answer
// is 1.
int32 TeskuPlace::RetryPlaceDrop(FTeskuPlaceDropList& List, const TArray<AActor*>& Actors)
{
	int32 Count = 0;
	for (AActor* Actor : Actors)
	{
		ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor);
		if (!Placeholder || !IsValid(Placeholder) || Placeholder->IsPendingKillPending() || !Placeholder->bFailed || Placeholder->AssetId.IsEmpty())
		{
			continue;
		}
		FTeskuWaitingDrop* Drop = List.FindDrop(Placeholder);
		// Reset forgets the drops but leaves the placeholders standing, so a failed one may have
		// no entry any more.
		if (!Drop)
		{
			Drop = &List.Waiting.AddDefaulted_GetRef();
			Drop->Placeholder = Placeholder;
		}
		// With the old ids left in place, Update would find the ended job or queue entry again and
		// report the old failure.
		Drop->JobId.Reset();
		Drop->QueueId.Reset();
		// Written before the start, because the Update inside StartPlaceDrop puts the newer status
		// over it.
		Placeholder->SetStatus(LOCTEXT("Retrying", "Trying again..."), false, {});
		const TValueOrError<void, FTeskuError> Started = StartPlaceDrop(List, *Drop);
		if (Started.HasError())
		{
			Placeholder->SetStatus(Tesku::Private::PlaceDrops::NoStartText(Started.GetError()), true, {});
			continue;
		}
		++Count;
	}
	return Count;
}

void TeskuPlace::DiscardPlaceholder(AActor* Actor)
{
	FTeskuPlaceDropList& List = PendingPlaceDrops();
	if (const FTeskuWaitingDrop* Drop = List.FindDrop(Actor); Drop && Drop->StartedAt > 0.0)
	{
		UE_LOG(LogTesku, Log, TEXT("Library drop: the asset took its placeholder's place after %.0f ms."), (FPlatformTime::Seconds() - Drop->StartedAt) * 1000.0);
	}
	// Removed while the weak pointer still resolves, and before the destruction, so that a later
	// Update does not take the drop for one whose placeholder the user deleted.
	List.Waiting.RemoveAll([Actor](const FTeskuWaitingDrop& Each) { return Each.Placeholder.Get() == Actor; });
	// An actor of another class only loses its drop and stays in the level.
	if (Cast<ATeskuPlaceholder>(Actor)) { DestroyWithEditor(Actor); }
}

#undef LOCTEXT_NAMESPACE
