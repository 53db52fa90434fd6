// STeskuAutoPbr: the Retexture tab's "Add PBR maps" mode (mesh queue and image to material), its
// control tables.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

// Two tables split the mode's controls by whether a press runs a command: UiActions pairs a
// control id with its command name, UiInputs lists the ids that have none. Both are built on first
// call and handed out by reference, so callers share one copy for the life of the module.
class STeskuAutoPbr
{
public:
	static const FTeskuUiActions& UiActions()
	{
		// Several controls may name one command: AutoPbr.Cancel and AutoPbr.CancelMaterial both
		// map to cancel_job, so a command name alone does not identify the control.
		static const FTeskuUiActions Actions = TeskuUi::MakeActions({
			{TEXT("AutoPbr.Add"), TEXT("pbr_add")},
			{TEXT("AutoPbr.Remove"), TEXT("pbr_remove")},
			{TEXT("AutoPbr.Clear"), TEXT("pbr_clear")},
			{TEXT("AutoPbr.Reset"), TEXT("pbr_reset")},
			{TEXT("AutoPbr.Generate"), TEXT("pbr_generate")},
			{TEXT("AutoPbr.State"), TEXT("pbr_state")},
			{TEXT("AutoPbr.CreateMaterial"), TEXT("image_material")},
			{TEXT("AutoPbr.Cancel"), TEXT("cancel_job")},
			{TEXT("AutoPbr.CancelMaterial"), TEXT("cancel_job")},
		});
		return Actions;
	}

	static const TArray<FString>& UiInputs()
	{
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("AutoPbr.TabMeshes"), TEXT("AutoPbr.TabImage"),
			TEXT("AutoPbr.Condition"), TEXT("AutoPbr.ImagePath"), TEXT("AutoPbr.ImageName"), TEXT("AutoPbr.TilingNone"),
			TEXT("AutoPbr.TilingAlready"), TEXT("AutoPbr.TilingMake"), TEXT("AutoPbr.Displacement"), TEXT("AutoPbr.DisplacementDepth"),
			TEXT("AutoPbr.ConditionBrowse"), TEXT("AutoPbr.ImagePathBrowse"), TEXT("AutoPbr.Balance.TopUp"), TEXT("AutoPbr.ImageBalance.TopUp")});
		return Inputs;
	}
};
