// The asset card's window and widget: one window at most, its content rebuilt whole from the card
// record on every library change and after every action it runs.
#include "UI/Windows/STeskuAssetCard.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuLibraryTools.h"
#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "UObject/SoftObjectPath.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuAssetCard"

namespace Tesku::Private::AssetCardView
{
	// Weak, so these never keep a closed window alive: once the user closes it and the card is
	// released, Pin fails and Open builds a new one.
	TWeakPtr<STeskuAssetCard> GOpenCard;
	TWeakPtr<SWindow> GOpenWindow;

	// A missing key gives an empty string, so callers treat an absent value and an empty one
	// alike.
	FString Str(const FJsonObject& Card, const TCHAR* Key)
	{
		FString Value;
		Card.TryGetStringField(Key, Value);
		return Value;
	}

	bool Flag(const FJsonObject& Card, const TCHAR* Key)
	{
		bool bValue = false;
		Card.TryGetBoolField(Key, bValue);
		return bValue;
	}

	// Entries that cannot be read as text are skipped. A missing or empty array gives an empty
	// string, for which AddRow makes no row.
	FString Joined(const FJsonObject& Card, const TCHAR* Key)
	{
		TArray<FString> Parts;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Card.TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				FString Text;
				if (Value.IsValid() && Value->TryGetString(Text)) { Parts.Add(Text); }
			}
		}
		return FString::Join(Parts, TEXT(", "));
	}

	// The unit is chosen before rounding: 1.0 stays in metres, while 0.45 is shown as 45
	// centimetres.
	FString LengthText(double Metres)
	{
		return Metres >= 1.0 ? TeskuUi::Number(Metres, 2, 2) + TEXT(" m") : TeskuUi::Number(Metres * 100.0) + TEXT(" cm");
	}

	/** "W wide, D deep, H high" of exactly three numbers; empty otherwise. */
	FText DimensionsText(const FJsonObject& Card)
	{
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Card.TryGetArrayField(TEXT("dimensions_m"), Values) || Values->Num() != 3) { return FText::GetEmpty(); }
		double Sides[3] = {0.0, 0.0, 0.0};
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// One bad entry drops the whole text, since two sides without the third would mislead.
			// The type test is strict: a number sent as a string is refused too.
			if (!(*Values)[Index].IsValid() || (*Values)[Index]->Type != EJson::Number) { return FText::GetEmpty(); }
			Sides[Index] = (*Values)[Index]->AsNumber();
		}
		return FText::Format(LOCTEXT("Dimensions", "{0} wide, {1} deep, {2} high"), FText::FromString(LengthText(Sides[0])),
			FText::FromString(LengthText(Sides[1])), FText::FromString(LengthText(Sides[2])));
	}

	FText MassText(const FJsonObject& Card, bool bImported)
	{
		double Mass = 0.0;
		// Zero or less counts as unknown. An asset not imported yet then gets the explanation
		// below, while an imported one gets an empty text and so no row. From 10 kg up the number
		// takes the default format; 3.2 kg asks for one decimal.
		if (Card.TryGetNumberField(TEXT("mass_kg"), Mass) && Mass > 0.0)
		{
			return FText::FromString((Mass >= 10.0 ? TeskuUi::Number(Mass) : TeskuUi::Number(Mass, 1, 1)) + TEXT(" kg"));
		}
		return bImported ? FText::GetEmpty() : LOCTEXT("MassLater", "Worked out from its size and materials when it is imported");
	}

	FText AddedText(const FString& CreatedAt)
	{
		static const TCHAR* const Months[] = {TEXT("Jan"), TEXT("Feb"), TEXT("Mar"), TEXT("Apr"), TEXT("May"), TEXT("Jun"), TEXT("Jul"), TEXT("Aug"),
			TEXT("Sep"), TEXT("Oct"), TEXT("Nov"), TEXT("Dec")};
		FDateTime When;
		if (CreatedAt.IsEmpty() || !FDateTime::ParseIso8601(*CreatedAt, When)) { return FText::GetEmpty(); }
		// GetMonth counts from 1 and the table from 0, so month 3 reads entry 2, "Mar". The day
		// has no leading zero.
		return FText::FromString(FString::Printf(TEXT("%d %s %d"), When.GetDay(), Months[FMath::Clamp(When.GetMonth(), 1, 12) - 1], When.GetYear()));
	}

	// The style set may not be created, so the colour falls back to the inherited foreground;
	// Badge drops its frame in the same case.
	FSlateColor StyleColour(const TCHAR* Key)
	{
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(Key)) : FSlateColor::UseForeground();
	}

	TSharedRef<SWidget> Badge(const FText& Text, const TCHAR* Colour)
	{
		return SNew(SBorder)
			.BorderImage(FTeskuStyle::IsCreated() ? FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")) : FAppStyle::GetBrush(TEXT("NoBorder")))
			.Padding(FMargin(6.0f, 1.0f))
			[
				SNew(STextBlock).Text(Text).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).ColorAndOpacity(StyleColour(Colour))
			];
	}

	// An empty value adds nothing, which lets Rebuild pass every fact without testing it first.
	// Each row is a box of its own, so the fixed label width is what lines the values up.
	void AddRow(const TSharedRef<SVerticalBox>& Rows, const FText& Label, const FText& Value)
	{
		if (Value.IsEmpty()) { return; }
		Rows->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SNew(SBox).WidthOverride(96.0f)
				[
					SNew(STextBlock).Text(Label).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).ColorAndOpacity(FSlateColor::UseSubduedForeground())
				]
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(STextBlock).Text(Value).AutoWrapText(true)]
		];
	}

	/** The card's picture: the asset's thumbnail at 220, asked for when missing. */
	TSharedRef<SWidget> Picture(const FString& AssetId, const FString& Category)
	{
		return SNew(STeskuThumbnail).AssetId(AssetId).Category(Category).Size(220.0f).bRequestIfMissing(true).RetryId(TEXT("Card.RetryThumbnail"));
	}
}

const FTeskuUiActions& STeskuAssetCard::UiActions()
{
	// Each pair joins a control's id to the command it runs. Keep both in step with the buttons
	// made in Rebuild, which repeat the same ids and command names.
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("Card.Import"), TEXT("import_assets")},
		{TEXT("Card.Place"), TEXT("place_asset")},
		{TEXT("Card.Favourite"), TEXT("set_favourite")},
		{TEXT("Card.Update"), TEXT("update_assets")},
	});
	return Actions;
}

const TArray<FString>& STeskuAssetCard::UiInputs()
{
	// These act without a command: Browse calls BrowseToAsset directly, and the retry id is handed
	// to the thumbnail in Picture.
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Card.Browse"), TEXT("Card.RetryThumbnail")});
	return Inputs;
}

void STeskuAssetCard::Construct(const FArguments& InArgs)
{
	AssetId = InArgs._AssetId;
	// Body must exist before the first Rebuild, which returns at once without it.
	ChildSlot[SAssignNew(Body, SBox).Padding(FMargin(12.0f))];
	// The handler holds the card weakly. A strong pointer would let the service keep the card
	// alive, and the destructor that removes the handler would never run.
	const TWeakPtr<STeskuAssetCard> Weak = SharedThis(this);
	ChangeHandle = FTeskuLibraryService::Get().OnChanged.AddLambda([Weak]()
	{
		if (const TSharedPtr<STeskuAssetCard> Pinned = Weak.Pin()) { Pinned->Rebuild(); }
	});
	Rebuild();
}

STeskuAssetCard::~STeskuAssetCard()
{
	FTeskuLibraryService::Get().OnChanged.Remove(ChangeHandle);
}

void STeskuAssetCard::Open(const FString& InAssetId)
{
	using namespace Tesku::Private::AssetCardView;
	// An open card is given the new id and its window comes forward; the window keeps its size and
	// place.
	if (const TSharedPtr<STeskuAssetCard> Existing = GOpenCard.Pin())
	{
		Existing->SetAssetId(InAssetId);
		if (const TSharedPtr<SWindow> Window = GOpenWindow.Pin()) { Window->BringToFront(false); }
		return;
	}
	if (!FSlateApplication::IsInitialized()) { return; }
	// SNew runs Construct and so a first Rebuild, while GOpenCard does not point at this card yet.
	// That pass fills the content but cannot set the title.
	const TSharedRef<STeskuAssetCard> Card = SNew(STeskuAssetCard).AssetId(InAssetId);
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(LOCTEXT("Title", "Tesku asset"))
		.ClientSize(FVector2D(560.0, 520.0))
		.SupportsMaximize(false)
		.SupportsMinimize(false)
		.SizingRule(ESizingRule::UserSized)
		.AutoCenter(EAutoCenter::PreferredWorkArea)
		[
			Card
		];
	// As a native child the card stays above the editor's main window. Without a root window it
	// becomes a window of its own.
	const TSharedPtr<SWindow> Root = FGlobalTabmanager::Get()->GetRootWindow();
	if (Root.IsValid()) { FSlateApplication::Get().AddWindowAsNativeChild(Window, Root.ToSharedRef()); }
	else { FSlateApplication::Get().AddWindow(Window); }
	GOpenCard = Card;
	GOpenWindow = Window;
	// Once more, now that there is a window whose title takes the asset's name.
	Card->Rebuild();
}

void STeskuAssetCard::Close()
{
	using namespace Tesku::Private::AssetCardView;
	// Both pointers are reset at once rather than left to expire, so an Open straight afterwards
	// makes a new window even if something still holds the old card.
	if (const TSharedPtr<SWindow> Window = GOpenWindow.Pin()) { Window->RequestDestroyWindow(); }
	GOpenWindow.Reset();
	GOpenCard.Reset();
}

FString STeskuAssetCard::OpenAssetId()
{
	const TSharedPtr<STeskuAssetCard> Card = Tesku::Private::AssetCardView::GOpenCard.Pin();
	return Card.IsValid() ? Card->AssetId : FString();
}

TSharedPtr<STeskuAssetCard> STeskuAssetCard::GetOpenCard()
{
	return Tesku::Private::AssetCardView::GOpenCard.Pin();
}

TSharedPtr<SWindow> STeskuAssetCard::GetOpenWindow()
{
	return Tesku::Private::AssetCardView::GOpenWindow.Pin();
}

TSharedPtr<FJsonObject> STeskuAssetCard::CardJson(const FString& InAssetId)
{
	return TeskuLibraryTools::AssetCardJson(InAssetId);
}

// Rebuilds even when the id is unchanged, so opening the same asset again also refreshes it.
void STeskuAssetCard::SetAssetId(const FString& InAssetId)
{
	AssetId = InAssetId;
	Rebuild();
}

// Fetches the record anew and builds every widget from it, so no widget has to be updated by
// itself. It depends only on AssetId and the library, which makes repeated calls harmless beyond
// their cost. Call it on the game thread, as CardJson requires.
void STeskuAssetCard::Rebuild()
{
	using namespace Tesku::Private::AssetCardView;
	if (!Body.IsValid()) { return; }
	Card = CardJson(AssetId);
	// For an unknown id Card stays null and the message replaces everything, buttons included, so
	// no action can run for it.
	if (!Card.IsValid())
	{
		// The title stays as it was: it only ever names a found asset.
		Body->SetContent(SNew(STextBlock)
			.AutoWrapText(true)
			.Text(FText::Format(LOCTEXT("Unknown", "{0} is not in your Tesku library here: Sync, or open its project."), FText::FromString(AssetId))));
		return;
	}
	const FJsonObject& Record = *Card;
	const FString Name = Str(Record, TEXT("name"));
	// There is no separate flag for this: a path in the record is what marks the asset as
	// imported, and it decides between the Import and Browse buttons below.
	const bool bImported = !Str(Record, TEXT("imported_path")).IsEmpty();
	const bool bMaterial = Str(Record, TEXT("kind")).Equals(FTeskuLibraryService::KindMaterial(), ESearchCase::IgnoreCase);
	const bool bMinted = Flag(Record, TEXT("minted"));
	const bool bFavourite = Flag(Record, TEXT("favourite"));
	const bool bNewer = !Str(Record, TEXT("newer_asset_id")).IsEmpty();
	// Only the registered card may rename the window; a card built elsewhere, as in a test, leaves
	// its title alone.
	if (GOpenCard.Pin().Get() == this)
	{
		if (const TSharedPtr<SWindow> Window = GOpenWindow.Pin()) { Window->SetTitle(FText::FromString(Name)); }
	}

	const TSharedRef<SWrapBox> Badges = SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0));
	// Being a material outranks being minted: a minted material gets the Material badge and no
	// Sim-ready one. The Sim-ready row below chooses in the same order.
	if (!bMaterial && bMinted) { Badges->AddSlot()[Badge(LOCTEXT("BadgeSimReady", "Sim-ready"), TEXT("Tesku.Colors.Accent"))]; }
	if (bMaterial) { Badges->AddSlot()[Badge(LOCTEXT("BadgeMaterial", "Material"), TEXT("Tesku.Colors.Accent"))]; }
	if (bImported) { Badges->AddSlot()[Badge(LOCTEXT("BadgeImported", "In this project"), TEXT("Tesku.Colors.Ok"))]; }
	if (bNewer) { Badges->AddSlot()[Badge(LOCTEXT("BadgeNewer", "Newer version available"), TEXT("Tesku.Colors.Warn"))]; }
	if (bFavourite) { Badges->AddSlot()[Badge(LOCTEXT("BadgeStarred", "Starred"), TEXT("Tesku.Colors.Warn"))]; }

	const TSharedRef<SVerticalBox> Rows = SNew(SVerticalBox);
	AddRow(Rows, LOCTEXT("Size", "Size"), DimensionsText(Record));
	AddRow(Rows, LOCTEXT("Mass", "Mass"), MassText(Record, bImported));
	AddRow(Rows, LOCTEXT("Materials", "Materials"), FText::FromString(Joined(Record, TEXT("materials"))));
	AddRow(Rows, LOCTEXT("Placements", "Found"), FText::FromString(Joined(Record, TEXT("placements"))));
	const FString Category = Str(Record, TEXT("category"));
	const FString Subcategory = Str(Record, TEXT("subcategory"));
	// "Furniture" and "Chair" give "Furniture / Chair"; when one is missing the other stands
	// alone, without the slash.
	const FString Kinds = Subcategory.IsEmpty() ? Category : Category.IsEmpty() ? Subcategory : Category + TEXT(" / ") + Subcategory;
	AddRow(Rows, LOCTEXT("Category", "Category"), FText::FromString(Kinds));
	AddRow(Rows, LOCTEXT("Tags", "Tags"), FText::FromString(Joined(Record, TEXT("tags"))));
	AddRow(Rows, LOCTEXT("SimReady", "Sim-ready"), bMaterial ? LOCTEXT("SimReadyMaterial", "A material: maps with no mesh")
		: bMinted ? LOCTEXT("SimReadyYes", "Yes: real-world size, physics and metadata")
		: LOCTEXT("SimReadyNo", "Not yet: it imports without physics or real-world scale"));
	AddRow(Rows, LOCTEXT("Project", "Project"), FText::FromString(Str(Record, TEXT("project_name"))));
	AddRow(Rows, LOCTEXT("Added", "Added"), AddedText(Str(Record, TEXT("created_at"))));
	AddRow(Rows, LOCTEXT("InProject", "In this project"), bImported ? FText::FromString(Str(Record, TEXT("imported_path"))) : LOCTEXT("NotYet", "Not yet"));
	if (!Flag(Record, TEXT("details")))
	{
		AddRow(Rows, LOCTEXT("Details", "Details"), LOCTEXT("DetailsLater", "Tesku has not sent this asset's details yet; they fill in as they arrive."));
	}

	// Each action keeps the id and what the card showed when it was built.
	const TWeakPtr<STeskuAssetCard> Weak = SharedThis(this);
	const FString Id = AssetId;
	// Makes a click handler from a command name and a function that fills its parameters. All is
	// captured by value because the handler outlives this call. The card is held weakly, since it
	// owns the button that owns the handler and a strong pointer would close a circle.
	const auto Action = [Weak, Id](const TCHAR* Command, TFunction<void(FJsonObject&)> Fill)
	{
		const FString Name = Command;
		return [Weak, Id, Name, Fill]()
		{
			// The parameters are made anew for each click, so no command receives an object an
			// earlier one has used.
			const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
			Fill(*Params);
			// Pinned keeps the card alive while RunCommand rebuilds it, which replaces the very
			// button that was clicked.
			if (const TSharedPtr<STeskuAssetCard> Pinned = Weak.Pin()) { Pinned->RunCommand(Name, Params); }
			return FReply::Handled();
		};
	};
	// The import and update commands take a list of ids, even for one asset; the star and place
	// commands take a single id.
	const auto IdList = [Id]() { return TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueString>(Id)}; };
	const TSharedRef<SHorizontalBox> Buttons = SNew(SHorizontalBox);
	// Buttons is captured by reference, so this helper must not outlive the call. A button that
	// does not apply is collapsed rather than left out: a search by id still finds it, marked as
	// not visible.
	const auto AddButton = [&Buttons](const TCHAR* UiId, const FText& Label, const FText& Tip, bool bShown, TFunction<FReply()> OnClick)
	{
		Buttons->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.Text(Label)
				.ToolTipText(Tip)
				.Visibility(bShown ? EVisibility::Visible : EVisibility::Collapsed)
				.OnClicked_Lambda(MoveTemp(OnClick)), UiId)
		];
	};
	// Sends the opposite of the star shown when the button was built. It is a fixed value, not a
	// toggle, so a second click before the rebuild asks for the same result.
	AddButton(TEXT("Card.Favourite"), bFavourite ? LOCTEXT("Unstar", "Unstar") : LOCTEXT("Star", "Star"),
		LOCTEXT("StarTip", "Star it: it shows under Favourites in the Library's picker (set_favourite; kept on this computer)"), true,
		Action(TEXT("set_favourite"), [Id, bFavourite](FJsonObject& Params)
		{
			Params.SetStringField(TEXT("asset_id"), Id);
			Params.SetBoolField(TEXT("favourite"), !bFavourite);
		}));
	AddButton(TEXT("Card.Import"), LOCTEXT("Import", "Import"), LOCTEXT("ImportTip", "Bring it into this project without placing it (import_assets)"), !bImported,
		Action(TEXT("import_assets"), [IdList](FJsonObject& Params)
		{
			// With spawn false the asset is brought in without being placed; placing it is the
			// next button's task.
			Params.SetArrayField(TEXT("asset_ids"), IdList());
			Params.SetBoolField(TEXT("spawn"), false);
			Params.SetBoolField(TEXT("queue"), true);
		}));
	// Hidden only for materials, which have no mesh to place. An asset that is not imported yet
	// can be placed too.
	AddButton(TEXT("Card.Place"), LOCTEXT("Place", "Place in level"),
		LOCTEXT("PlaceTip", "Put it in the level in front of the view; one not imported yet downloads behind a placeholder (place_asset)"), !bMaterial,
		Action(TEXT("place_asset"), [Id](FJsonObject& Params) { Params.SetStringField(TEXT("asset_id"), Id); }));
	AddButton(TEXT("Card.Update"), LOCTEXT("Update", "Update to the newer version"),
		LOCTEXT("UpdateTip", "Tesku has a newer version of this asset: bring it in over the one here, so every actor using it shows the new one (update_assets)"),
		bNewer, Action(TEXT("update_assets"), [IdList](FJsonObject& Params) { Params.SetArrayField(TEXT("asset_ids"), IdList()); }));
	// Runs no command, so it bypasses Action and pins the card itself.
	AddButton(TEXT("Card.Browse"), LOCTEXT("Browse", "Browse to asset"), LOCTEXT("BrowseTip", "Show it in the Content Browser"), bImported, [Weak]()
	{
		if (const TSharedPtr<STeskuAssetCard> Pinned = Weak.Pin()) { Pinned->BrowseToAsset(); }
		return FReply::Handled();
	});

	const FString Description = Str(Record, TEXT("description"));
	// The old content is released here with its handlers, and the new scroll box starts at the
	// top.
	Body->SetContent(SNew(SScrollBox)
		+ SScrollBox::Slot()
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 12.0f, 0.0f))[Picture(AssetId, Category)]
				+ SHorizontalBox::Slot().FillWidth(1.0f)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Name)).Font(FAppStyle::GetFontStyle(TEXT("HeadingSmall"))).AutoWrapText(true)]
					+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 6.0f))[Badges]
					+ SVerticalBox::Slot().AutoHeight()
					[
						SNew(STextBlock).Text(FText::FromString(Description)).ColorAndOpacity(FSlateColor::UseSubduedForeground()).AutoWrapText(true)
					]
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 12.0f, 0.0f, 0.0f))[Rows]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 14.0f, 0.0f, 0.0f))[Buttons]
		]);
}

// Runs one command and waits for its reply. A failure is shown as a notification, while success is
// silent: the rebuilt card is the only sign of it. The rebuild follows in both cases, so the
// buttons match the library again.
void STeskuAssetCard::RunCommand(const FString& Command, const TSharedRef<FJsonObject>& Params)
{
	const FTeskuEnvelope Reply = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params, ETeskuScope::Local, 120.0);
	if (!Reply.Ok())
	{
		TeskuUi::Notify(FText::FromString(TeskuUi::ErrorMessage(Reply)), ETeskuNotifyKind::Failure);
	}
	// Later effects (an import that ends, a saved star) come through the library's change event.
	Rebuild();
}

void STeskuAssetCard::BrowseToAsset() const
{
	// Reads the path from the current record, not from the one the button was built with, as a
	// library change may have replaced it since.
	const FString Path = Card.IsValid() ? Tesku::Private::AssetCardView::Str(*Card, TEXT("imported_path")) : FString();
	if (Path.IsEmpty()) { return; }
	FContentBrowserModule& Browser = FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser"));
	// The path is looked up as an object path. An asset the registry does not know, for example
	// one deleted since the import, gives invalid data, and the click then does nothing.
	const FAssetData Found = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Path));
	if (!Found.IsValid()) { return; }
	// The false leaves locked browsers as they are; the true moves the focus to the Content
	// Browser.
	Browser.Get().SyncBrowserToAssets({Found}, false, true);
}

#undef LOCTEXT_NAMESPACE
