// STeskuSimInfo: what the system knows about the physics of one imported asset (its sim-ready level,
// description, materials, size, mass, friction, and what the import applied), read from sim_info on
// every refresh, with Fetch sim info and Re-import. It follows the selection unless given an asset.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "Input/Reply.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "UI/Kit/TeskuUiTables.h"

class FJsonObject;
class SVerticalBox;
class UObject;

class TESKUEDITOR_API STeskuSimInfo : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuSimInfo) : _bCompact(false) {}
		/** The asset shown; unset (or gone at construction) follows the editor's selection. */
		SLATE_ARGUMENT(TWeakObjectPtr<UObject>, Asset)
		/** Leaves out the header and the descriptive rows (the details panel's row). */
		SLATE_ARGUMENT(bool, bCompact)
	SLATE_END_ARGS()

	virtual ~STeskuSimInfo() override;

	void Construct(const FArguments& InArgs);

	/** The view's controls that run a command; it has no inputs. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/** Runs sim_info again and redraws the view from its answer. */
	void Rebuild();
	/** Runs a button's command (local scope, 120 s), sets the status line from the reply, and refreshes. */
	void RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params);

	/** "250 g", "12.5 kg", "1.23e+03 kg"; empty when the mass is not above 0. */
	static FString FormatMass(double Kilograms);

private:
	void OnSelectionChanged(UObject* Selection);
	void OnJobsChanged();
	bool CanFetch() const;
	bool CanReimport() const;
	FReply OnFetchClicked();
	FReply OnReimportClicked();
	/** Brings the status line up to date with the job the last press started. */
	void FollowStatusJob();
	void AddRow(const FText& Label, const FString& Value) const;
	static TSharedRef<class SWidget> MakeChip(const FText& Text, FName Colour);

	TSharedPtr<SVerticalBox> Body;
	TSharedPtr<FJsonObject> Current;
	TWeakObjectPtr<UObject> Asset;
	bool bCompact = false;
	int32 ObjectCount = 0;
	FString Status;
	/** The job behind the status line; empty once it has ended or when the press started none. */
	FString StatusJobId;
	FDelegateHandle SelectionHandle;
	FDelegateHandle JobsHandle;
};
