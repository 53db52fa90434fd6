// The panel control rules, checked on a built panel: every control carries an id or sits inside or
// around a tagged widget (rule 1), every action names a registered command (4), no id is in two
// tables of the tab panels (5), every table id is in the tree (6), and pressing an action control
// runs its command first (7). Findings name ids, rules and widget types, never a control's text.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Framework/Testing/SlateTesting.h"
#include "Layout/Children.h"
#include "UI/AutoPbr/STeskuAutoPbr.h"
#include "UI/Jobs/STeskuBatches.h"
#include "UI/Create/STeskuCreate.h"
#include "UI/Library/STeskuLibrary.h"
#include "UI/LocalLibrary/STeskuLocalLibrary.h"
#include "UI/Main/STeskuPanel.h"
#include "UI/Retexture/STeskuRetexture.h"
#include "UI/Windows/STeskuSimInfo.h"
#include "UI/Kit/TeskuUiTables.h"
#include "UI/Kit/TeskuUiTags.h"

/** One panel class's two tables. */
struct FTeskuPanelTables
{
	FString Class;
	FTeskuUiActions Actions;
	TArray<FString> Inputs;
};

class FTeskuPanelConformance
{
public:
	/** The eight tab panels whose ids must not meet. */
	static TArray<FTeskuPanelTables> TabPanels()
	{
		return {
			{TEXT("STeskuPanel"), STeskuPanel::UiActions(), STeskuPanel::UiInputs()},
			{TEXT("STeskuLibrary"), STeskuLibrary::UiActions(), STeskuLibrary::UiInputs()},
			{TEXT("STeskuLocalLibrary"), STeskuLocalLibrary::UiActions(), STeskuLocalLibrary::UiInputs()},
			{TEXT("STeskuCreate"), STeskuCreate::UiActions(), STeskuCreate::UiInputs()},
			{TEXT("STeskuRetexture"), STeskuRetexture::UiActions(), STeskuRetexture::UiInputs()},
			{TEXT("STeskuAutoPbr"), STeskuAutoPbr::UiActions(), STeskuAutoPbr::UiInputs()},
			{TEXT("STeskuBatches"), STeskuBatches::UiActions(), STeskuBatches::UiInputs()},
			{TEXT("STeskuSimInfo"), STeskuSimInfo::UiActions(), STeskuSimInfo::UiInputs()},
		};
	}

	/** Whether the widget's type is one of the kinds that must be named. */
	static bool IsControl(const SWidget& Widget)
	{
		const FString Type = Widget.GetTypeAsString();
		for (const TCHAR* Equal : {TEXT("SButton"), TEXT("SCheckBox"), TEXT("SSearchBox"), TEXT("SSlider")})
		{
			if (Type.Equals(Equal, ESearchCase::IgnoreCase)) { return true; }
		}
		for (const TCHAR* Start : {TEXT("SComboBox<"), TEXT("SEditableText"), TEXT("SMultiLineEditableText"), TEXT("STableRow<")})
		{
			if (Type.StartsWith(Start, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	/** Rule 1: controls with no id on themselves, an ancestor or a descendant. */
	static TArray<FString> CheckNamed(const TSharedRef<SWidget>& Root)
	{
		TArray<FString> Findings;
		WalkNamed(Root, FString(), TEXT("root"), Findings);
		return Findings;
	}

	/** Rule 4: every action names a registered command. */
	static TArray<FString> CheckCommands(const FTeskuPanelTables& Tables)
	{
		TArray<FString> Findings;
		for (const TPair<FString, FString>& Action : Tables.Actions)
		{
			if (!FTeskuCommandRegistry::Get().Find(FName(*Action.Value)))
			{
				Findings.Add(FString::Printf(TEXT("rule 4: %s runs %s, which is not registered"), *Action.Key, *Action.Value));
			}
		}
		return Findings;
	}

	/** Rule 5: no id twice across the tables (letter case ignored). */
	static TArray<FString> CheckUnique(const TArray<FTeskuPanelTables>& Panels)
	{
		TArray<FString> Findings;
		TMap<FString, FString> Seen; // FString keys ignore case, as the rule does
		auto Note = [&Findings, &Seen](const FString& Id, const FString& Where)
		{
			if (const FString* Earlier = Seen.Find(Id))
			{
				Findings.Add(FString::Printf(TEXT("rule 5: %s is in %s and in %s"), *Id, **Earlier, *Where));
				return;
			}
			Seen.Add(Id, Where);
		};
		for (const FTeskuPanelTables& Panel : Panels)
		{
			for (const TPair<FString, FString>& Action : Panel.Actions) { Note(Action.Key, Panel.Class + TEXT(" actions")); }
			for (const FString& Input : Panel.Inputs) { Note(Input, Panel.Class + TEXT(" inputs")); }
		}
		return Findings;
	}

	/** Rule 6: every table id is tagged in the tree, as itself or as a family member. */
	static TArray<FString> CheckPresent(const TSharedRef<SWidget>& Root, const FTeskuPanelTables& Tables)
	{
		TArray<FString> Findings;
		TArray<FString> Ids;
		Tables.Actions.GenerateKeyArray(Ids);
		Ids.Append(Tables.Inputs);
		for (const FString& Id : Ids)
		{
			if (!FindControl(Root, Id).IsValid()) { Findings.Add(FString::Printf(TEXT("rule 6: %s is not in the panel"), *Id)); }
		}
		return Findings;
	}

	/** The control of a table id: the widget with that id, else the first member of its family. */
	static TSharedPtr<SWidget> FindControl(const TSharedRef<SWidget>& Root, const FString& Id)
	{
		if (const TSharedPtr<SWidget> Exact = TeskuUi::FindTagged(Root, Id)) { return Exact; }
		const TArray<FTeskuTaggedWidget> Members = TeskuUi::CollectTagged(Root, Id + TEXT("."));
		return Members.IsEmpty() ? TSharedPtr<SWidget>() : TSharedPtr<SWidget>(Members[0].Widget);
	}

	/**
	 * Rule 7: presses each action control that is a button or a check box (Presses can press
	 * others, such as combo boxes, by id) and checks that the first command it runs is the table's.
	 * Commands are answered with an empty result in place of their handlers while this runs; the
	 * registry's interceptor is cleared afterwards. Controls that cannot be pressed, or whose press
	 * runs nothing in the panel's present state, are left to the panel's own tests.
	 */
	static TArray<FString> CheckPresses(const TSharedRef<SWidget>& Root, const FTeskuPanelTables& Tables,
		const TMap<FString, TFunction<bool(const TSharedRef<SWidget>&)>>& Presses = {})
	{
		TArray<FString> Findings;
		TArray<FName> Ran;
		FTeskuCommandRegistry::Get().SetInterceptor([&Ran](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
		{
			Ran.Add(Name);
			OutAnswer = MakeValue(MakeShared<FJsonObject>());
			return true;
		});
		for (const TPair<FString, FString>& Action : Tables.Actions)
		{
			const TSharedPtr<SWidget> Control = FindControl(Root, Action.Key);
			if (!Control.IsValid()) { continue; }
			Ran.Reset();
			const auto* Custom = Presses.Find(Action.Key);
			const FString Type = Control->GetTypeAsString();
			bool bPressed = false;
			if (Custom) { bPressed = (*Custom)(Control.ToSharedRef()); }
			else if (Type == TEXT("SButton") || Type == TEXT("SCheckBox")) { bPressed = FSlateTesting::Click(Control.ToSharedRef()); }
			if (!bPressed || Ran.IsEmpty()) { continue; }
			if (!Ran[0].ToString().Equals(Action.Value, ESearchCase::IgnoreCase))
			{
				Findings.Add(FString::Printf(TEXT("rule 7: %s ran %s first, not %s"), *TeskuUi::IdOf(*Control), *Ran[0].ToString(), *Action.Value));
			}
		}
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		return Findings;
	}

	/** Rules 1, 4, 6 and 7 on one built panel. */
	static TArray<FString> Check(const TSharedRef<SWidget>& Root, const FTeskuPanelTables& Tables,
		const TMap<FString, TFunction<bool(const TSharedRef<SWidget>&)>>& Presses = {})
	{
		TArray<FString> Findings = CheckNamed(Root);
		Findings.Append(CheckCommands(Tables));
		Findings.Append(CheckPresent(Root, Tables));
		Findings.Append(CheckPresses(Root, Tables, Presses));
		return Findings;
	}

private:
	/** Answers whether the subtree holds a tagged widget; notes the controls it leaves unnamed. */
	static bool WalkNamed(const TSharedRef<SWidget>& Widget, const FString& TaggedAncestor, const FString& Path, TArray<FString>& Findings)
	{
		const FString Id = TeskuUi::IdOf(*Widget);
		const FString Cover = Id.IsEmpty() ? TaggedAncestor : Id;
		bool bTaggedBelow = false;
		FChildren* Children = Widget->GetChildren();
		for (int32 Index = 0; Children && Index < Children->Num(); ++Index)
		{
			bTaggedBelow |= WalkNamed(Children->GetChildAt(Index), Cover, FString::Printf(TEXT("%s/%d"), *Path, Index), Findings);
		}
		if (Id.IsEmpty() && TaggedAncestor.IsEmpty() && !bTaggedBelow && IsControl(*Widget))
		{
			Findings.Add(FString::Printf(TEXT("rule 1: the %s at %s carries no id"), *Widget->GetTypeAsString(), *Path));
		}
		return bTaggedBelow || !Id.IsEmpty();
	}
};
