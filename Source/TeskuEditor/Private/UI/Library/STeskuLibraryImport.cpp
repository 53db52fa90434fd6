// The Library tab bringing assets in: the import request (at the camera's point when placing), the
// import settings, tiles dragged into the level (placeholders for what must download first), and
// updates of imported assets to their newer versions.
#include "UI/Library/STeskuLibrary.h"

#include "Api/TeskuAssetModel.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "DragAndDrop/DecoratedDragDropOp.h"
#include "Jobs/TeskuJobManager.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuTileDragOp.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UObject/Class.h"
#include "UObject/SoftObjectPath.h"
#include "Widgets/Views/STileView.h"

#define LOCTEXT_NAMESPACE "STeskuLibrary"

namespace Tesku::Private::LibraryImport
{
	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const FString& Value : Values) { Out.Add(MakeShared<FJsonValueString>(Value)); }
		return Out;
	}

	/** The asset entry of an actor class: dropped in the level, it places one of those actors. */
	FAssetData ClassEntry(const UClass* Class)
	{
		return FAssetData(FName(*Class->GetPackageName()), FName(TEXT("/Script")), Class->GetFName(),
			FTopLevelAssetPath(FName(TEXT("/Script/CoreUObject")), FName(TEXT("Class"))), TMap<FName, FString>(), 0);
	}

	TArray<TSharedPtr<FJsonValue>> Numbers(std::initializer_list<double> Values)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const double Value : Values) { Out.Add(MakeShared<FJsonValueNumber>(Value)); }
		return Out;
	}
}

uint8 STeskuLibrary::DragKindOf(const FTeskuAssetModel& Asset, const FString& Kind)
{
	if (Kind.Equals(FTeskuLibraryService::KindMaterial(), ESearchCase::IgnoreCase)) { return 2; }
	return Asset.bHasUsd && Asset.IsMinted() ? 1 : 0;
}

void STeskuLibrary::RequestImport(const TArray<FString>& AssetIds)
{
	using namespace Tesku::Private::LibraryImport;
	if (AssetIds.Num() == 0) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_ids"), Strings(AssetIds));
	Params->SetBoolField(TEXT("auto_place"), AssetIds.Num() > 1);
	Params->SetBoolField(TEXT("spawn"), bPlaceInLevel);
	// A busy library queues the import rather than refusing it.
	Params->SetBoolField(TEXT("queue"), true);
	if (bPlaceInLevel)
	{
		if (const TOptional<FTransform> At = TeskuPlace::TraceInFrontOfCamera())
		{
			const FVector Metres = At->GetTranslation() / 100.0;
			Params->SetArrayField(TEXT("location"), Numbers({Metres.X, Metres.Y, Metres.Z}));
			// Placed upright: only the camera's heading is kept.
			Params->SetArrayField(TEXT("rotation_deg"), Numbers({0.0, 0.0, At->Rotator().Yaw}));
		}
	}
	RunCommand(TEXT("import_assets"), Params);
}

FText STeskuLibrary::ImportButtonText() const
{
	const int32 Selected = TileView.IsValid() ? TileView->GetNumItemsSelected() : 0;
	return Selected > 0 ? FText::Format(LOCTEXT("ImportN", "Import {0}"), FText::AsNumber(Selected)) : LOCTEXT("ImportNone", "Import");
}

bool STeskuLibrary::CanImport() const
{
	return IsLibraryIdle() && TileView.IsValid() && TileView->GetNumItemsSelected() > 0;
}

FReply STeskuLibrary::OnImportClicked()
{
	RequestImport(SelectedAssetIds());
	return FReply::Handled();
}

void STeskuLibrary::OnTileDoubleClick(TSharedPtr<FTeskuLibraryTile> Tile)
{
	if (!Tile.IsValid() || !IsLibraryIdle()) { return; }
	RequestImport({Tile->Id});
}

void STeskuLibrary::SetImportSetting(const FString& Key, bool bValue)
{
	const TSharedRef<FJsonObject> Values = MakeShared<FJsonObject>();
	Values->SetBoolField(Key, bValue);
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetObjectField(TEXT("values"), Values);
	RunCommand(TEXT("set_settings"), Params);
}

void STeskuLibrary::RequestUpdate(const TArray<FString>& AssetIds)
{
	using namespace Tesku::Private::LibraryImport;
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	if (AssetIds.Num() > 0) { Params->SetArrayField(TEXT("asset_ids"), Strings(AssetIds)); }
	RunCommand(TEXT("update_assets"), Params);
}

FReply STeskuLibrary::OnUpdateAllClicked()
{
	const FText Question = FText::Format(LOCTEXT("UpdateAllAsk", "Bring in the newer version of {0} {0}|plural(one=asset,other=assets) over the one here? Every actor using {0}|plural(one=it,other=them) shows the new version. Unreal cannot undo an import."),
		FFormatArgumentValue(UpdateCount));
	if (TeskuUi::Confirm(FText::GetEmpty(), Question, EAppMsgType::OkCancel) != EAppReturnType::Ok) { return FReply::Handled(); }
	// Without ids the tool updates every asset that has a newer version.
	RequestUpdate({});
	return FReply::Handled();
}

FReply STeskuLibrary::OnTileDragDetected(const FGeometry& Geometry, const FPointerEvent& Event, TSharedPtr<FTeskuLibraryTile> Tile)
{
	using namespace Tesku::Private::LibraryImport;
	if (!Tile.IsValid() || !TileView.IsValid()) { return FReply::Unhandled(); }
	// A tile dragged from outside the selection goes alone.
	TArray<TSharedPtr<FTeskuLibraryTile>> Dragged = TileView->GetSelectedItems();
	if (!Dragged.Contains(Tile)) { Dragged = {Tile}; }

	TArray<FAssetData> Assets;
	TArray<FString> Ids;
	TArray<FTeskuDropAsset> Drops;
	FText Refusal;
	for (const TSharedPtr<FTeskuLibraryTile>& Each : Dragged)
	{
		if (!Each.IsValid()) { continue; }
		const FAssetData Local = Each->LocalPath.IsEmpty() ? FAssetData() : IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Each->LocalPath), false);
		if (Local.IsValid())
		{
			Assets.Add(Local);
			Ids.Add(Each->Id);
			continue;
		}
		// The last tile that cannot be placed decides the message.
		if (Each->bMaterial)
		{
			Refusal = LOCTEXT("DragMaterial", "A material is not placed in the level: import it, then put it on meshes (library_material).");
			continue;
		}
		if (Each->bPending)
		{
			Refusal = LOCTEXT("DragMinting", "Still minting: it can be placed once Tesku has given it its real-world size and physics.");
			continue;
		}
		Drops.Add(TeskuPlace::FindDropAsset(Each->Id));
		Assets.Add(ClassEntry(ATeskuPlaceholder::StaticClass()));
		Ids.Add(Each->Id);
	}
	if (Assets.Num() == 0)
	{
		return FReply::Handled().BeginDragDrop(FDecoratedDragDropOp::New(Refusal, FAppStyle::GetBrush(TEXT("Icons.Error"))));
	}
	const int32 Later = Drops.Num();
	const int32 Now = Assets.Num() - Later;
	const FText Label = Later == 0 ? LOCTEXT("DragPlace", "Drop to place")
		: Now > 0 ? FText::Format(LOCTEXT("DragMixed", "{0} placed now, {1} downloaded first (a placeholder stands in)."), FText::AsNumber(Now), FText::AsNumber(Later))
		: FText::Format(LOCTEXT("DragDownload", "Drop to download and place: a placeholder stands in until {0}|plural(one=it arrives,other=each arrives)."), FFormatArgumentValue(Later));
	// The next level drop spawns a placeholder for each of these, in order.
	PendingPlaceDrops().SetDraggedAssets(MoveTemp(Drops));
	return FReply::Handled().BeginDragDrop(FTeskuTileDragOp::New(MoveTemp(Assets), MoveTemp(Ids), Label));
}

#undef LOCTEXT_NAMESPACE
