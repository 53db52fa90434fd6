// The local library view's query: live words, facet chips, the sort menu, the search by meaning
// (a find_local job polled on the core ticker) and re-indexing of assets with older search data.
#include "UI/LocalLibrary/STeskuLocalLibrary.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Search/TeskuLocalLibrary.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Views/STileView.h"

// Turns what the user types, picks and sorts into one query object and shows what the library
// gives back. Nearly every change ends in RunQuery, which composes the query, recounts stale
// assets and hands the result to ApplyResult. In semantic mode the words start a background job
// instead, and a ticker polls it until it ends, then stores the found ids for RunQuery to use.
// Facet keys link the chips to the query's arrays through one table. Commands go through
// RunCommand, which unpacks the reply envelope.
#define LOCTEXT_NAMESPACE "STeskuLocalLibrary"

namespace Tesku::Private::LocalLibraryQuery
{
	constexpr double CommandTimeoutSeconds = 120.0;
	constexpr float PollSeconds = 0.1f;

	// Ties one facet key to two members by pointer-to-member: the chosen values in the query and
	// the counts in the facets. RebuildChips and QueryValuesFor can then treat all groups alike,
	// without a branch for each key.
	struct FFacetGroup
	{
		const TCHAR* Key;
		FText Label;
		TArray<FString> FTeskuLocalQuery::* Values;
		TMap<FString, int32> FTeskuLocalFacets::* Counts;
	};

	// The table is built on the first call and then kept, so the pointers FindGroup returns into
	// it stay valid. Its order is the order in which RebuildChips adds the groups to the chip bar.
	// A new facet needs one row here, with Values and Counts naming the same property.
	const TArray<FFacetGroup>& FacetGroups()
	{
		static const TArray<FFacetGroup> Groups = {
			{TEXT("material"), LOCTEXT("FacetMaterial", "Material"), &FTeskuLocalQuery::Materials, &FTeskuLocalFacets::Materials},
			{TEXT("category"), LOCTEXT("FacetCategory", "Category"), &FTeskuLocalQuery::Categories, &FTeskuLocalFacets::Category},
			{TEXT("placement"), LOCTEXT("FacetPlacement", "Placement"), &FTeskuLocalQuery::Placements, &FTeskuLocalFacets::Placements},
			{TEXT("size"), LOCTEXT("FacetSize", "Size"), &FTeskuLocalQuery::Sizes, &FTeskuLocalFacets::Size},
			{TEXT("condition"), LOCTEXT("FacetCondition", "Condition"), &FTeskuLocalQuery::Conditions, &FTeskuLocalFacets::Conditions},
			{TEXT("sim_ready"), LOCTEXT("FacetSimReady", "Sim-ready"), &FTeskuLocalQuery::SimReady, &FTeskuLocalFacets::SimReady},
		};
		return Groups;
	}

	// Ignores case and returns null for an unknown key. Callers must check for null before
	// following the member pointers.
	const FFacetGroup* FindGroup(const FString& Key)
	{
		for (const FFacetGroup& Group : FacetGroups())
		{
			if (Key.Equals(Group.Key, ESearchCase::IgnoreCase)) { return &Group; }
		}
		return nullptr;
	}

	struct FSortChoice
	{
		const TCHAR* Key;
		FText Label;
	};

	// The "name" entry must stay first: SortLabel falls back to entry 0 while IsSortChecked marks
	// "name" when no sort is set, and the two agree only in this order.
	const TArray<FSortChoice>& SortChoices()
	{
		static const TArray<FSortChoice> Choices = {
			{TEXT("name"), LOCTEXT("SortName", "By name")},
			{TEXT("size"), LOCTEXT("SortSize", "Largest first")},
			{TEXT("mass"), LOCTEXT("SortMass", "Heaviest first")},
			{TEXT("category"), LOCTEXT("SortCategory", "By category")},
		};
		return Choices;
	}

	bool ContainsIgnoringCase(const TArray<FString>& List, const FString& Value)
	{
		return List.ContainsByPredicate([&Value](const FString& Entry) { return Entry.Equals(Value, ESearchCase::IgnoreCase); });
	}
}

// Runs a command in local scope and returns whether its envelope is ok. OutError and OutResult are
// both optional. On success OutResult is filled only if the body holds a "result" object, so a
// true return can still leave it null and callers have to check it.
bool STeskuLocalLibrary::RunCommand(const TCHAR* Command, const TSharedPtr<FJsonObject>& Params, FString* OutError, TSharedPtr<FJsonObject>* OutResult)
{
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(Command), Params, ETeskuScope::Local,
		Tesku::Private::LocalLibraryQuery::CommandTimeoutSeconds);
	if (Envelope.Ok())
	{
		if (OutResult && Envelope.Body.IsValid())
		{
			const TSharedPtr<FJsonObject>* Result = nullptr;
			if (Envelope.Body->TryGetObjectField(TEXT("result"), Result)) { *OutResult = *Result; }
		}
		return true;
	}
	// The text already in OutError goes into ErrorMessage along with the envelope before it is
	// overwritten, so the caller's string must be initialised.
	if (OutError) { *OutError = TeskuUi::ErrorMessage(Envelope, *OutError); }
	return false;
}

// The pointer leads into Query itself, so a change made through it takes effect at the next
// RunQuery. Null means the key names no facet group.
TArray<FString>* STeskuLocalLibrary::QueryValuesFor(const FString& Key)
{
	const Tesku::Private::LocalLibraryQuery::FFacetGroup* Group = Tesku::Private::LocalLibraryQuery::FindGroup(Key);
	return Group ? &(Query.*(Group->Values)) : nullptr;
}

const TArray<FString>* STeskuLocalLibrary::QueryValuesFor(const FString& Key) const
{
	const Tesku::Private::LocalLibraryQuery::FFacetGroup* Group = Tesku::Private::LocalLibraryQuery::FindGroup(Key);
	return Group ? &(Query.*(Group->Values)) : nullptr;
}

void STeskuLocalLibrary::RunQuery()
{
	// Works on a copy, so the typed words survive in Query.Text. Switching the search by meaning
	// off brings them back as a live word filter.
	FTeskuLocalQuery Composed = Query;
	if (bSemantic)
	{
		// The words only feed the search by meaning; nothing shows before one has succeeded.
		Composed.Text.Reset();
		Composed.Ids = SemanticIds.IsSet() ? SemanticIds.GetValue() : TSet<FString>();
		Composed.RankedIds = SemanticOrder;
	}
	FTeskuLocalLibrary& Library = FTeskuLocalLibrary::Get();
	// Counts over the whole library rather than the matches, so the number does not depend on the
	// filters. It is set before ApplyResult, which therefore runs with the fresh count.
	StaleCount = 0;
	for (const FTeskuLocalAsset& Asset : Library.Assets())
	{
		if (!Asset.bIndexed) { ++StaleCount; }
	}
	ApplyResult(Library.Query(Composed));
}

// Rebuilds the whole chip bar from Facets and the chosen values in Query. Clearing the box first
// keeps a second call from stacking another bar below the old one.
void STeskuLocalLibrary::RebuildChips()
{
	using namespace Tesku::Private::LocalLibraryQuery;
	if (!ChipBox.IsValid()) { return; }
	ChipBox->ClearChildren();
	TArray<FTeskuChipFacet> Groups;
	for (const FFacetGroup& Group : FacetGroups())
	{
		FTeskuChipFacet& Facet = Groups.AddDefaulted_GetRef();
		Facet.Key = Group.Key;
		Facet.Label = Group.Label;
		TArray<FString> Listed;
		for (const TPair<FString, int32>& Count : Facets.*(Group.Counts))
		{
			Facet.Values.Add({Count.Key, Count.Value});
			Listed.Add(Count.Key);
		}
		// A chosen value stays a chip when no asset has it any more.
		for (const FString& Chosen : Query.*(Group.Values))
		{
			// Compares without case, as ToggleFacetValue does. With "wood" counted and "Wood"
			// chosen no second chip appears; with "Metal" chosen and not counted, a chip with
			// count 0 is added, so the user can still switch that filter off.
			if (!ContainsIgnoringCase(Listed, Chosen))
			{
				Facet.Values.Add({Chosen, 0});
				Listed.Add(Chosen);
			}
		}
	}
	// The callbacks go to widgets inside this view. A strong pointer there could make the view
	// keep itself alive, so each callback pins a weak one and does nothing, or answers false, once
	// the view is gone.
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	FTeskuChipCallbacks Callbacks;
	Callbacks.IsActive = [Weak](const FString& Key, const FString& Value)
	{
		const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin();
		return View.IsValid() && View->IsFacetValueOn(Key, Value);
	};
	Callbacks.Toggle = [Weak](const FString& Key, const FString& Value)
	{
		if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { View->ToggleFacetValue(Key, Value); }
	};
	Callbacks.IsExpanded = [Weak](const FString& Key)
	{
		const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin();
		return View.IsValid() && View->IsFacetExpanded(Key);
	};
	Callbacks.ToggleExpanded = [Weak](const FString& Key)
	{
		if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { View->ToggleFacetExpanded(Key); }
	};
	ChipBox->AddSlot().AutoHeight()[TeskuLibraryWidgets::MakeChipBar(TEXT("Local"), Groups, Callbacks)];
}

bool STeskuLocalLibrary::IsFacetValueOn(const FString& Key, const FString& Value) const
{
	const TArray<FString>* Values = QueryValuesFor(Key);
	return Values && Tesku::Private::LocalLibraryQuery::ContainsIgnoringCase(*Values, Value);
}

// Removes the value if it is chosen and adds it if not. With Materials holding "Wood", toggling
// "wood" removes one entry and adds none; toggling again removes none, so "wood" is added. An
// unknown key changes nothing and runs no query.
void STeskuLocalLibrary::ToggleFacetValue(const FString& Key, const FString& Value)
{
	TArray<FString>* Values = QueryValuesFor(Key);
	if (!Values) { return; }
	const int32 Removed = Values->RemoveAll([&Value](const FString& Entry) { return Entry.Equals(Value, ESearchCase::IgnoreCase); });
	if (Removed == 0) { Values->Add(Value); }
	RunQuery();
}

bool STeskuLocalLibrary::IsFacetExpanded(const FString& Key) const
{
	return ExpandedFacets.Contains(Key);
}

// Only the chips are rebuilt, because opening a group changes what is drawn and not what matches.
void STeskuLocalLibrary::ToggleFacetExpanded(const FString& Key)
{
	if (ExpandedFacets.Remove(Key) == 0) { ExpandedFacets.Add(Key); }
	RebuildChips();
}

FText STeskuLocalLibrary::SortLabel() const
{
	for (const Tesku::Private::LocalLibraryQuery::FSortChoice& Choice : Tesku::Private::LocalLibraryQuery::SortChoices())
	{
		if (Query.Sort.Equals(Choice.Key, ESearchCase::IgnoreCase)) { return Choice.Label; }
	}
	return Tesku::Private::LocalLibraryQuery::SortChoices()[0].Label;
}

// Each entry captures its key by value and the view weakly, so an open menu neither depends on the
// loop variable nor keeps the view alive. The check mark is asked from IsSortChecked rather than
// stored in the menu.
TSharedRef<SWidget> STeskuLocalLibrary::MakeSortMenu()
{
	FMenuBuilder Menu(true, nullptr);
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	for (const Tesku::Private::LocalLibraryQuery::FSortChoice& Choice : Tesku::Private::LocalLibraryQuery::SortChoices())
	{
		const FString Key = Choice.Key;
		Menu.AddMenuEntry(Choice.Label, FText::GetEmpty(), FSlateIcon(),
			FUIAction(FExecuteAction::CreateLambda([Weak, Key]() { if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { View->ChooseSort(Key); } }),
				FCanExecuteAction(),
				FIsActionChecked::CreateLambda([Weak, Key]() { const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin(); return View.IsValid() && View->IsSortChecked(Key); })),
			NAME_None, EUserInterfaceActionType::RadioButton);
	}
	return Menu.MakeWidget();
}

bool STeskuLocalLibrary::IsSortChecked(const FString& Key) const
{
	// An empty sort counts as "name", so the menu shows a marked entry before the user has chosen
	// one.
	return Query.Sort.Equals(Key, ESearchCase::IgnoreCase) || (Query.Sort.IsEmpty() && Key.Equals(TEXT("name"), ESearchCase::IgnoreCase));
}

void STeskuLocalLibrary::ChooseSort(const FString& Key)
{
	Query.Sort = Key;
	RunQuery();
}

// Stores the words in both modes, since StartMeaningSearch reads them from Query.Text. Only the
// live mode queries on each change; by meaning, the search waits for Enter.
void STeskuLocalLibrary::OnSearchTextChanged(const FText& Text)
{
	Query.Text = Text.ToString();
	if (!bSemantic) { RunQuery(); }
}

void STeskuLocalLibrary::OnSearchTextCommitted(const FText& Text, ETextCommit::Type CommitType)
{
	if (bSemantic && CommitType == ETextCommit::OnEnter) { StartMeaningSearch(); }
}

// Drops the ids, their order and the status before querying, so results of an earlier search do
// not show after a switch. bSemanticBusy is left alone, because the ticker of a running job is
// still polling and clears it at the end.
void STeskuLocalLibrary::SetSemantic(ECheckBoxState State)
{
	bSemantic = State == ECheckBoxState::Checked;
	SemanticIds.Reset();
	SemanticOrder.Reset();
	StatusText.Reset();
	RunQuery();
}

// Starts one job at a time: blank words or a running search make it return at once. The command
// only hands back a job id; the matches come later through PollMeaningSearch. If the command
// fails, the busy flag stays off and Enter can try again.
void STeskuLocalLibrary::StartMeaningSearch()
{
	const FString Words = Query.Text.TrimStartAndEnd();
	if (Words.IsEmpty() || bSemanticBusy) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("query"), Words);
	Params->SetBoolField(TEXT("semantic"), true);
	Params->SetNumberField(TEXT("limit"), 0);
	FString Error;
	TSharedPtr<FJsonObject> Result;
	if (!RunCommand(TEXT("find_local"), Params, &Error, &Result))
	{
		StatusText = Error;
		return;
	}
	FString JobId;
	if (Result.IsValid()) { Result->TryGetStringField(TEXT("job_id"), JobId); }
	bSemanticBusy = true;
	StatusText = LOCTEXT("Searching", "Searching Tesku by meaning...").ToString();
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	// The ticker calls the delegate again for as long as it returns true. It therefore stops by
	// itself when the view is destroyed or when PollMeaningSearch reports the end with false.
	FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([Weak, JobId](float)
	{
		const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin();
		return View.IsValid() && View->PollMeaningSearch(JobId);
	}), Tesku::Private::LocalLibraryQuery::PollSeconds);
}

// Returns true to be called again and false when finished. The busy flag is cleared before the
// outcome is looked at, so success, failure and a vanished job all allow a new search.
bool STeskuLocalLibrary::PollMeaningSearch(const FString& JobId)
{
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
	if (Job.IsValid() && !Job->IsTerminal()) { return true; }
	bSemanticBusy = false;
	const TSharedPtr<FJsonObject> Result = Job.IsValid() ? Job->GetResult() : nullptr;
	if (Job.IsValid() && Job->GetStatus() == ETeskuJobStatus::Succeeded && Result.IsValid())
	{
		TSet<FString> Ids;
		TArray<FString> Order;
		const TArray<TSharedPtr<FJsonValue>>* Assets = nullptr;
		if (Result->TryGetArrayField(TEXT("assets"), Assets))
		{
			for (const TSharedPtr<FJsonValue>& Entry : *Assets)
			{
				const TSharedPtr<FJsonObject>* Asset = nullptr;
				FString Id;
				// Skips an entry that is not an object or has no asset_id and keeps the rest. From
				// A, a broken entry and B, the set gets A and B and the order is A, B.
				if (!Entry.IsValid() || !Entry->TryGetObject(Asset) || !(*Asset)->TryGetStringField(TEXT("asset_id"), Id)) { continue; }
				Ids.Add(Id);
				Order.Add(Id);
			}
		}
		// Both must be stored before RunQuery, which reads them together. A success without
		// matches stores an empty set, so the view shows no assets and no error.
		SemanticIds = MoveTemp(Ids);
		SemanticOrder = MoveTemp(Order);
		StatusText.Reset();
		RunQuery();
		return false;
	}
	// The job's own message is its progress line ("Searching by meaning...") until the end, so a
	// failure tells its error. A job that can no longer be found ended unseen: a failure too.
	const FString Message = Job.IsValid() ? Job->GetError().Message : FString();
	StatusText = Message.IsEmpty() ? LOCTEXT("SemanticFailed", "Search by meaning failed.").ToString() : Message;
	return false;
}

// Sends no asset_paths, unlike ReindexSelected. The query that follows recounts the stale assets.
FReply STeskuLocalLibrary::UpdateSearchData()
{
	RunCommand(TEXT("reindex_tesku_assets"), MakeShared<FJsonObject>());
	RunQuery();
	return FReply::Handled();
}

void STeskuLocalLibrary::ReindexSelected(const FTileList& Selected)
{
	TArray<TSharedPtr<FJsonValue>> Paths;
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Selected)
	{
		if (Tile.IsValid()) { Paths.Add(MakeShared<FJsonValueString>(Tile->Asset.ObjectPath())); }
	}
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_paths"), Paths);
	RunCommand(TEXT("reindex_tesku_assets"), Params);
	RunQuery();
}

#undef LOCTEXT_NAMESPACE
