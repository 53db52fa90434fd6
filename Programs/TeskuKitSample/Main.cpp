// TeskuKitSample [page.html]: the kit's sample window, laid out headless and saved as a snapshot
// page (default Saved/TeskuKitSample.html under the current folder).
#include "CoreMinimal.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateTypes.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Guid.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuProjectsCache.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "UI/Kit/TeskuCostLine.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuTileDragOp.h"
#include "UI/Kit/TeskuTileScale.h"
#include "UI/Kit/TeskuTransferOverlay.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Swaps in a new credits object under the state's lock, so a reader that takes the same lock
	// sees either the old balance or the new one. Fields the old object held are gone, as only
	// total_credits is set. The cast is exact for balances up to 2 to the power 53, since the
	// field is a double.
	void SetBalance(int64 Balance)
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock Lock(&State.Lock);
		State.Credits = MakeShared<FJsonObject>();
		State.Credits->SetNumberField(TEXT("total_credits"), (double)Balance);
	}

	TSharedRef<SWidget> Heading(const TCHAR* Text)
	{
		return SNew(STextBlock).Text(FText::FromString(Text)).ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.InkSecondary")));
	}

	// Finds the colours by walking the style's keys instead of a fixed list, so a colour added to
	// the style under the same prefix shows up here with no change to this code.
	TSharedRef<SWidget> Swatches()
	{
		TSharedRef<SWrapBox> Box = SNew(SWrapBox).PreferredSize(560.0f);
		for (const FName& Key : FTeskuStyle::Get().GetStyleKeys())
		{
			const FString Name = Key.ToString();
			// The prefix is 13 characters long and RightChop(13) below cuts exactly that much,
			// turning Tesku.Colors.Ink into Ink. The two have to change together.
			if (!Name.StartsWith(TEXT("Tesku.Colors."))) { continue; }
			Box->AddSlot().Padding(2.0f)
			[
				SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip"))).BorderBackgroundColor(FTeskuStyle::Get().GetColor(Key)).Padding(FMargin(6.0f, 2.0f))
				[
					SNew(STextBlock).Text(FText::FromString(Name.RightChop(13))).ColorAndOpacity(FLinearColor::Black)
				]
			];
		}
		return Box;
	}

	// Prefix and name are joined as they are to form the brush key, so the prefix must bring its
	// own final dot, as Tesku.Icon. and Tesku.Glyph. do.
	TSharedRef<SWidget> Pictures(const FString& Prefix, const TArray<const TCHAR*>& Names)
	{
		TSharedRef<SWrapBox> Box = SNew(SWrapBox).PreferredSize(560.0f);
		for (const TCHAR* Name : Names)
		{
			Box->AddSlot().Padding(3.0f)[SNew(SImage).Image(FTeskuStyle::Get().GetBrush(FName(*(Prefix + Name))))];
		}
		return Box;
	}

	TSharedRef<SWidget> Chips()
	{
		const FCheckBoxStyle* Chip = &FTeskuStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("Tesku.ChipToggle"));
		TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox);
		const TCHAR* const Labels[] = {TEXT("storage 12"), TEXT("light 3"), TEXT("wood 7")};
		// The bound has to match the number of labels. Only the first chip is checked, which puts
		// both states on the page, and the tags run from Sample.Chip.0 to Sample.Chip.2.
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Row->AddSlot().AutoWidth().Padding(2.0f)
			[
				TeskuUi::Tag(SNew(SCheckBox).Style(Chip).IsChecked(Index == 0 ? ECheckBoxState::Checked : ECheckBoxState::Unchecked)
					[SNew(STextBlock).Text(FText::FromString(Labels[Index]))], FString::Printf(TEXT("Sample.Chip.%d"), Index))
			];
		}
		return Row;
	}

	/** A chip bar of three facets, wood on, with a row long enough to hide one value. */
	TSharedRef<SWidget> ChipBar()
	{
		auto Facet = [](const TCHAR* Key, const TCHAR* Label, const TArray<TPair<const TCHAR*, int32>>& Values)
		{
			FTeskuChipFacet Made;
			Made.Key = Key;
			Made.Label = FText::FromString(Label);
			for (const TPair<const TCHAR*, int32>& Value : Values) { Made.Values.Add({Value.Key, Value.Value}); }
			return Made;
		};
		FTeskuChipCallbacks Callbacks;
		// The facet key is ignored and the value alone decides; that is enough here because wood
		// occurs in just one of the three facets.
		Callbacks.IsActive = [](const FString&, const FString& Value) { return Value == TEXT("wood"); };
		Callbacks.Toggle = [](const FString&, const FString&) {};
		// Each facet reports itself as collapsed, and ToggleExpanded does nothing, so the long
		// material row cannot open up on the page.
		Callbacks.IsExpanded = [](const FString&) { return false; };
		Callbacks.ToggleExpanded = [](const FString&) {};
		return TeskuLibraryWidgets::MakeChipBar(TEXT("Sample"), {
			Facet(TEXT("category"), TEXT("Category"), {{TEXT("seating"), 12}, {TEXT("lighting"), 7}, {TEXT("storage"), 3}}),
			Facet(TEXT("material"), TEXT("Material"), {{TEXT("wood"), 9}, {TEXT("metal"), 8}, {TEXT("glass"), 5}, {TEXT("stainless_steel"), 3},
				{TEXT("fabric"), 2}, {TEXT("leather"), 2}, {TEXT("stone"), 1}}),
			Facet(TEXT("sim_ready"), TEXT("Sim-ready"), {{TEXT("sim_ready"), 20}, {TEXT("not_yet"), 4}, {TEXT("material"), 2}}),
		}, Callbacks);
	}

	/** A model with every detail, and a material, in a cache of their own. */
	void UseSampleLibrary(const FString& CacheDir)
	{
		// Builds one asset from literals. The enrichment is attached only when its JSON parses, so
		// a typing mistake in the text below gives an asset without details and no error. The
		// constant date keeps that field the same in every run.
		auto Asset = [](const TCHAR* Id, const TCHAR* Name, const TCHAR* Enrichment)
		{
			FTeskuAssetModel Made;
			Made.AssetId = Id;
			Made.Name = Name;
			Made.RawName = Name;
			Made.EnrichedStatus = TEXT("succeeded");
			Made.CreatedAt = FDateTime(2025, 3, 5, 10, 0, 0);
			TSharedPtr<FJsonObject> Parsed;
			if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Enrichment)), Parsed)) { Made.Enrichment = Parsed; }
			return Made;
		};
		FTeskuProjectsCache Cache;
		// The reference points into Cache.Projects, so adding another project while it is in use
		// could leave it dangling.
		FTeskuProjectModel& Project = Cache.Projects.AddDefaulted_GetRef();
		Project.Id = TEXT("sample");
		Project.Name = TEXT("Kitchen props");
		Project.bAssetsLoaded = true;
		Project.Assets.Add(Asset(TEXT("chair"), TEXT("Oak kitchen chair"),
			TEXT("{\"description_short\": \"A sturdy oak chair with a woven seat.\", \"category\": \"Seating\", \"subcategory\": \"Chairs\",")
			TEXT(" \"tags\": [\"oak\", \"kitchen\"], \"materials\": [{\"material_class\": \"wood\", \"finish\": \"matte\"}, {\"material_class\": \"fabric\"}],")
			TEXT(" \"placements\": [\"floor\"], \"dimensions\": {\"width_meters\": 0.45, \"depth_meters\": 0.5, \"height_meters\": 0.95}}")));
		// An empty object parses successfully, so this asset has an enrichment object with no
		// fields in it, unlike one whose text failed to parse.
		Project.Assets.Add(Asset(TEXT("tiles"), TEXT("Terracotta tiles"), TEXT("{}")));
		// Set by hand, so it has to follow the number of Add calls above.
		Project.AssetCount = 2;
		// The file is saved first, then the cache_dir setting is pointed at its folder, and only
		// then is the library service reset, so the sample is in place before the service starts
		// over. Kinds and the favourite are given after the reset, which could otherwise discard
		// them.
		Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json")));
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		FTeskuLibraryService::Get().Reset();
		FTeskuLibraryService::Get().NoteKinds({{TEXT("tiles"), true}, {TEXT("chair"), false}});
		FTeskuLibraryService::Get().SetFavourite(TEXT("chair"), true);
	}

	// The id has to be one that UseSampleLibrary put into the cache. The fixed box gives both
	// cards the same area whatever their content.
	TSharedRef<SWidget> Card(const TCHAR* Id)
	{
		return SNew(SBox).WidthOverride(560.0f).HeightOverride(520.0f)
		[
			SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile")))[SNew(STeskuAssetCard).AssetId(Id)]
		];
	}
}

namespace
{
	/** Library tiles in each transfer state: the badge, the progress panel and the failed marker. */
	TSharedRef<SWidget> LibraryTiles()
	{
		// The transfer states are registered before the tiles that show them are built. Only the
		// downloading one has a fraction, 0.42; the others pass -1, and only the failed one has a
		// message.
		FTeskuLibraryService& Library = FTeskuLibraryService::Get();
		Library.SetTransfer(TEXT("sample.queued"), ETeskuTransferState::Queued, -1.0f, FString());
		Library.SetTransfer(TEXT("sample.loading"), ETeskuTransferState::Downloading, 0.42f, FString());
		Library.SetTransfer(TEXT("sample.importing"), ETeskuTransferState::Importing, -1.0f, FString());
		Library.SetTransfer(TEXT("sample.failed"), ETeskuTransferState::Failed, -1.0f, TEXT("The package would not download."));
		TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox);
		// These ids have to match the ones registered above. No transfer is registered for
		// sample.cloud, so it shows the tile that is simply not imported.
		for (const TCHAR* Id : {TEXT("sample.cloud"), TEXT("sample.queued"), TEXT("sample.loading"), TEXT("sample.importing"), TEXT("sample.failed")})
		{
			Row->AddSlot().AutoWidth().Padding(2.0f)
			[
				SNew(SBox).WidthOverride(110.0f).HeightOverride(110.0f)
				[
					SNew(SOverlay)
					+ SOverlay::Slot()[SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile")))]
					+ SOverlay::Slot().HAlign(HAlign_Left).VAlign(VAlign_Top).Padding(4.0f)[TeskuLibraryWidgets::MakeNotInProjectBadge(Id, true)]
					+ SOverlay::Slot()[TeskuLibraryWidgets::MakeTransferOverlay(Id)]
				]
			];
		}
		return Row;
	}
}

// Sets up Slate, the style and the sample data, builds the window, lays it out, saves it and takes
// everything down again. Returns 0 when the page was written and 1 when it was not.
int main(int ArgC, char** ArgV)
{
	const FString Page = ArgC > 1 ? FString(UTF8_TO_TCHAR(ArgV[1])) : FPaths::ConvertRelativePathToFull(TEXT("Saved/TeskuKitSample.html"));
	// Slate and the style come first, because the widgets built below look up brushes and colours
	// while they are constructed.
	FSlateApplication::Create();
	FTeskuStyle::Create();
	// 12500 lies between the sample costs of 120 and 15000 used below, so one balance serves both
	// the covered and the short cost line.
	SetBalance(12500);
	// A new GUID gives each run a folder of its own, so parallel runs do not share a cache and the
	// folder can be deleted whole at the end.
	const FString CacheDir = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-kit-sample-") + FGuid::NewGuid().ToString());
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	UseSampleLibrary(CacheDir);

	// The whole tree is one expression, and the asset cards inside it name assets of the sample
	// library, so UseSampleLibrary has to have run by now.
	TSharedRef<SWindow> Window = SNew(SWindow).Title(FText::FromString(TEXT("Tesku kit"))).ClientSize(FVector2D(1200.0, 1400.0))
	[
		SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Thumb"))).Padding(12.0f)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).Padding(0.0f, 0.0f, 12.0f, 0.0f)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 8.0f)
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(SImage).Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Mark")))]
					+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(8.0f, 0.0f)
					[
						SNew(STextBlock).Text(FText::FromString(TEXT("Tesku interface kit"))).ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Ink")))
					]
				]
				+ SVerticalBox::Slot().AutoHeight()[Heading(TEXT("Colours"))]
				+ SVerticalBox::Slot().AutoHeight()[Swatches()]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Icons"))]
				+ SVerticalBox::Slot().AutoHeight()[Pictures(TEXT("Tesku.Icon."), FTeskuStyle::IconNames())]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Category glyphs"))]
				+ SVerticalBox::Slot().AutoHeight()[Pictures(TEXT("Tesku.Glyph."), FTeskuStyle::GlyphNames())]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Filter chips"))]
				+ SVerticalBox::Slot().AutoHeight()[Chips()]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Cost lines: covered, short, unknown"))]
				+ SVerticalBox::Slot().AutoHeight()[TeskuUi::MakeCostLine(TEXT("Sample.Enough"), []() { return (int64)120; }, FText::FromString(TEXT("retexture")))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SBox).WidthOverride(300.0f)
					[
						TeskuUi::MakeCostLine(TEXT("Sample.Short"), []() { return (int64)15000; }, FText::FromString(TEXT("create this asset")))
					]
				]
				+ SVerticalBox::Slot().AutoHeight()[TeskuUi::MakeCostLine(TEXT("Sample.Unknown"), []() { return (int64)-1; }, FText::FromString(TEXT("generate")))]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Chip bar"))]
				+ SVerticalBox::Slot().AutoHeight()[ChipBar()]
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[Heading(TEXT("Asset cards: a model, a material"))]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 4.0f, 0.0f, 8.0f)[Card(TEXT("chair"))]
				+ SVerticalBox::Slot().AutoHeight()[Card(TEXT("tiles"))]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Image picker"))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					TeskuUi::MakeImagePicker(TEXT("Sample.Image"), FText::FromString(TEXT("Path to an image")), FText::FromString(TEXT("The condition image")),
						[]() { return FString(TEXT("C:/Pictures/chair.png")); }, [](const FString&) {})
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Library tiles: not imported, queued, downloading, importing, failed"))]
				+ SVerticalBox::Slot().AutoHeight()[LibraryTiles()]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 4.0f, 0.0f, 0.0f)[TeskuLibraryWidgets::MakeScaleSlider(TEXT("Sample.TileSize"))]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 8.0f, 0.0f, 0.0f)[Heading(TEXT("Tile drag"))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					FTeskuTileDragOp::New({}, {TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e")},
						FText::FromString(TEXT("Drop to download and place: a placeholder stands in until each arrives.")))->GetDefaultDecorator().ToSharedRef()
				]
			]
		]
	];
	FSlateApplication::Get().AddWindow(Window);
	FSlateApplication::Get().ArrangeWindow(Window);
	// Wrapped text takes its width from the first pass.
	FSlateApplication::Get().ArrangeWindow(Window);
	// The result is kept instead of returned at once, so that the clean-up below runs after a
	// failed save too.
	const bool bSaved = FWidgetSnapshot::SaveHtml(Window, Page);
	// The override goes before the folder does, so the configuration does not name a cache folder
	// that has been deleted.
	FTeskuConfig::ClearRuntimeOverrides();
	IFileManager::Get().DeleteDirectory(*CacheDir, false, true);
	// Taken down in the reverse of the order they were created.
	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	if (!bSaved)
	{
		fprintf(stderr, "Could not write %s\n", TCHAR_TO_UTF8(*Page));
		return 1;
	}
	printf("%s\n", TCHAR_TO_UTF8(*Page));
	return 0;
}
