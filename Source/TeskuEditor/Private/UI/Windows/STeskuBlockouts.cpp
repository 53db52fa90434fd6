/*
 * Lets the user replace the selected blockout actors with assets, from reading the selection to
 * running the replace_blockouts command. Open collects the actors and hosts the widget in a
 * window; Construct turns each actor into a row with local candidates, builds the layout and then
 * starts the search. Rows holds the shared state: the toggles write a row's Chosen, and the
 * button's count and Replace read it back. Rows are added only during Construct, so a row's index
 * stays valid for the widget's life and can be captured by callbacks. Status text and button
 * states are bound to members, so changing those members is enough to update them.
 */
#include "UI/Windows/STeskuBlockouts.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Framework/Application/SlateApplication.h"
#include "GameFramework/Actor.h"
#include "Place/TeskuBlockouts.h"
#include "Selection.h"
#include "Styling/AppStyle.h"
#include "Templates/Casts.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiWindows.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuBlockouts"

// Weak, so it never keeps a closed window alive; Pin gives null once the window is gone.
TWeakPtr<SWindow> STeskuBlockouts::OpenWindow;
// Describes the window in OpenWindow and means something only while that pointer still pins. Open
// sets the two together.
TSet<TWeakObjectPtr<AActor>> STeskuBlockouts::OpenActors;

namespace Tesku::Private::Blockouts
{
	FLinearColor BlockoutsColor(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }

	// The default case covers library candidates, the same remainder that WhereSizeText labels as
	// being in the library.
	const TCHAR* SourceColorName(ETeskuCandidateSource Source)
	{
		switch (Source)
		{
		case ETeskuCandidateSource::Project: return TEXT("Tesku.Colors.Ok");
		case ETeskuCandidateSource::Search: return TEXT("Tesku.Colors.Accent");
		default: return TEXT("Tesku.Colors.InkSecondary");
		}
	}

	// A null object or a missing field gives an empty string, so callers can read a reply without
	// checking each level first.
	FString StringOrEmpty(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field)
	{
		FString Value;
		if (Object.IsValid()) { Object->TryGetStringField(Field, Value); }
		return Value;
	}
}

// Construct copies this into the new window and OnSceneCommitted writes it back, so a scene typed
// in one window is the starting text of the next. Returned by reference because callers assign to
// it.
FString& STeskuBlockouts::LastSceneWords()
{
	static FString Words;
	return Words;
}

// Returns an empty array when there is no editor, which Open handles like an empty selection. The
// order matters: it becomes the row order, and with it the numbers in the widget tags.
TArray<AActor*> STeskuBlockouts::SelectedBlockouts()
{
	TArray<AActor*> Blockouts;
	if (!GEditor) { return Blockouts; }
	USelection* Selection = GEditor->GetSelectedActors();
	for (int32 Index = 0; Index < Selection->Num(); ++Index)
	{
		AActor* Actor = Cast<AActor>(Selection->GetSelectedObject(Index));
		if (TeskuCommands::IsListedActor(Actor) && FTeskuBlockouts::IsBlockoutActor(Actor)) { Blockouts.Add(Actor); }
	}
	return Blockouts;
}

// Keeps one window per set of blockouts: the same set reuses the open window with its picks, a
// different set replaces it.
void STeskuBlockouts::Open()
{
	// A commandlet has no level selection to act on and nothing to show.
	if (IsRunningCommandlet()) { return; }
	const TArray<AActor*> Actors = SelectedBlockouts();
	if (Actors.IsEmpty())
	{
		TeskuUi::Notify(LOCTEXT("NoneSelected", "Select the blockouts to replace first: boxes or meshes named for what they stand for (Table, Chair_02), or Tesku placeholders."),
			ETeskuNotifyKind::Info);
		return;
	}
	if (!FSlateApplication::IsInitialized()) { return; }
	TSet<TWeakObjectPtr<AActor>> NewSet;
	// Weak pointers let the set outlive the actors; it is used for comparing, never for reaching
	// them.
	for (AActor* Actor : Actors) { NewSet.Add(Actor); }
	// A window that has been asked to close can still be pinned for a while, so the pending check
	// keeps Open from bringing forward one that is about to vanish.
	if (const TSharedPtr<SWindow> Existing = OpenWindow.Pin(); Existing.IsValid() && !Existing->IsPendingDestroy())
	{
		// Equal counts plus every old actor found in the new set means equal sets, whatever the
		// selection order. {A, B} against {A, C} has equal counts but fails on B.
		bool bSame = OpenActors.Num() == NewSet.Num();
		for (const TWeakObjectPtr<AActor>& Actor : OpenActors) { bSame = bSame && NewSet.Contains(Actor); }
		if (bSame)
		{
			Existing->BringToFront();
			return;
		}
		// The picks in the old window are dropped with it; only the scene words carry over,
		// through LastSceneWords.
		Existing->RequestDestroyWindow();
	}
	// With three actors the title reads "Replace 3 blockouts with Tesku assets", with one it uses
	// the singular form.
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(FText::Format(LOCTEXT("Title", "Replace {0}|plural(one=1 blockout,other={0} blockouts) with Tesku assets"), Actors.Num()))
		.ClientSize(FVector2D(940.0, 600.0))
		.SupportsMaximize(true)
		.SupportsMinimize(false)
		[
			SNew(STeskuBlockouts).Actors(Actors)
		];
	// Overwrites the pointer to any window closed above, so the next Open compares against this
	// one.
	OpenWindow = Window;
	OpenActors = MoveTemp(NewSet);
	TeskuUi::AddEditorWindow(Window);
}

// Order matters here: scene words, then rows with their candidates, then the layout that creates
// RowsBox, then the row widgets, and the search last.
void STeskuBlockouts::Construct(const FArguments& InArgs)
{
	using namespace Tesku::Private::Blockouts;
	bAutoSearch = InArgs._AutoSearch;
	// Must be set before the loop below, because RefreshLocalCandidates uses the scene words to
	// find candidates.
	SceneWords = LastSceneWords();
	for (AActor* Actor : InArgs._Actors)
	{
		// Skipped actors get no row, so row numbers can be lower than positions in the argument
		// array.
		if (!Actor || !IsValid(Actor)) { continue; }
		const TSharedRef<FTeskuBlockoutRow> Row = MakeShared<FTeskuBlockoutRow>();
		// Assigns only the base part of the row, leaving the fields the row adds for the window,
		// such as Chosen and AskedKey, at their defaults.
		static_cast<FTeskuBlockoutInfo&>(*Row) = FTeskuBlockouts::ReadBlockout(Actor);
		RefreshLocalCandidates(*Row);
		Rows.Add(Row);
	}
	const FLinearColor Secondary = BlockoutsColor(TEXT("Tesku.Colors.InkSecondary"));
	// The lambdas capture this directly, which holds because the controls are children of this
	// widget. Slate reads the bound attributes again as it updates, so StatusText, SearchJobId and
	// ChosenCount show up without a rebuild.
	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder")))
		.Padding(10.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot()
			.AutoHeight()
			.Padding(0.0f, 0.0f, 0.0f, 8.0f)
			[
				SNew(STextBlock).AutoWrapText(true)
				.Text(LOCTEXT("Intro", "Each blockout is matched by its name (or what you type), then by size. Pick what goes in each place, or Leave it."))
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			.Padding(0.0f, 0.0f, 0.0f, 8.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.VAlign(VAlign_Center)
				.Padding(0.0f, 0.0f, 8.0f, 0.0f)
				[
					SNew(STextBlock).Text(LOCTEXT("SceneLabel", "Scene"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(1.0f)
				[
					TeskuUi::Tag(SNew(SEditableTextBox)
						.Text(FText::FromString(SceneWords))
						.HintText(LOCTEXT("SceneHint", "What is the scene? Added to every search, e.g. rustic farmhouse kitchen"))
						.OnTextCommitted_Lambda([this](const FText& Text, ETextCommit::Type) { OnSceneCommitted(Text.ToString()); }),
						TEXT("Blockouts.Scene"))
				]
			]
			+ SVerticalBox::Slot()
			.FillHeight(1.0f)
			[
				SNew(SScrollBox)
				+ SScrollBox::Slot()
				[
					SAssignNew(RowsBox, SVerticalBox)
				]
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			.Padding(0.0f, 8.0f, 0.0f, 0.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.VAlign(VAlign_Center)
				[
					TeskuUi::Tag(SNew(SCheckBox)
						.IsChecked_Lambda([this] { return bFitToBox ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
						.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { bFitToBox = State == ECheckBoxState::Checked; })
						.ToolTipText(LOCTEXT("FitTip", "Scale each asset evenly to fit inside its blockout's box. Off: each asset at its real size."))
						[
							SNew(STextBlock).Text(LOCTEXT("Fit", "Fit to the blockout's box"))
						],
						TEXT("Blockouts.Fit"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(1.0f)
				.VAlign(VAlign_Center)
				.Padding(12.0f, 0.0f)
				[
					SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(Secondary).Text_Lambda([this] { return StatusText; })
				]
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.Padding(4.0f, 0.0f)
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("Search", "Ask Tesku's search"))
						.ToolTipText(LOCTEXT("SearchTip", "Search your whole library by meaning for each blockout (free)"))
						.IsEnabled_Lambda([this] { return SearchJobId.IsEmpty(); })
						.OnClicked_Lambda([this] { AskSearch(); return FReply::Handled(); }),
						TEXT("Blockouts.Search"))
				]
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.Padding(4.0f, 0.0f)
				[
					TeskuUi::Tag(SNew(SButton)
						.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton")))
						.Text_Lambda([this] { return FText::Format(LOCTEXT("Replace", "Replace {0}"), ChosenCount()); })
						.IsEnabled_Lambda([this] { return ChosenCount() > 0; })
						.OnClicked_Lambda([this] { Replace(); return FReply::Handled(); }),
						TEXT("Blockouts.Replace"))
				]
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.Padding(4.0f, 0.0f, 0.0f, 0.0f)
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("Cancel", "Cancel"))
						.OnClicked_Lambda([this] { CloseWindow(); return FReply::Handled(); }),
						TEXT("Blockouts.Cancel"))
				]
			]
		]
	];
	// RowsBox exists only after the layout above has been built; any earlier, this call would
	// return without adding a row.
	RebuildRows();
	// Starts after the rows are drawn, so the local candidates are in place while the search runs
	// as a job.
	if (bAutoSearch) { AskSearch(); }
}

void STeskuBlockouts::RebuildRows()
{
	if (!RowsBox.IsValid()) { return; }
	RowsBox->ClearChildren();
	for (int32 Index = 0; Index < Rows.Num(); ++Index)
	{
		RowsBox->AddSlot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 6.0f)[MakeRow(Index)];
	}
}

// Builds the fixed left part (name, size, words) once and leaves the right part to RebuildChoices.
// Later updates refill only that box, so the words field keeps its text and focus while search
// answers arrive.
TSharedRef<SWidget> STeskuBlockouts::MakeRow(int32 RowIndex)
{
	using namespace Tesku::Private::Blockouts;
	FTeskuBlockoutRow& Row = *Rows[RowIndex];
	// Stored in the row before RebuildChoices runs, since that method does nothing for a row
	// without a box.
	Row.ChoicesBox = SNew(SHorizontalBox);
	RebuildChoices(RowIndex);
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.DarkGroupBorder")))
		.Padding(8.0f)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot()
			.AutoWidth()
			.Padding(0.0f, 0.0f, 12.0f, 0.0f)
			[
				SNew(SBox)
				.WidthOverride(220.0f)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot()
					.AutoHeight()
					[
						SNew(STextBlock).Text(FText::FromString(Row.Label)).Font(FAppStyle::GetFontStyle(TEXT("BoldFont")))
					]
					+ SVerticalBox::Slot()
					.AutoHeight()
					.Padding(0.0f, 2.0f)
					[
						SNew(STextBlock).Text(SizeText(Row.Box.Size)).Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.ColorAndOpacity(BlockoutsColor(TEXT("Tesku.Colors.InkSecondary")))
					]
					+ SVerticalBox::Slot()
					.AutoHeight()
					.Padding(0.0f, 4.0f, 0.0f, 0.0f)
					[
						TeskuUi::Tag(SNew(SEditableTextBox)
							.Text(FText::FromString(Row.Words))
							.HintText(LOCTEXT("WordsHint", "What is it? A word or two"))
							.ToolTipText(LOCTEXT("WordsTip", "What this blockout stands for; Enter searches again"))
							.OnTextCommitted_Lambda([this, RowIndex](const FText& Text, ETextCommit::Type) { OnWordsCommitted(RowIndex, Text.ToString()); }),
							FString::Printf(TEXT("Blockouts.Words.%d"), RowIndex))
					]
				]
			]
			+ SHorizontalBox::Slot()
			.FillWidth(1.0f)
			[
				Row.ChoicesBox.ToSharedRef()
			]
		];
}

// Clears and refills the row's box from its current candidates. Needed whenever the candidate list
// changes or a search starts or ends, but not for a new pick, which the toggles read for
// themselves.
void STeskuBlockouts::RebuildChoices(int32 RowIndex)
{
	using namespace Tesku::Private::Blockouts;
	// Each inner call passes an index from 0 up, so the recursion is one level deep.
	if (RowIndex == -1)
	{
		for (int32 Index = 0; Index < Rows.Num(); ++Index) { RebuildChoices(Index); }
		return;
	}
	if (!Rows.IsValidIndex(RowIndex) || !Rows[RowIndex]->ChoicesBox.IsValid()) { return; }
	const FTeskuBlockoutRow& Row = *Rows[RowIndex];
	SHorizontalBox& Box = *Row.ChoicesBox;
	Box.ClearChildren();
	for (int32 Index = 0; Index < Row.Candidates.Num(); ++Index)
	{
		Box.AddSlot().AutoWidth().Padding(0.0f, 0.0f, 4.0f, 0.0f)[MakeChoice(RowIndex, Index)];
	}
	if (Row.Candidates.IsEmpty())
	{
		// The order of the tests matters: missing words come first, because AskSearch skips a row
		// without words and a promise of an answer would not fit it. The middle text depends on
		// SearchJobId, which is why the rows are rebuilt when a job starts and when it ends.
		const FText Why = Row.bNeedsWords ? LOCTEXT("NeedsWords", "Its name says nothing about it: type a word or two (table, oak chair).")
			: !SearchJobId.IsEmpty() ? LOCTEXT("NoMatchYet", "Nothing in the project or the library matches yet; asking Tesku's search...")
			: LOCTEXT("NoMatch", "Nothing in the project or the library matches these words yet.");
		Box.AddSlot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(BlockoutsColor(TEXT("Tesku.Colors.InkSecondary"))).Text(Why)
		];
	}
	// The checked state reads the row through a weak pointer, so a toggle neither keeps its row
	// alive nor reads a row that is gone.
	const TWeakPtr<FTeskuBlockoutRow> Weak = Rows[RowIndex];
	// Added for every row, with or without candidates, so a pick can be taken back by setting
	// Chosen to -1.
	Box.AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(6.0f, 0.0f, 0.0f, 0.0f)
	[
		TeskuUi::Tag(SNew(SCheckBox)
			.Style(&FAppStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("ToggleButtonCheckbox")))
			.IsChecked_Lambda([Weak] { const TSharedPtr<FTeskuBlockoutRow> Pinned = Weak.Pin(); return Pinned && Pinned->Chosen == -1 ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
			.OnCheckStateChanged_Lambda([this, RowIndex](ECheckBoxState) { SetChoice(RowIndex, -1); })
			.ToolTipText(LOCTEXT("SkipTip", "Keep this blockout as it is"))
			[
				SNew(SBox).Padding(FMargin(8.0f, 4.0f))[SNew(STextBlock).Text(LOCTEXT("Skip", "Leave it"))]
			],
			FString::Printf(TEXT("Blockouts.Skip.%d"), RowIndex))
	];
}

// Both indices must be valid; RebuildChoices guarantees that by looping over the row's own
// candidates. The widget holds a candidate's position, so it must be rebuilt whenever the list
// changes.
TSharedRef<SWidget> STeskuBlockouts::MakeChoice(int32 RowIndex, int32 CandidateIndex)
{
	using namespace Tesku::Private::Blockouts;
	const FTeskuBlockoutCandidate& Candidate = Rows[RowIndex]->Candidates[CandidateIndex];
	FText Tip = FText::FromString(Candidate.Name);
	// The size is optional; without it the tooltip is the name alone.
	if (Candidate.Size.IsSet()) { Tip = FText::FromString(Candidate.Name + TEXT("\n") + SizeText(Candidate.Size.GetValue()).ToString()); }
	const TWeakPtr<FTeskuBlockoutRow> Weak = Rows[RowIndex];
	// The toggles act as radio buttons. The callback ignores the new checkbox state and sets
	// Chosen, and each toggle shows as checked only if Chosen equals its own index. Clicking the
	// checked one again therefore keeps it chosen.
	return TeskuUi::Tag(SNew(SCheckBox)
		.Style(&FAppStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("ToggleButtonCheckbox")))
		.IsChecked_Lambda([Weak, CandidateIndex] { const TSharedPtr<FTeskuBlockoutRow> Pinned = Weak.Pin(); return Pinned && Pinned->Chosen == CandidateIndex ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
		.OnCheckStateChanged_Lambda([this, RowIndex, CandidateIndex](ECheckBoxState) { SetChoice(RowIndex, CandidateIndex); })
		.ToolTipText(Tip)
		[
			SNew(SBox)
			.WidthOverride(104.0f)
			.Padding(4.0f)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot()
				.AutoHeight()
				.HAlign(HAlign_Center)
				[
					SNew(STeskuThumbnail)
					.AssetId(Candidate.AssetId.IsEmpty() ? TAttribute<FString>() : TAttribute<FString>(Candidate.AssetId))
					.Size(64.0f)
					.bRequestIfMissing(!Candidate.AssetId.IsEmpty())
				]
				+ SVerticalBox::Slot()
				.AutoHeight()
				.Padding(0.0f, 3.0f, 0.0f, 0.0f)
				[
					SNew(STextBlock).Text(FText::FromString(Candidate.Name)).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).AutoWrapText(true)
				]
				+ SVerticalBox::Slot()
				.AutoHeight()
				[
					SNew(STextBlock).Text(WhereSizeText(Candidate)).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).AutoWrapText(true)
					.ColorAndOpacity(BlockoutsColor(SourceColorName(Candidate.Source)))
				]
			]
		],
		FString::Printf(TEXT("Blockouts.Choice.%d.%d"), RowIndex, CandidateIndex));
}

// Without a size match only the source is named.
FText STeskuBlockouts::WhereSizeText(const FTeskuBlockoutCandidate& Candidate)
{
	const FText Where = Candidate.Source == ETeskuCandidateSource::Project ? LOCTEXT("InProject", "In this project")
		: Candidate.Source == ETeskuCandidateSource::Search ? LOCTEXT("FromSearch", "Tesku search: downloads")
		: LOCTEXT("InLibrary", "In your library: downloads");
	if (!Candidate.SizeMatch.IsSet()) { return Where; }
	const double Match = Candidate.SizeMatch.GetValue();
	// Both limits are inclusive and tested from the top: 0.8 reads as about the same size, 0.6 as
	// a bit different, 0.5 as very different.
	const FText Fit = Match >= 0.8 ? LOCTEXT("SizeSame", "about the same size") : Match >= 0.55 ? LOCTEXT("SizeNear", "a bit different in size")
		: LOCTEXT("SizeFar", "a very different size");
	return FText::Format(LOCTEXT("WhereSize", "{0}, {1}"), Where, Fit);
}

// A box of 120 by 80 by 75 cm is passed on as 1.2, 0.8 and 0.75 before formatting.
FText STeskuBlockouts::SizeText(const FVector& SizeCm)
{
	return FText::FromString(FString::Printf(TEXT("%s x %s x %s m"), *TeskuUi::Number(SizeCm.X / 100.0, 2, 2), *TeskuUi::Number(SizeCm.Y / 100.0, 2, 2),
		*TeskuUi::Number(SizeCm.Z / 100.0, 2, 2)));
}

// Sends all chosen rows in a single command, then either reports a problem and keeps the window,
// or closes it. StatusText carries the messages that have to stay readable in the window.
void STeskuBlockouts::Replace()
{
	using namespace Tesku::Private::Blockouts;
	TArray<TSharedPtr<FJsonValue>> Items;
	for (const TSharedPtr<FTeskuBlockoutRow>& Row : Rows)
	{
		// The same test as in ChosenCount, so the number on the button matches what is sent. It is
		// made again here because an actor can be deleted while the window is open, and because
		// Chosen may be -1, which must not be used as an index.
		if (!Row->IsLive() || !Row->HasChoice()) { continue; }
		const FTeskuBlockoutCandidate& Chosen = Row->Candidates[Row->Chosen];
		const TSharedRef<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("actor"), Row->Actor->GetPathName());
		// A candidate with an asset path is sent by path, and its id is used only when it has
		// none. Each item carries exactly one of the two.
		if (!Chosen.AssetPath.IsEmpty()) { Item->SetStringField(TEXT("asset_path"), Chosen.AssetPath); }
		else { Item->SetStringField(TEXT("asset_id"), Chosen.AssetId); }
		Items.Add(MakeShared<FJsonValueObject>(Item));
	}
	// Reached when Replace is called without the button, or when the last chosen actor went away
	// after the button was drawn.
	if (Items.IsEmpty())
	{
		StatusText = LOCTEXT("NothingChosen", "Pick what goes in at least one place.");
		return;
	}
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("replacements"), Items);
	Params->SetBoolField(TEXT("fit_to_box"), bFitToBox);
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("replace_blockouts")), Params, ETeskuScope::Local, 120.0);
	// The command as a whole was refused or failed. Failures of single blockouts come inside a
	// successful envelope and are read further down.
	if (!Envelope.Ok())
	{
		StatusText = FText::FromString(TeskuUi::ErrorMessage(Envelope));
		return;
	}
	const TSharedPtr<FJsonObject>* Result = nullptr;
	// Result points into the envelope's body and stays null when there is no result object. The
	// code below then works with empty text and no failures, and closes the window.
	if (!Envelope.Body.IsValid() || !Envelope.Body->TryGetObjectField(TEXT("result"), Result)) { Result = nullptr; }
	FString Text = Result ? StringOrEmpty(*Result, TEXT("message")) : FString();
	const TArray<TSharedPtr<FJsonValue>>* Failed = nullptr;
	int32 Failures = 0;
	if (Result && (*Result)->TryGetArrayField(TEXT("failed"), Failed))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Failed)
		{
			const TSharedPtr<FJsonObject>* Failure = nullptr;
			// An entry that is not an object becomes null here; it still counts as a failure, with
			// an empty actor and error.
			const TSharedPtr<FJsonObject> Object = Value.IsValid() && Value->TryGetObject(Failure) ? *Failure : nullptr;
			// Each failure takes its own line under the message: "Done" with one failed actor
			// gives "Done", then "Chair_02: reason" below it.
			Text += FString::Printf(TEXT("\n%s: %s"), *StringOrEmpty(Object, TEXT("actor")), *StringOrEmpty(Object, TEXT("error")));
			++Failures;
		}
	}
	// Failures are said also without a message, and the window stays so they can be seen and fixed.
	if (Failures > 0)
	{
		// With no message the text starts with the line break of the first failure, which is
		// removed here.
		Text.TrimStartAndEndInline();
		TeskuUi::Notify(FText::FromString(Text), ETeskuNotifyKind::Failure);
		StatusText = FText::FromString(Text);
		return;
	}
	// Success is told through a notification, because the status line disappears with the window.
	if (!Text.IsEmpty()) { TeskuUi::Notify(FText::FromString(Text), ETeskuNotifyKind::Success); }
	CloseWindow();
}

// Finds the window from this widget instead of using OpenWindow, which may already point to a
// newer one. Does nothing when the widget sits in no window.
void STeskuBlockouts::CloseWindow()
{
	if (!FSlateApplication::IsInitialized()) { return; }
	if (const TSharedPtr<SWindow> Window = FSlateApplication::Get().FindWidgetWindow(AsShared())) { Window->RequestDestroyWindow(); }
}

#undef LOCTEXT_NAMESPACE
