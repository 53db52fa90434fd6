// STeskuBlockouts: the blockout replacement for the level's selected blockouts.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

class AActor;

class TESKUEDITOR_API STeskuBlockouts
{
public:
	/** The selected actors that can be blockouts (placeholders without an asset, mesh or brush
	 *  actors that are not volumes), in selection order. */
	static TArray<AActor*> SelectedBlockouts();
	/** Opens the replacement for the selected blockouts; with none selected, says to select some. */
	static void Open();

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
};
