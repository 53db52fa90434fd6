// STeskuRetexture: the Retexture tab's "New look" page. Every input reads and writes the texture
// state's retexture options, so what the page shows is what a bare retexture command uses; the
// buttons run named commands and the page reads retexture_state again after each. Holding "Hold
// to compare" shows the target's materials from before its first look, without a transaction.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "History/TeskuMaterialSnapshot.h"
#include "Input/Reply.h"
#include "Layout/Visibility.h"
#include "UI/Kit/TeskuUiTables.h"
#include "UObject/GCObject.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class SWrapBox;
class UObject;
class UWorld;

class TESKUEDITOR_API STeskuRetexture : public SCompoundWidget, public FGCObject
{
public:
	SLATE_BEGIN_ARGS(STeskuRetexture) {}
	SLATE_END_ARGS()

	/** The longest copy's name the page stores, in characters. */
	static constexpr int32 MaxNameLength = 60;

	~STeskuRetexture() override;
	void Construct(const FArguments& InArgs);

	/** Reads retexture_state again and rebuilds the looks when they changed. */
	void Refresh();
	/** Runs one button's command (local scope, 120 s); a failure is notified and logged; refreshes. */
	void RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Args);
	/** Shows a look of the current target: on its actor when the look goes on the actor, else on the asset. */
	void SetLook(const FString& LookName);
	/** Fills the looks box from the state when its signature changed. */
	void RebuildLooks();

	/** Shows the target's original materials until EndHoldOriginal. */
	void BeginHoldOriginal();
	/** Puts back exactly the overrides the preview replaced. */
	void EndHoldOriginal();
	bool IsHoldingOriginal() const { return !HeldMaterials.IsEmpty(); }

	/** The last retexture_state result; null before the first read or after a failed one. */
	TSharedPtr<FJsonObject> GetState() const { return State; }

	FText TargetText() const;
	FText NotesText() const;
	FText StatusText() const;
	FText QueueText() const;
	EVisibility QueueVisibility() const;
	FText LastQualityText() const;
	FText ReferenceHintText() const;
	FText CostText() const;

	/** The first MaxNameLength characters, never half of a surrogate pair. */
	static FString CutName(const FString& Name);

	virtual FReply OnDragOver(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;
	virtual FReply OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;

	// FGCObject: the materials a preview replaced stay alive until they are put back.
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	virtual FString GetReferencerName() const override { return TEXT("STeskuRetexture"); }

	static const FTeskuUiActions& UiActions()
	{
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

private:
	TSharedRef<SWidget> MakeLayout();
	TSharedRef<SWidget> MakeLookTile(const FString& AssetId, const FString& Name, bool bOriginal);
	void OnSelectionChanged(UObject* Selection);
	void OnPreSaveWorld(uint32 SaveFlags, UWorld* World);

	FReply OnRunClicked();
	FReply OnAddToQueueClicked();
	FReply OnResetLookClicked();
	FReply OnPrepareClicked();
	FReply OnGroupClicked();
	FReply OnCancelClicked();
	FReply OnUseAsCreateReferenceClicked();

	TSharedPtr<FJsonObject> State;
	TSharedPtr<SWrapBox> LooksBox;
	TArray<FString> LooksSignature;
	TArray<FTeskuMaterialSnapshot> HeldMaterials;
	FDelegateHandle StateChangedHandle;
	FDelegateHandle SelectionChangedHandle;
	FDelegateHandle JobsChangedHandle;
	FDelegateHandle PreSaveWorldHandle;
};
