// FUICommandList: the actions mapped to commands, run by a menu entry or by a chord pressed.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Framework/Commands/UICommandInfo.h"
#include "Input/Events.h"

class SLATE_API FUICommandList : public TSharedFromThis<FUICommandList>
{
public:
	void MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, const FUIAction& InUIAction);
	void MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction = FCanExecuteAction(),
		EUIActionRepeatMode::Type RepeatMode = EUIActionRepeatMode::RepeatDisabled);
	void MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction,
		FIsActionChecked IsCheckedDelegate, EUIActionRepeatMode::Type RepeatMode = EUIActionRepeatMode::RepeatDisabled);
	void UnmapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo);
	bool IsActionMapped(const TSharedPtr<const FUICommandInfo> InUICommandInfo) const;
	const FUIAction* GetActionForCommand(const TSharedPtr<const FUICommandInfo> Command) const;
	/** Runs the command's action when mapped and allowed; true when it ran. */
	bool ExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const;
	bool CanExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const;
	ECheckBoxState GetCheckState(const TSharedRef<const FUICommandInfo> InUICommandInfo) const;
	/** Lists whose actions this list also runs (after its own). */
	void Append(const TSharedRef<FUICommandList>& InCommandsToAppend);
	/** Runs the command whose active chord the key makes; true when one ran. */
	bool ProcessCommandBindings(const FKeyEvent& InKeyEvent) const;
	bool ProcessCommandBindings(const FKey Key, const FModifierKeysState& ModifierKeysState, const bool bRepeat) const;
	int32 NumMappedActions() const { return Actions.Num(); }

private:
	struct FMapped
	{
		TSharedPtr<const FUICommandInfo> Command;
		FUIAction Action;
	};
	const FMapped* Find(const FUICommandInfo* Command) const;

	TArray<FMapped> Actions;
	TArray<TWeakPtr<FUICommandList>> Appended;
};
