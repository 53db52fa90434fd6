// LibraryWidgetsBenchmark: the library widgets over a cache of 20,000 assets in a headless editor:
// one chip toggle (the filter pass, the chip counts and the chip bar built again) and one asset card
// rebuilt while 500 assets are imported; a keystroke of the local library view over 2,000 imported
// meshes, and the palette's local rows over the whole cache.
//   LibraryWidgetsBenchmark [assets]   (default 20000)
#include "CoreMinimal.h"

#include <cstdio>
#include <cstdlib>
#include "AssetRegistry/IAssetRegistry.h"
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "Dom/JsonObject.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Editor/EditorBoot.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "LibraryBenchmarkAccount.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuProjectsCache.h"
#include "Testing/PathsTesting.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "UI/Library/STeskuLibrary.h"
#include "UI/LocalLibrary/STeskuLocalLibrary.h"
#include "UI/Windows/STeskuPalette.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UObject/Package.h"

namespace
{
	using LibraryBenchmarkAccount::Milliseconds;

	const TCHAR* const Materials[] = {TEXT("wood"), TEXT("metal"), TEXT("glass"), TEXT("fabric"), TEXT("stone"), TEXT("plastic"), TEXT("leather")};
	const TCHAR* const Categories[] = {TEXT("Seating"), TEXT("Table"), TEXT("Lighting"), TEXT("Storage"), TEXT("Decor")};

	/** A benchmark asset with a category, two materials and a size. */
	FTeskuAssetModel Described(int32 Index)
	{
		FTeskuAssetModel Made = LibraryBenchmarkAccount::Asset(Index);
		const FString Text = FString::Printf(TEXT("{\"category\": \"%s\", \"materials\": [{\"material_class\": \"%s\"}, {\"material_class\": \"%s\"}],")
			TEXT(" \"dimensions\": {\"width_meters\": %g, \"depth_meters\": 0.4, \"height_meters\": 0.8}}"),
			Categories[Index % 5], Materials[Index % 7], Materials[(Index / 7) % 7], 0.1 + (Index % 20) * 0.1);
		TSharedPtr<FJsonObject> Enrichment;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Enrichment);
		Made.Enrichment = Enrichment;
		return Made;
	}
}

int main(int ArgC, char** ArgV)
{
	const int32 AssetCount = ArgC > 1 ? FMath::Max(1, std::atoi(ArgV[1])) : 20000;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-library-widgets-benchmark-") + FGuid::NewGuid().ToString());
	const FString CacheDir = FPaths::Combine(Root, TEXT("cache"));
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	UE::Testing::SetProjectDir(Root);
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FSlateApplication::Create();
	FTeskuStyle::Create();
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}, {TEXT("downloads_dir"), FPaths::Combine(Root, TEXT("downloads"))}});

	FTeskuProjectsCache Cache;
	FTeskuProjectModel& Project = Cache.Projects.AddDefaulted_GetRef();
	Project.Id = TEXT("project-000");
	Project.Name = TEXT("Everything");
	Project.bAssetsLoaded = true;
	for (int32 Index = 0; Index < AssetCount; ++Index) { Project.Assets.Add(Described(Index)); }
	Project.AssetCount = AssetCount;
	Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json")));

	// The tiles' facet values, made once as the tab's rebuild makes them.
	TArray<FTeskuFacetValues> Facets;
	Facets.Reserve(AssetCount);
	for (const FTeskuAssetModel& Asset : Project.Assets) { Facets.Add(STeskuLibrary::FacetValuesOf(TeskuLibraryWidgets::ChipFactsOf(Asset), false, Asset.IsMinted())); }
	TArray<const FTeskuFacetValues*> Tiles;
	for (const FTeskuFacetValues& Each : Facets) { Tiles.Add(&Each); }
	FTeskuActiveChips Chips;
	FTeskuChipCallbacks Callbacks;
	Callbacks.IsActive = [&Chips](const FString& Key, const FString& Value) { return Chips.Contains(Key) && Chips[Key].Contains(Value); };
	Callbacks.Toggle = [](const FString&, const FString&) {};
	Callbacks.IsExpanded = [](const FString&) { return false; };
	Callbacks.ToggleExpanded = [](const FString&) {};
	int32 Shown = 0;
	bool bOn = false;
	// The tab numbers the facet values once per tile rebuild; a toggle passes and counts through that.
	FTeskuFacetIndex Index(Tiles);
	// Each round below is one step of the game thread, as the widgets run there.
	UE::Benchmarks::FStallMeter Meter;
	auto Step = [&Meter](const char* Name, auto Work) { return [&Meter, Name, Work]() { Meter.Measure(Name, Work); }; };
	TArray<int32> AllPlaces;
	for (int32 Place = 0; Place < Tiles.Num(); ++Place) { AllPlaces.Add(Place); }
	const double ToggleMs = Milliseconds(Step("chip toggle: filter, counts and bar", [&]()
		{
			bOn = !bOn;
			if (bOn) { Chips.FindOrAdd(TEXT("material")).Add(TEXT("wood")); }
			else { Chips.FindOrAdd(TEXT("material")).Remove(TEXT("wood")); }
			Index.SetChips(Chips);
			Shown = 0;
			for (const int32 Place : AllPlaces) { Shown += Index.PassesChips(Place) ? 1 : 0; }
			const TArray<FTeskuChipFacet> Rows = Index.Count(AllPlaces, STeskuLibrary::ChipFacetNames());
			TeskuLibraryWidgets::MakeChipBar(TEXT("Library"), Rows, Callbacks);
		}), 10);

	// 500 imported assets: the card asks for all of them and for the updates on every rebuild.
	TMap<FString, FString> Imported;
	for (int32 Index = 0; Index < FMath::Min(500, AssetCount); ++Index)
	{
		Imported.Add(Project.Assets[Index].AssetId, FString::Printf(TEXT("/Game/Tesku/Bench/SM_%d.SM_%d"), Index, Index));
	}
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	Library.FindImportedAssetsHook = [&Imported]() { return Imported; };
	const FString CardId = Project.Assets[AssetCount / 2].AssetId;
	STeskuAssetCard::Open(CardId);
	const double CardMs = Milliseconds(Step("asset card rebuilt on a library change", [&Library]() { Library.OnChanged.Broadcast(); }), 10);

	// 2,000 imported meshes in memory with their registry tags; the view runs its whole query per keystroke.
	constexpr int32 LocalCount = 2000;
	FTeskuSearchIndex::RegisterTags();
	for (int32 Index = 0; Index < LocalCount; ++Index)
	{
		const FTeskuAssetModel& Asset = Project.Assets[Index % AssetCount];
		const FString Name = FString::Printf(TEXT("SM_Local_%d"), Index);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/Tesku/Bench/") + Name)), FName(*Name), RF_Public | RF_Standalone);
		const TPair<const TCHAR*, FString> Tags[] = {{TEXT("TeskuAssetId"), Asset.AssetId}, {TEXT("TeskuName"), Asset.Name},
			{TEXT("TeskuSearchText"), Asset.SearchText}, {TEXT("TeskuIndexVersion"), TEXT("3")}, {TEXT("TeskuCategory"), Categories[Index % 5]},
			{TEXT("TeskuMaterials"), Materials[Index % 7]}, {TEXT("TeskuSizeCm"), FString::FromInt(20 + Index % 200)}};
		for (const TPair<const TCHAR*, FString>& Tag : Tags) { UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, Tag.Key, Tag.Value); }
		IAssetRegistry::GetChecked().AssetCreated(Mesh);
	}
	const TSharedRef<STeskuLocalLibrary> Local = SNew(STeskuLocalLibrary);
	int32 Keystroke = 0;
	const double LocalMs = Milliseconds(Step("local view keystroke", [&Local, &Keystroke]() { Local->SetSearchText(++Keystroke % 2 ? TEXT("oak ch") : TEXT("oak c")); }), 10);
	const int32 LocalShown = Local->GetTiles().Num();

	// The palette's rows for a typed query: the local index first, then the cached library.
	Library.GetCache().Projects = Cache.Projects;
	int32 PaletteRows = 0;
	const double PaletteMs = Milliseconds(Step("palette rows for two words", [&PaletteRows]() { PaletteRows = STeskuPalette::FindLocalRows(TEXT("rusty lamp"), 30).Num(); }), 10);
	// The first keystroke after a library change pays for what the library alone decides; later
	// ones, typed on, only for the words.
	const double PaletteChangedMs = Milliseconds(Step("palette rows after a library change", [&Library]()
		{
			Library.GetCache();
			STeskuPalette::FindLocalRows(TEXT("rusty lamp"), 30);
		}), 3);
	int32 Typed = 0;
	const double PaletteTypedMs = Milliseconds(Step("palette keystroke", [&Typed]() { STeskuPalette::FindLocalRows(++Typed % 2 ? TEXT("rusty la") : TEXT("rusty lam"), 30); }), 10);

	std::printf("Library of %d assets, %d imported\n", AssetCount, Imported.Num());
	std::printf("  chip toggle: filter, counts and bar (%d shown): %8.2f ms\n", Shown, ToggleMs);
	std::printf("  asset card rebuilt on a library change:      %8.2f ms\n", CardMs);
	std::printf("  local view keystroke over %d imported (%d shown): %8.2f ms\n", LocalCount, LocalShown, LocalMs);
	std::printf("  palette rows for two words (%d rows):        %8.2f ms\n", PaletteRows, PaletteMs);
	std::printf("    first call after a library change:         %8.2f ms\n", PaletteChangedMs);
	std::printf("    keystroke typed on:                        %8.2f ms\n", PaletteTypedMs);
	std::printf("  peak memory %.1f MiB\n", UE::Benchmarks::PeakMiB());
	Meter.Print();

	STeskuAssetCard::Close();
	FTeskuLocalLibrary::Get().Shutdown();
	Library.GetCache().Projects.Reset();
	Library.FindImportedAssetsHook = nullptr;
	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	UE::Editor::Shutdown();
	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
