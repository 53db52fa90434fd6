// The two tables every panel class publishes: UiActions (control id to the command its press runs)
// and UiInputs (ids of the controls that run none). A family of list controls is listed by its
// stem; each member carries the stem, a dot and its element key.
#pragma once

#include "CoreMinimal.h"
#include <initializer_list>

/** Control id to command name, in the panel's order. */
using FTeskuUiActions = TMap<FString, FString>;

/** One row of an action table as it is written down. */
struct FTeskuUiAction
{
	const TCHAR* Id;
	const TCHAR* Command;
};

namespace TeskuUi
{
	inline FTeskuUiActions MakeActions(std::initializer_list<FTeskuUiAction> Rows)
	{
		FTeskuUiActions Actions;
		for (const FTeskuUiAction& Row : Rows) { Actions.Add(Row.Id, Row.Command); }
		return Actions;
	}

	inline TArray<FString> MakeInputs(std::initializer_list<const TCHAR*> Ids)
	{
		TArray<FString> Inputs;
		for (const TCHAR* Id : Ids) { Inputs.Add(Id); }
		return Inputs;
	}
}
