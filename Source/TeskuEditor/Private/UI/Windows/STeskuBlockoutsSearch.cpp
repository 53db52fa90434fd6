/*
 * Finds and tracks replacement candidates for the blockout rows, first locally and then through a
 * search job. An edit to the words or the scene refreshes local candidates at once and then calls
 * AskSearch, which queries only rows whose key differs from the one last asked. One job runs at a
 * time; its answers come back tagged with row indices, and OnSearchFinished merges them and clears
 * the key of rows left unanswered. SearchJobId, SearchedRows and bSearchAgain tie the start of a
 * job to its end, so they have to change together.
 */
#include "UI/Windows/STeskuBlockouts.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Place/TeskuBlockouts.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"

// The same namespace as in STeskuBlockouts.cpp, so a key used in either file must not be reused in
// the other with different text.
#define LOCTEXT_NAMESPACE "STeskuBlockouts"

namespace Tesku::Private::BlockoutsSearch
{
	/** The service's search for each query in turn, until cancelled; a query's failure is its answer's "error". */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunSearchQueries(FTeskuJobContext& Context, const FTeskuEffectiveSettings& Settings,
		const TArray<TPair<int32, FString>>& Queries)
	{
		TArray<TSharedPtr<FJsonValue>> Answers;
		for (const TPair<int32, FString>& Query : Queries)
		{
			// Stopping early still returns the answers collected so far; queries not reached
			// simply have no entry.
			if (Context.IsCancelled()) { break; }
			FTeskuRequestOptions Options;
			// Hands the job's cancel flag to the request too, so cancelling is not limited to the
			// gap between two queries.
			Options.Cancel = Context.CancelFlag();
			TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> Found = FTeskuLibraryService::SearchByMeaning(Settings, Query.Value, {}, Options);
			const TSharedRef<FJsonObject> Answer = MakeShared<FJsonObject>();
			Answer->SetNumberField(TEXT("row"), Query.Key);
			TArray<TSharedPtr<FJsonValue>> Results;
			if (Found.HasValue())
			{
				for (const TSharedPtr<FJsonObject>& Row : Found.GetValue()) { Results.Add(MakeShared<FJsonValueObject>(Row)); }
			}
			else
			{
				// One failed query does not end the loop; the other rows still get their answers.
				Answer->SetStringField(TEXT("error"), Found.GetError().Message);
			}
			Answer->SetArrayField(TEXT("results"), Results);
			Answers.Add(MakeShared<FJsonValueObject>(Answer));
		}
		const TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("answers"), Answers);
		return MakeValue(TSharedPtr<FJsonObject>(Result));
	}
}

void STeskuBlockouts::RefreshLocalCandidates(FTeskuBlockoutRow& Row)
{
	// The key must be read before the list is replaced, since Chosen is only an index: the asset
	// at position 1 may move to 0 or drop out. Repick gets the old key to settle the choice in the
	// new list.
	const FString OldKey = Row.ChosenKey();
	Row.Candidates = FTeskuBlockouts::FindCandidates(Row.Words, SceneWords, Row.Box.Size, CandidateLimit);
	Row.Repick(OldKey);
}

void STeskuBlockouts::SetChoice(int32 RowIndex, int32 CandidateIndex)
{
	if (!Rows.IsValidIndex(RowIndex)) { return; }
	FTeskuBlockoutRow& Row = *Rows[RowIndex];
	// An index the row does not have becomes -1, so Chosen set here is either a valid index or
	// "leave it". The toggles read Chosen live and need no rebuild.
	Row.Chosen = Row.Candidates.IsValidIndex(CandidateIndex) ? CandidateIndex : -1;
	// Set for "leave it" as well, since that is also a decision by the user.
	Row.bUserPicked = true;
}

void STeskuBlockouts::SetSearchAnswers(int32 RowIndex, const TArray<TSharedPtr<FJsonObject>>& Results)
{
	if (!Rows.IsValidIndex(RowIndex)) { return; }
	FTeskuBlockoutRow& Row = *Rows[RowIndex];
	// Taken before the merge, for the same reason as in RefreshLocalCandidates.
	const FString OldKey = Row.ChosenKey();
	FTeskuBlockouts::CandidatesFromSearchRows(Row, Results, CandidateLimit);
	Row.Repick(OldKey);
	RebuildChoices(RowIndex);
}

void STeskuBlockouts::OnWordsCommitted(int32 RowIndex, const FString& Text)
{
	if (!Rows.IsValidIndex(RowIndex)) { return; }
	FTeskuBlockoutRow& Row = *Rows[RowIndex];
	const FString NewWords = FString::Join(FTeskuBlockouts::Words(Text), TEXT(" "));
	// Text fields also commit when they lose focus, so unchanged text must stop here or it would
	// clear the user's pick. A change of case alone counts as unchanged.
	if (NewWords.Equals(Row.Words, ESearchCase::IgnoreCase)) { return; }
	Row.Words = NewWords;
	Row.bNeedsWords = NewWords.IsEmpty();
	// The pick and the candidates belonged to the old words. They are cleared before the refresh
	// so that it has no old choice to carry over.
	Row.Chosen = -1;
	Row.bUserPicked = false;
	Row.Candidates.Reset();
	RefreshLocalCandidates(Row);
	RebuildChoices(RowIndex);
	if (bAutoSearch) { AskSearch(); }
}

void STeskuBlockouts::OnSceneCommitted(const FString& Text)
{
	const FString NewScene = Text.TrimStartAndEnd();
	if (NewScene.Equals(SceneWords, ESearchCase::IgnoreCase)) { return; }
	SceneWords = NewScene;
	LastSceneWords() = NewScene;
	for (const TSharedPtr<FTeskuBlockoutRow>& Row : Rows)
	{
		RefreshLocalCandidates(*Row);
		// The refresh replaced the whole list, including earlier search answers, so the row has to
		// be asked again. Without this, going from scene A to B and back to A with auto search off
		// would leave a matching key and the row would be skipped.
		Row->AskedKey.Reset();
	}
	RebuildChoices(-1);
	if (bAutoSearch) { AskSearch(); }
}

void STeskuBlockouts::AskSearch()
{
	// Requests made during a running job are folded into one flag; OnSearchFinished then asks
	// once, using the words and scene of that moment.
	if (!SearchJobId.IsEmpty())
	{
		bSearchAgain = true;
		return;
	}
	TArray<TPair<int32, FString>> Queries;
	TArray<int32> Asked;
	for (int32 Index = 0; Index < Rows.Num(); ++Index)
	{
		const FTeskuBlockoutRow& Row = *Rows[Index];
		// Rows without words have nothing to ask, and rows whose key is unchanged were already
		// asked, so pressing the button twice sends nothing new.
		if (Row.Words.IsEmpty() || Row.AskKey(SceneWords).Equals(Row.AskedKey, ESearchCase::IgnoreCase)) { continue; }
		// Words "oak chair" with scene "farmhouse kitchen" are sent as "oak chair farmhouse
		// kitchen".
		Queries.Add({Index, SceneWords.IsEmpty() ? Row.Words : Row.Words + TEXT(" ") + SceneWords});
		Asked.Add(Index);
	}
	if (Queries.IsEmpty()) { return; }
	// Opened only once there is something to ask. On an error no row has been marked yet, so the
	// next call tries the same rows again.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		// Only a missing key is the key's fault; a storage problem says what it is.
		StatusText = Session.GetError().Kind == ETeskuErrorKind::Auth
			? LOCTEXT("NoKey", "Tesku's search needs your API key (Tesku tab > settings); the project and the library are searched.")
			: FText::FromString(Session.GetError().Message);
		return;
	}
	for (const int32 Index : Asked) { Rows[Index]->AskedKey = Rows[Index]->AskKey(SceneWords); }
	StatusText = LOCTEXT("Searching", "Asking Tesku's search...");
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetNumberField(TEXT("blockouts"), Queries.Num());
	// The job can outlive the window, so its finish callback holds the widget weakly and does
	// nothing once it is gone.
	const TWeakPtr<STeskuBlockouts> Weak = StaticCastSharedRef<STeskuBlockouts>(AsShared());
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("blockout_search"), Params, NAME_None, FString(),
		TEXT("Searching Tesku for blockouts..."),
		[Settings = Session.StealValue(), Queries](FTeskuJobContext& Context) { return Tesku::Private::BlockoutsSearch::RunSearchQueries(Context, Settings, Queries); },
		[Weak](const FTeskuJob& Job)
		{
			if (const TSharedPtr<STeskuBlockouts> Window = Weak.Pin()) { Window->OnSearchFinished(Job); }
		});
	if (Started.HasError())
	{
		// Undoes the marks set above; otherwise these rows would count as asked although no search
		// ran.
		ForgetAsked(Asked);
		StatusText = FText::FromString(Started.GetError().Message);
		return;
	}
	// From here until OnSearchFinished the search button is disabled and further requests wait.
	// The rebuild below lets empty rows say that a search is running.
	SearchJobId = Started.GetValue()->Id;
	SearchedRows = MoveTemp(Asked);
	RebuildChoices(-1);
}

void STeskuBlockouts::ForgetAsked(const TArray<int32>& RowIndices)
{
	for (const int32 Index : RowIndices)
	{
		if (Rows.IsValidIndex(Index)) { Rows[Index]->AskedKey.Reset(); }
	}
}

void STeskuBlockouts::OnSearchFinished(const FTeskuJob& Job)
{
	// Cleared first, because the rebuilds below choose their text by it and AskSearch at the end
	// would otherwise only set the flag again.
	SearchJobId.Reset();
	StatusText = FText::GetEmpty();
	// Moved to a local, since AskSearch at the end can fill SearchedRows for the next job.
	const TArray<int32> Searched = MoveTemp(SearchedRows);
	SearchedRows.Reset();
	const TSharedPtr<FJsonObject> Result = Job.GetResult();
	if (Job.GetStatus() == ETeskuJobStatus::Succeeded && Result.IsValid())
	{
		FString LastError;
		// Starts with every row asked and loses each one that got an answer. If rows 0 and 2 were
		// asked and 2 failed, only 2 remains and is forgotten below.
		TArray<int32> Unanswered = Searched;
		const TArray<TSharedPtr<FJsonValue>>* Answers = nullptr;
		if (Result->TryGetArrayField(TEXT("answers"), Answers))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Answers)
			{
				const TSharedPtr<FJsonObject>* Answer = nullptr;
				if (!Value.IsValid() || !Value->TryGetObject(Answer)) { continue; }
				double RowNumber = -1.0;
				// A missing row number becomes -1, which SetSearchAnswers ignores.
				const int32 RowIndex = (*Answer)->TryGetNumberField(TEXT("row"), RowNumber) ? (int32)RowNumber : -1;
				FString Error;
				if ((*Answer)->TryGetStringField(TEXT("error"), Error) && !Error.IsEmpty())
				{
					LastError = Error;
					// Skips the removal below, so the row stays in Unanswered. An empty result
					// without an error does count as an answer.
					continue;
				}
				Unanswered.Remove(RowIndex);
				TArray<TSharedPtr<FJsonObject>> Results;
				const TArray<TSharedPtr<FJsonValue>>* ResultValues = nullptr;
				if ((*Answer)->TryGetArrayField(TEXT("results"), ResultValues))
				{
					for (const TSharedPtr<FJsonValue>& Row : *ResultValues)
					{
						const TSharedPtr<FJsonObject>* Object = nullptr;
						if (Row.IsValid() && Row->TryGetObject(Object)) { Results.Add(*Object); }
					}
				}
				SetSearchAnswers(RowIndex, Results);
			}
		}
		// A row whose query failed (or never ran) can be asked again without an edit.
		ForgetAsked(Unanswered);
		if (!LastError.IsEmpty())
		{
			StatusText = FText::Format(LOCTEXT("SearchFailed", "Tesku's search did not answer for every blockout: {0}"), FText::FromString(LastError));
		}
	}
	else
	{
		// A failed or cancelled search changes no row, and leaves its rows to be asked again.
		ForgetAsked(Searched);
		// A cancelled search leaves the status line empty; only a failure has a message to show.
		if (Job.GetStatus() == ETeskuJobStatus::Failed) { StatusText = FText::FromString(Job.GetError().Message); }
	}
	// Rows that got no answer need this too, to stop saying that the search is still running.
	RebuildChoices(-1);
	if (bSearchAgain)
	{
		// Cleared before asking, so a later request can set it again for the new job.
		bSearchAgain = false;
		AskSearch();
	}
}

// The replace button reads this for both its label and its enabled state whenever Slate updates
// them, so it should stay a cheap loop.
int32 STeskuBlockouts::ChosenCount() const
{
	int32 Count = 0;
	for (const TSharedPtr<FTeskuBlockoutRow>& Row : Rows)
	{
		if (Row->IsLive() && Row->HasChoice()) { ++Count; }
	}
	return Count;
}

#undef LOCTEXT_NAMESPACE
