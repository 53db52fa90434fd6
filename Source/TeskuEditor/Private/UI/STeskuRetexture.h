// STeskuRetexture: the Retexture tab's "New look" mode, its control tables. The looks row's
// controls are families keyed by each look's asset id ("Original" for the mesh's own look).
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

// Holds no state and builds no widget: one static table pairs a control's name with the command it
// runs, the other lists controls that run none. Both can be read without an instance.
class STeskuRetexture
{
public:
	static const FTeskuUiActions& UiActions()
	{
		// Controls may share a command: Run and AddToQueue both map to retexture, so a command
		// does not lead back to a single control. The table is built on the first call and the
		// reference stays valid until static destruction at exit.
		static const FTeskuUiActions Actions = TeskuUi::MakeActions({
			{TEXT("Retexture.Run"), TEXT("retexture")},
			{TEXT("Retexture.AddToQueue"), TEXT("retexture")},
			{TEXT("Retexture.AsCreateReference"), TEXT("upload_image")},
			{TEXT("Retexture.Reset"), TEXT("reset_look")},
			{TEXT("Retexture.Prepare"), TEXT("prepare_assembly")},
			{TEXT("Retexture.Group"), TEXT("group_as_asset")},
			{TEXT("Retexture.State"), TEXT("retexture_state")},
			{TEXT("Retexture.RetryThumbnail"), TEXT("load_thumbnails")},
			{TEXT("Retexture.Look"), TEXT("set_look")},
			{TEXT("Retexture.Cancel"), TEXT("cancel_job")},
		});
		return Actions;
	}

	static const TArray<FString>& UiInputs()
	{
		// A name belongs in this list only while its control runs no command; one that gains a
		// command moves to UiActions.
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Retexture.Prompt"), TEXT("Retexture.Enhance"),
			TEXT("Retexture.Reference"), TEXT("Retexture.ReferenceLabel"), TEXT("Retexture.AutoUv"), TEXT("Retexture.UseSource"),
			TEXT("Retexture.ScopeTarget"), TEXT("Retexture.ScopeFamily"), TEXT("Retexture.ApplyAuto"), TEXT("Retexture.ApplyAsset"),
			TEXT("Retexture.ApplyActor"), TEXT("Retexture.Advanced"), TEXT("Retexture.ModeEdit"), TEXT("Retexture.ModeBlank"),
			TEXT("Retexture.MethodMultiview"), TEXT("Retexture.MethodSequential"), TEXT("Retexture.Condition"),
			TEXT("Retexture.ResultReplace"), TEXT("Retexture.ResultCopy"), TEXT("Retexture.ResultName"), TEXT("Retexture.ReferenceBrowse"),
			TEXT("Retexture.ConditionBrowse"), TEXT("Retexture.Balance.TopUp"), TEXT("Retexture.RecentPrompts"), TEXT("Retexture.Style"),
			TEXT("Retexture.HoldOriginal")});
		return Inputs;
	}
};
