/*
 * Offers a search box in a popup and places the chosen asset where the mouse pointed when the
 * popup opened. Each edit rebuilds the rows at once from the project and the prepared library;
 * after a pause in typing, or on Tab, a job asks the search service and its results are appended
 * below. Query, Rows and Status are the shared state: the list and the help line read them, and a
 * job's answer is accepted only while Query still matches the text it was started with. Enter or a
 * double click leads to PlaceRow, which runs the place_asset command and closes the popup on
 * success.
 */
#include "UI/Windows/STeskuPalette.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Place/TeskuDropPlacement.h"
#include "Search/TeskuLocalLibrary.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuProjectsCache.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Windows/TeskuPaletteLibrary.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"
#include "Widgets/Views/STableRow.h"

#define LOCTEXT_NAMESPACE "STeskuPalette"

namespace Tesku::Private::Palette
{
	const TCHAR* const InProject = TEXT("In this project");
	const TCHAR* const InLibrary = TEXT("In your library: downloads when placed");

	// Gives a style key, not a colour; OnGenerateRow looks it up for the subtitle. Library rows
	// take the default.
	const TCHAR* KindColour(ETeskuPaletteRowKind Kind)
	{
		switch (Kind)
		{
		case ETeskuPaletteRowKind::Project: return TEXT("Tesku.Colors.Ok");
		case ETeskuPaletteRowKind::Search: return TEXT("Tesku.Colors.Accent");
		default: return TEXT("Tesku.Colors.InkSecondary");
		}
	}

	// A null object or a missing field gives an empty string, which lets ApplyServiceRows test
	// fields without checking first that they exist.
	FString StringOr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid()) { Object->TryGetStringField(Key, Value); }
		return Value;
	}
}

const FTeskuUiActions& STeskuPalette::UiActions()
{
	// Names the command that PlaceRow executes; the two have to stay the same.
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({{TEXT("Palette.Row"), TEXT("place_asset")}});
	return Actions;
}

STeskuPalette::~STeskuPalette() = default;

void STeskuPalette::Open()
{
	if (!FSlateApplication::IsInitialized()) { return; }
	// Where the mouse points now, before anything is built.
	const FTransform At = TeskuPlace::DropTransform();
	FSlateApplication& Application = FSlateApplication::Get();
	TSharedPtr<SWindow> Parent = Application.GetActiveTopLevelWindow();
	// With no active window the editor's root window becomes the parent; a popup needs one, so
	// without either nothing opens.
	if (!Parent.IsValid()) { Parent = FGlobalTabmanager::Get()->GetRootWindow(); }
	if (!Parent.IsValid()) { return; }
	const TSharedRef<STeskuPalette> Palette = SNew(STeskuPalette).Transform(At);
	Application.PushMenu(Parent.ToSharedRef(), Palette, Application.GetCursorPos(), true);
	// Focus comes after the push because the search box can take it only once it is part of a
	// window.
	Application.SetKeyboardFocus(Palette->SearchBox, EFocusCause::SetDirectly);
}

void STeskuPalette::Construct(const FArguments& InArgs)
{
	// Kept unchanged until PlaceRow, so moving the mouse to the list does not move the place.
	Transform = InArgs._Transform;
	bSearchService = InArgs._bSearchService;
	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Menu.Background")))
		.Padding(FMargin(8.0f))
		[
			SNew(SBox)
			.WidthOverride(460.0f)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()
				[
					TeskuUi::Tag(SAssignNew(SearchBox, SSearchBox)
						.HintText(LOCTEXT("Hint", "Search Tesku: an oak barrel, a rusty chair..."))
						.OnTextChanged(this, &STeskuPalette::OnSearchTextChanged)
						.OnTextCommitted(this, &STeskuPalette::OnSearchCommitted)
						.OnKeyDownHandler(this, &STeskuPalette::OnSearchKeyDown), TEXT("Palette.Search"))
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 6.0f, 0.0f, 0.0f)
				[
					SNew(SBox)
					.MaxDesiredHeight(380.0f)
					[
						SAssignNew(ListView, SListView<TSharedPtr<FTeskuPaletteRow>>)
						.ListItemsSource(&Rows)
						.SelectionMode(ESelectionMode::Single)
						.OnGenerateRow(this, &STeskuPalette::OnGenerateRow)
						.OnMouseButtonDoubleClick(this, &STeskuPalette::OnRowDoubleClicked)
					]
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 6.0f, 0.0f, 0.0f)
				[
					SNew(STextBlock)
					.Text(this, &STeskuPalette::GetHelpText)
					.AutoWrapText(true)
					.ColorAndOpacity(FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.InkSecondary")))
				]
			]
		]
	];
	// The timer runs for the widget's life and compares times itself, so an edit has to update
	// only LastEditTime and not restart anything.
	RegisterActiveTimer(TimerPeriodSeconds, FWidgetActiveTimerDelegate::CreateSP(this, &STeskuPalette::OnSearchTimer));
}

void STeskuPalette::Close()
{
	if (!FSlateApplication::IsInitialized()) { return; }
	// A palette that sits in no window, such as one built without Open, has no menu to dismiss.
	if (FSlateApplication::Get().FindWidgetWindow(AsShared()).IsValid()) { FSlateApplication::Get().DismissMenuByWidget(AsShared()); }
}

void STeskuPalette::SelectRow(int32 Index)
{
	// Callers may pass 0 for an empty list; the index check makes that do nothing.
	if (!ListView.IsValid() || !Rows.IsValidIndex(Index)) { return; }
	ListView->SetSelection(Rows[Index], ESelectInfo::Direct);
	ListView->RequestScrollIntoView(Rows[Index]);
}

// Without a selection the first row counts as chosen, so Enter works at once. INDEX_NONE means
// that there are no rows, or that the list still holds a selected row which is no longer in Rows.
int32 STeskuPalette::SelectedRowIndex() const
{
	const int32 First = Rows.IsEmpty() ? INDEX_NONE : 0;
	if (!ListView.IsValid()) { return First; }
	const TArray<TSharedPtr<FTeskuPaletteRow>> Selected = ListView->GetSelectedItems();
	return Selected.IsEmpty() ? First : Rows.IndexOfByKey(Selected[0]);
}

FText STeskuPalette::GetHelpText() const
{
	// A status, such as a search in progress or an error, hides the usual help until it is
	// cleared.
	if (!Status.IsEmpty()) { return Status; }
	if (Query.IsEmpty()) { return LOCTEXT("Help", "Type what you want. Up and Down choose, Enter places it where the mouse was, Esc closes."); }
	return FText::Format(LOCTEXT("Count", "{0}|plural(one=1 result,other={0} results). Enter places the highlighted one; Tab asks Tesku's search."), Rows.Num());
}

TSharedRef<ITableRow> STeskuPalette::OnGenerateRow(TSharedPtr<FTeskuPaletteRow> Row, const TSharedRef<STableViewBase>& OwnerTable)
{
	// The tag carries the row's position at the time its widget is made. Service results are
	// appended, so they do not shift the rows before them.
	const int32 Index = Rows.IndexOfByKey(Row);
	const FString AssetId = Row.IsValid() ? Row->AssetId : FString();
	const FSlateColor Colour = FTeskuStyle::Get().GetSlateColor(Tesku::Private::Palette::KindColour(Row.IsValid() ? Row->Kind : ETeskuPaletteRowKind::Library));
	return TeskuUi::Tag(SNew(STableRow<TSharedPtr<FTeskuPaletteRow>>, OwnerTable)
		.Padding(FMargin(4.0f, 3.0f, 4.0f, 3.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(0.0f, 0.0f, 8.0f, 0.0f)
			[
				SNew(STeskuThumbnail).AssetId(AssetId).Size(40.0f).bRequestIfMissing(!AssetId.IsEmpty())
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Row.IsValid() ? Row->Name : FString()))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock)
					.Text(FText::FromString(Row.IsValid() ? Row->Subtitle : FString()))
					.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
					.ColorAndOpacity(Colour)
				]
			]
		], FString::Printf(TEXT("Palette.Row.%d"), Index));
}

// Runs before the search box handles the key. Handled keeps Tab from moving the focus and the
// arrows from reaching the text; other keys pass through, and Enter comes back as a commit in
// OnSearchCommitted.
FReply STeskuPalette::OnSearchKeyDown(const FGeometry&, const FKeyEvent& KeyEvent)
{
	const FKey Key = KeyEvent.GetKey();
	const int32 Last = FMath::Max(Rows.Num() - 1, 0);
	if (Key == EKeys::Down)
	{
		// The choice stops at the ends and does not wrap: with three rows, Down on index 2 gives
		// 3, clamped back to 2.
		SelectRow(FMath::Clamp(SelectedRowIndex() + 1, 0, Last));
		return FReply::Handled();
	}
	if (Key == EKeys::Up)
	{
		SelectRow(FMath::Clamp(SelectedRowIndex() - 1, 0, Last));
		return FReply::Handled();
	}
	if (Key == EKeys::Tab)
	{
		// Tab skips the typing pause and the bSearchService setting, but the length limit and the
		// rule of one job at a time still hold.
		StartServiceSearch();
		return FReply::Handled();
	}
	if (Key == EKeys::Escape)
	{
		Close();
		return FReply::Handled();
	}
	return FReply::Unhandled();
}

void STeskuPalette::OnSearchCommitted(const FText&, ETextCommit::Type CommitType)
{
	// Losing the focus also commits the text and must not place anything. Max turns INDEX_NONE
	// into 0, which PlaceRow refuses when there are no rows.
	if (CommitType == ETextCommit::OnEnter) { PlaceRow(FMath::Max(SelectedRowIndex(), 0)); }
}

void STeskuPalette::OnRowDoubleClicked(TSharedPtr<FTeskuPaletteRow> Row)
{
	PlaceRow(Rows.IndexOfByKey(Row));
}

void STeskuPalette::OnSearchTextChanged(const FText& NewText)
{
	Query = NewText.ToString().TrimStartAndEnd();
	// The new list replaces the service's rows too, as they belonged to the earlier text. A job
	// still running is not cancelled; OnSearchFinished drops its answer if the text no longer
	// matches.
	Rows = FindLocalRows(Query, LocalRowLimit);
	Status = FText::GetEmpty();
	LastEditTime = FPlatformTime::Seconds();
	if (ListView.IsValid()) { ListView->RequestListRefresh(); }
	// Every row object is new, so the old selection cannot carry over and the first row is chosen
	// again.
	SelectRow(0);
}

void STeskuPalette::SetSearchText(const FString& Text)
{
	if (SearchBox.IsValid()) { SearchBox->SetText(FText::FromString(Text)); }
	// The direct call makes the rows follow the text even without a search box. If SetText has
	// already called the handler, this only rebuilds the rows.
	OnSearchTextChanged(FText::FromString(Text));
}

EActiveTimerReturnType STeskuPalette::OnSearchTimer(double, float)
{
	// LastServiceQuery keeps the timer from asking twice in a row for the same text: after "Oak",
	// neither "Oak" nor "oak" is asked again until another text has been. A filled SearchJobId
	// means that a job is still running.
	if (bSearchService && Query.Len() >= MinServiceQueryLength && !Query.Equals(LastServiceQuery, ESearchCase::IgnoreCase) && SearchJobId.IsEmpty()
		&& FPlatformTime::Seconds() - LastEditTime >= ServicePauseSeconds)
	{
		StartServiceSearch();
	}
	return EActiveTimerReturnType::Continue;
}

// Collects project assets first, then fills the remaining places from the prepared library,
// skipping assets already listed. With a limit of 20 and 5 project assets, at most 15 library rows
// follow. A query without words gives no rows.
TArray<TSharedPtr<FTeskuPaletteRow>> STeskuPalette::FindLocalRows(const FString& InQuery, int32 Limit)
{
	using namespace Tesku::Private::Palette;
	TArray<TSharedPtr<FTeskuPaletteRow>> Out;
	const TArray<FString> Words = FTeskuProjectsCache::QueryWords(InQuery);
	if (Words.IsEmpty()) { return Out; }

	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const FTeskuPaletteLibrary& Prepared = FTeskuPaletteLibrary::Current();

	// FString keys ignore case, as the seen rule does.
	TSet<FString> Seen;
	FTeskuLocalQuery Local;
	Local.Text = InQuery;
	Local.Limit = Limit;
	for (const FTeskuLocalAsset& Asset : FTeskuLocalLibrary::Get().Query(Local).Assets)
	{
		const TSharedPtr<FTeskuPaletteRow> Row = MakeShared<FTeskuPaletteRow>();
		Row->Kind = ETeskuPaletteRowKind::Project;
		Row->AssetId = Asset.AssetId;
		Row->AssetPath = Asset.ObjectPath();
		Row->Name = Asset.Name;
		Row->Subtitle = Asset.Project.IsEmpty() ? FString(InProject) : FString::Printf(TEXT("In this project (%s)"), *Asset.Project);
		Out.Add(Row);
		// A project asset can be known by its own id, its library id and a mapped id. All of them
		// are noted, so the library pass does not list the same asset again under another one.
		if (!Asset.AssetId.IsEmpty()) { Seen.Add(Asset.AssetId); }
		if (!Asset.LibraryAssetId.IsEmpty()) { Seen.Add(Asset.LibraryAssetId); }
		if (const FString* Mapped = Prepared.LibraryIdOf(Asset.AssetId)) { Seen.Add(*Mapped); }
	}

	const TArray<FString> Folded = FTeskuPaletteLibrary::FoldWords(Words);
	// A word that reads as empty (a 0 first) is in no text, as a search for it finds nothing.
	if (Folded.ContainsByPredicate([](const FString& Word) { return FCString::Strlen(*Word) == 0; })) { return Out; }
	// The hook is optional; without it no library asset counts as imported here.
	const TMap<FString, FString> Imported = Library.FindImportedAssetsHook ? Library.FindImportedAssetsHook() : TMap<FString, FString>();
	for (int32 Place = 0; Place < Prepared.Num() && Out.Num() < Limit; ++Place)
	{
		// The words first: they turn most assets away, and cost less than the seen set's hashes.
		if (!Prepared.HasWords(Place, Folded)) { continue; }
		const FString AssetId = Prepared.AssetIdOf(Place);
		const FString SecondId = Prepared.SecondIdOf(Place);
		if (Seen.Contains(AssetId) || (!SecondId.IsEmpty() && Seen.Contains(SecondId))) { continue; }
		Seen.Add(AssetId);
		if (!SecondId.IsEmpty()) { Seen.Add(SecondId); }
		const TSharedPtr<FTeskuPaletteRow> Row = MakeShared<FTeskuPaletteRow>();
		Row->AssetId = AssetId;
		Row->Name = Prepared.NameOf(Place);
		// A library asset that is already imported becomes a project row with its path, so
		// PlaceRow uses that asset and the subtitle promises no download.
		const FString* Path = Imported.Find(AssetId);
		Row->AssetPath = Path ? *Path : FString();
		Row->Kind = Row->AssetPath.IsEmpty() ? ETeskuPaletteRowKind::Library : ETeskuPaletteRowKind::Project;
		Row->Subtitle = Row->AssetPath.IsEmpty() ? InLibrary : InProject;
		Out.Add(Row);
	}
	// The library loop stops at the limit by itself; this cuts a project pass that returned more.
	if (Out.Num() > Limit) { Out.SetNum(Limit); }
	return Out;
}

void STeskuPalette::StartServiceSearch()
{
	if (Query.Len() < MinServiceQueryLength || !SearchJobId.IsEmpty()) { return; }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	// Set before the session is checked, so a failure is not repeated by the timer on its
	// following ticks. Tab can still try the same text again.
	LastServiceQuery = Query;
	if (Session.HasError())
	{
		// Only a missing key is the key's fault; unusable storage says so itself.
		Status = Session.GetError().Code.Equals(TEXT("auth"), ESearchCase::IgnoreCase)
			? LOCTEXT("NoKey", "Tesku's search needs your API key (Tesku tab > settings).")
			: FText::FromString(Session.GetError().Message);
		return;
	}
	Status = LOCTEXT("Searching", "Asking Tesku's search...");
	TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("query"), Query);
	const FTeskuEffectiveSettings Settings = Session.StealValue();
	// A copy, because Query follows the typing while the job runs; the finish handler compares the
	// two.
	const FString JobQuery = Query;
	// The job holds the palette weakly, so the popup can close during a search and the answer is
	// then dropped.
	const TWeakPtr<STeskuPalette> Weak = StaticCastSharedRef<STeskuPalette>(AsShared());
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("palette_search"), Params, NAME_None, FString(),
		TEXT("Searching Tesku..."),
		[Settings, JobQuery](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			FTeskuRequestOptions Options;
			Options.Cancel = Context.CancelFlag();
			TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> Found = FTeskuLibraryService::SearchByMeaning(Settings, JobQuery, {}, Options);
			if (Found.HasError()) { return MakeError(Found.StealError()); }
			TArray<TSharedPtr<FJsonValue>> Results;
			for (const TSharedPtr<FJsonObject>& Row : Found.GetValue()) { Results.Add(MakeShared<FJsonValueObject>(Row)); }
			TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			// OnSearchFinished reads the rows back from this same field.
			Result->SetArrayField(TEXT("results"), Results);
			return MakeValue(Result);
		},
		[Weak, JobQuery](const FTeskuJob& Job)
		{
			const TSharedPtr<STeskuPalette> Palette = Weak.Pin();
			if (!Palette.IsValid()) { return; }
			const ETeskuJobStatus Ended = Job.GetStatus();
			// A job that ended neither as succeeded nor as failed, such as a cancelled one, passes
			// false for both flags and no message.
			Palette->OnSearchFinished(JobQuery, Ended == ETeskuJobStatus::Succeeded, Ended == ETeskuJobStatus::Failed,
				Ended == ETeskuJobStatus::Failed ? Job.GetError().Message : FString(), Job.GetResult());
		});
	if (Started.HasError())
	{
		Status = FText::FromString(Started.GetError().Message);
		return;
	}
	// Blocks further searches until OnSearchFinished clears it.
	SearchJobId = Started.GetValue()->Id;
}

void STeskuPalette::OnSearchFinished(const FString& JobQuery, bool bSucceeded, bool bFailed, const FString& ErrorMessage, const TSharedPtr<FJsonObject>& Result)
{
	// Cleared before any return, so each outcome lets the next search start.
	SearchJobId.Reset();
	if (!bSucceeded)
	{
		// An end that is not a failure just removes the "Asking" line.
		Status = bFailed ? FText::FromString(ErrorMessage) : FText::GetEmpty();
		return;
	}
	// If "oak" was asked and the box now says "oak barrel", the rows would answer the wrong text.
	// The timer can ask for the new text, as it differs from LastServiceQuery.
	if (!Query.Equals(JobQuery, ESearchCase::IgnoreCase))
	{
		Status = FText::GetEmpty();
		return;
	}
	TArray<TSharedPtr<FJsonObject>> Results;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Result.IsValid() && Result->TryGetArrayField(TEXT("results"), Values))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (Value.IsValid() && Value->TryGetObject(Object)) { Results.Add(*Object); }
		}
	}
	ApplyServiceRows(Results);
}

// Adds the usable results below the rows on show, so the indexes of those rows stay valid.
void STeskuPalette::ApplyServiceRows(const TArray<TSharedPtr<FJsonObject>>& Results)
{
	using namespace Tesku::Private::Palette;
	TSet<FString> Seen;
	for (const TSharedPtr<FTeskuPaletteRow>& Row : Rows) { Seen.Add(Row->AssetId); }
	TArray<TSharedPtr<FJsonObject>> Kept;
	for (const TSharedPtr<FJsonObject>& Result : Results)
	{
		const FString Id = StringOr(Result, TEXT("pbr_asset_id"));
		const FString Verdict = StringOr(Result, TEXT("verdict"));
		// Left out are results without an id, ones already listed, ones without a mesh and ones
		// judged weak.
		if (Id.IsEmpty() || Seen.Contains(Id) || StringOr(Result, TEXT("mesh_asset_id")).IsEmpty() || Verdict.Equals(TEXT("weak"), ESearchCase::IgnoreCase))
		{
			continue;
		}
		Seen.Add(Id);
		Kept.Add(Result);
		const TSharedPtr<FTeskuPaletteRow> Row = MakeShared<FTeskuPaletteRow>();
		Row->Kind = ETeskuPaletteRowKind::Search;
		Row->AssetId = Id;
		Row->Name = StringOr(Result, TEXT("name"));
		// Any verdict other than "match", a missing one included, reads as possible.
		Row->Subtitle = Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase) ? TEXT("Tesku search: a match, downloads when placed")
																				: TEXT("Tesku search: possible, downloads when placed");
		Rows.Add(Row);
	}
	// Only the results that became rows are handed on, not the ones turned away above.
	FTeskuLibraryService::Get().RememberSearchRows(Kept);
	// Kept is also empty when results came but all were turned away, so the message speaks of
	// nothing more and not of nothing found.
	Status = Kept.IsEmpty() ? LOCTEXT("NothingMore", "Tesku's search found nothing more.") : FText::GetEmpty();
	if (ListView.IsValid()) { ListView->RequestListRefresh(); }
	if (SelectedRowIndex() == INDEX_NONE) { SelectRow(0); }
}

// Places the row through the command registry; false when the index has no row or the command
// fails.
bool STeskuPalette::PlaceRow(int32 Index)
{
	if (!Rows.IsValidIndex(Index)) { return false; }
	const FTeskuPaletteRow& Row = *Rows[Index];
	TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	// A project row with a path names the asset directly. Library and search rows, and a project
	// row without a path, go by id.
	if (Row.Kind == ETeskuPaletteRowKind::Project && !Row.AssetPath.IsEmpty()) { Params->SetStringField(TEXT("asset_path"), Row.AssetPath); }
	else { Params->SetStringField(TEXT("asset_id"), Row.AssetId); }
	// Unreal measures in centimetres and the location is sent in metres: (250, 0, 100) becomes
	// (2.5, 0, 1).
	const FVector Metres = Transform.GetTranslation() * 0.01;
	Params->SetArrayField(TEXT("location"), {MakeShared<FJsonValueNumber>(Metres.X), MakeShared<FJsonValueNumber>(Metres.Y), MakeShared<FJsonValueNumber>(Metres.Z)});
	// Only the yaw is taken from the drop transform; the other two angles are sent as zero, so a
	// tilt in the transform does not reach the placed asset.
	Params->SetArrayField(TEXT("rotation_deg"), {MakeShared<FJsonValueNumber>(0.0), MakeShared<FJsonValueNumber>(0.0),
		MakeShared<FJsonValueNumber>(Transform.GetRotation().Rotator().Yaw)});
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("place_asset")), Params, ETeskuScope::Local, 120.0);
	if (Envelope.Ok())
	{
		Close();
		return true;
	}
	// The popup stays open with the error in the help line, so another row can be tried at the
	// same place.
	Status = FText::FromString(TeskuUi::ErrorMessage(Envelope));
	return false;
}

#undef LOCTEXT_NAMESPACE
