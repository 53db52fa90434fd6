// STeskuBlockouts: the window that swaps the level's selected blockouts for assets: one row per
// blockout with its words (editable), its size and up to four replacements found in the project,
// the library and the service's search by meaning, a pick per row or Leave it, and one button
// that replaces every chosen blockout.
#pragma once

#include "CoreMinimal.h"
#include "UI/Kit/TeskuUiTables.h"
#include "UI/Windows/TeskuBlockoutRow.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class AActor;
class FJsonObject;
class SVerticalBox;
class SWidget;
class SWindow;
class FTeskuJob;

class TESKUEDITOR_API STeskuBlockouts : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuBlockouts) : _AutoSearch(true) {}
		/** One row each, in this order. */
		SLATE_ARGUMENT(TArray<AActor*>, Actors)
		/** Ask the service's search when the window opens and after every accepted edit. */
		SLATE_ARGUMENT(bool, AutoSearch)
	SLATE_END_ARGS()

	/** The candidates a row offers at most. */
	static constexpr int32 CandidateLimit = 4;

	/** The selected actors the Outliner lists that can be blockouts, in selection order. */
	static TArray<AActor*> SelectedBlockouts();
	/** Opens the window for the selected blockouts (or brings the open one forward for the same
	 *  ones); with none selected, says to select some. */
	static void Open();
	/** The window Open made last, while it is open. */
	static TSharedPtr<SWindow> GetOpenWindow() { return OpenWindow.Pin(); }
	/** The scene words of the last window, shared while the editor runs. */
	static FString& LastSceneWords();

	/** The window's one acting control, and its inputs. Rows are numbered from 0 in the order the
	 *  window was opened on, a row's answers from 0 in the order it lists them. */
	static const FTeskuUiActions& UiActions()
	{
		static const FTeskuUiActions Actions = TeskuUi::MakeActions({{TEXT("Blockouts.Replace"), TEXT("replace_blockouts")}});
		return Actions;
	}

	static const TArray<FString>& UiInputs()
	{
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Blockouts.Scene"), TEXT("Blockouts.Words"), TEXT("Blockouts.Choice"),
			TEXT("Blockouts.Skip"), TEXT("Blockouts.Fit"), TEXT("Blockouts.Search"), TEXT("Blockouts.Cancel")});
		return Inputs;
	}

	void Construct(const FArguments& InArgs);

	/** Where the candidate comes from, with a word on its size fit when it has one. */
	static FText WhereSizeText(const FTeskuBlockoutCandidate& Candidate);
	/** "w x d x h m" from centimetres. */
	static FText SizeText(const FVector& SizeCm);

	// What the controls call.
	/** The user's pick in a row: a candidate index, or -1 (or any index it has not) to leave it. */
	void SetChoice(int32 RowIndex, int32 CandidateIndex);
	/** Merges the service's search rows into one row's candidates. */
	void SetSearchAnswers(int32 RowIndex, const TArray<TSharedPtr<FJsonObject>>& Results);
	void OnWordsCommitted(int32 RowIndex, const FString& Text);
	void OnSceneCommitted(const FString& Text);
	/** Asks the service's search for the rows whose words or scene changed since they were last asked. */
	void AskSearch();
	/** The rows that will be replaced: a live actor and a chosen candidate. */
	int32 ChosenCount() const;
	/** Replaces every chosen blockout; closes the window when nothing failed. */
	void Replace();
	void CloseWindow();

	const TArray<TSharedPtr<FTeskuBlockoutRow>>& GetRows() const { return Rows; }
	const FString& GetSceneWords() const { return SceneWords; }
	const FString& GetSearchJobId() const { return SearchJobId; }
	FText GetStatusText() const { return StatusText; }
	bool IsFitToBox() const { return bFitToBox; }

private:
	void RebuildRows();
	TSharedRef<SWidget> MakeRow(int32 RowIndex);
	/** One row's toggles, or every row's with -1. */
	void RebuildChoices(int32 RowIndex);
	TSharedRef<SWidget> MakeChoice(int32 RowIndex, int32 CandidateIndex);
	void RefreshLocalCandidates(FTeskuBlockoutRow& Row);
	void OnSearchFinished(const FTeskuJob& Job);
	/** Forgets that the rows were asked, so the next ask sends them again. */
	void ForgetAsked(const TArray<int32>& RowIndices);

	TArray<TSharedPtr<FTeskuBlockoutRow>> Rows;
	FString SceneWords;
	bool bFitToBox = false;
	bool bAutoSearch = true;
	FString SearchJobId;
	bool bSearchAgain = false;
	FText StatusText;
	TSharedPtr<SVerticalBox> RowsBox;
	/** The rows the running search asked for. */
	TArray<int32> SearchedRows;

	static TWeakPtr<SWindow> OpenWindow;
	static TSet<TWeakObjectPtr<AActor>> OpenActors;
};
