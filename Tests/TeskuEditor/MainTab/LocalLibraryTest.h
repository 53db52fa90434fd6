// The local library view's fixture: imported meshes made in memory with their registry tags (no
// package is saved), a view in a shown window laid out so its tiles exist, and readers of its
// tiles, chips and count line.
#pragma once

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "MainPanelTest.h"
#include "Search/TeskuLocalLibrary.h"
#include "UI/Kit/TeskuTileScale.h"
#include "UI/LocalLibrary/STeskuLocalLibrary.h"
#include "UObject/Package.h"
#include "Widgets/Views/STileView.h"

class FLocalLibraryViewTest : public FMainPanelTest
{
protected:
	void SetUp() override
	{
		FMainPanelTest::SetUp();
		FTeskuLocalLibrary::Get().Shutdown();
		TeskuLibraryWidgets::SetTileScale(1.0f, false);
	}

	void TearDown() override
	{
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		View.Reset();
		if (ViewWindow.IsValid() && FSlateApplication::IsInitialized()) { FSlateApplication::Get().DestroyWindowImmediately(ViewWindow.ToSharedRef()); }
		ViewWindow.Reset();
		TeskuLibraryWidgets::SetTileScale(1.0f, false);
		FTeskuLocalLibrary::Get().Shutdown();
		FMainPanelTest::TearDown();
	}

	/** Registry tags of an imported, indexed asset; More adds or replaces tags. */
	static TMap<FName, FString> Tags(const TCHAR* AssetId, const TCHAR* Name, std::initializer_list<TPair<const TCHAR*, const TCHAR*>> More = {})
	{
		TMap<FName, FString> Out = {{TEXT("TeskuAssetId"), AssetId}, {TEXT("TeskuName"), Name}, {TEXT("TeskuIndexVersion"), TEXT("3")},
			{TEXT("TeskuSearchText"), FString(Name).ToLower()}};
		for (const TPair<const TCHAR*, const TCHAR*>& Tag : More) { Out.Add(FName(Tag.Key), Tag.Value); }
		return Out;
	}

	/** A Static Mesh "/Game/Tesku/<Name>.<Name>" in memory with the tags, told to the registry. */
	static UStaticMesh* Imported(const TCHAR* Name, const TMap<FName, FString>& MeshTags)
	{
		UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Tesku/")) + Name));
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(Name), RF_Public | RF_Standalone);
		for (const TPair<FName, FString>& Tag : MeshTags) { UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, Tag.Key, Tag.Value); }
		IAssetRegistry::GetChecked().AssetCreated(Mesh);
		return Mesh;
	}

	static void Retag(UStaticMesh* Mesh, const TCHAR* Tag, const TCHAR* Value)
	{
		UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, Tag, Value);
		IAssetRegistry::GetChecked().AssetTagsFinalized(*Mesh);
	}

	/** The view in a shown window, laid out and ticked once so its tiles are made. */
	STeskuLocalLibrary& MakeView(float Width = 700.0f)
	{
		ViewWindow = SNew(SWindow).ClientSize(FVector2D(Width, 800.0))[SAssignNew(View, STeskuLocalLibrary)];
		FSlateApplication::Get().AddWindow(ViewWindow.ToSharedRef());
		Refresh();
		return *View;
	}

	void Refresh() const
	{
		FSlateApplication::Get().ArrangeWindow(ViewWindow.ToSharedRef());
		FSlateApplication::Get().Tick();
		FSlateApplication::Get().ArrangeWindow(ViewWindow.ToSharedRef());
	}

	TSharedPtr<SWidget> FindIn(const FString& Id) const { return TeskuUi::FindTagged(View.ToSharedRef(), Id); }

	bool ShowsIn(const FString& Id) const
	{
		for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(View.ToSharedRef(), Id))
		{
			if (Tagged.Id == Id) { return Tagged.bVisible; }
		}
		return false;
	}

	/** The tiles' names in order. */
	std::string Names() const
	{
		TArray<FString> Out;
		for (const TSharedPtr<FTeskuLocalTile>& Tile : View->GetTiles()) { Out.Add(Tile->Asset.Name); }
		return Utf8(FString::Join(Out, TEXT(",")));
	}

	std::string Count() const { return Utf8(View->CountText().ToString()); }

	/** The tile of that name, or null. */
	TSharedPtr<FTeskuLocalTile> TileNamed(const TCHAR* Name) const
	{
		for (const TSharedPtr<FTeskuLocalTile>& Tile : View->GetTiles())
		{
			if (Tile->Asset.Name == Name) { return Tile; }
		}
		return nullptr;
	}

	void Select(std::initializer_list<const TCHAR*> TileNames) const
	{
		View->GetTileView()->ClearSelection();
		for (const TCHAR* Name : TileNames) { View->GetTileView()->SetItemSelection(TileNamed(Name), true); }
	}

	TSharedPtr<SWindow> ViewWindow;
	TSharedPtr<STeskuLocalLibrary> View;
};
