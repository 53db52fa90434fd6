// FUIAction: what a menu entry, button or key binding does: run, may it run, is it checked.
#pragma once

#include "CoreMinimal.h"
#include "Types/SlateEnums.h"

// Bundles the delegates behind a user interface action, so that whoever holds an FUIAction can run
// it and ask about its state without knowing who supplied it. The delegates other than the execute
// one are optional, and a query on an unbound one answers with a default: allowed, unchecked,
// visible. State is not cached; each query calls its delegate again.
DECLARE_DELEGATE(FExecuteAction);
DECLARE_DELEGATE_RetVal(bool, FCanExecuteAction);
DECLARE_DELEGATE_RetVal(bool, FIsActionChecked);
DECLARE_DELEGATE_RetVal(ECheckBoxState, FGetActionCheckState);
DECLARE_DELEGATE_RetVal(bool, FIsActionButtonVisible);

namespace EUIActionRepeatMode
{
	enum Type : uint8 { RepeatDisabled, RepeatEnabled };
}

struct FUIAction
{
	FUIAction() = default;
	FUIAction(FExecuteAction InExecute, EUIActionRepeatMode::Type InRepeat = EUIActionRepeatMode::RepeatDisabled) : ExecuteAction(InExecute) {}
	FUIAction(FExecuteAction InExecute, FCanExecuteAction InCanExecute, EUIActionRepeatMode::Type InRepeat = EUIActionRepeatMode::RepeatDisabled)
		: ExecuteAction(InExecute), CanExecuteAction(InCanExecute)
	{
	}
	FUIAction(FExecuteAction InExecute, FCanExecuteAction InCanExecute, FIsActionChecked InIsChecked,
		FIsActionButtonVisible InIsVisible = FIsActionButtonVisible(), EUIActionRepeatMode::Type InRepeat = EUIActionRepeatMode::RepeatDisabled)
		: ExecuteAction(InExecute), CanExecuteAction(InCanExecute), IsVisibleDelegate(InIsVisible)
	{
		// Tested before wrapping, because a lambda makes GetActionCheckState bound: GetCheckState
		// would then run it and execute an unbound delegate.
		if (InIsChecked.IsBound())
		{
			// Captured by value, since the lambda outlives the constructor's parameter. A bool
			// gives only Checked or Unchecked; an undetermined state needs the
			// FGetActionCheckState constructor.
			GetActionCheckState = FGetActionCheckState::CreateLambda([InIsChecked]() { return InIsChecked.Execute() ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; });
		}
	}
	FUIAction(FExecuteAction InExecute, FCanExecuteAction InCanExecute, FGetActionCheckState InCheckState,
		FIsActionButtonVisible InIsVisible = FIsActionButtonVisible(), EUIActionRepeatMode::Type InRepeat = EUIActionRepeatMode::RepeatDisabled)
		: ExecuteAction(InExecute), CanExecuteAction(InCanExecute), GetActionCheckState(InCheckState), IsVisibleDelegate(InIsVisible)
	{
	}

	bool IsBound() const { return ExecuteAction.IsBound(); }
	bool CanExecute() const { return !CanExecuteAction.IsBound() || CanExecuteAction.Execute(); }
	/** Runs the action when it may run; true when it ran. */
	bool Execute() const
	{
		// Permission is asked again at the moment of running, so an earlier CanExecute answer need
		// not hold. Visibility is not consulted: a hidden action can still run.
		if (!ExecuteAction.IsBound() || !CanExecute())
		{
			return false;
		}
		ExecuteAction.Execute();
		return true;
	}
	ECheckBoxState GetCheckState() const { return GetActionCheckState.IsBound() ? GetActionCheckState.Execute() : ECheckBoxState::Unchecked; }
	bool IsVisible() const { return !IsVisibleDelegate.IsBound() || IsVisibleDelegate.Execute(); }

	FExecuteAction ExecuteAction;
	FCanExecuteAction CanExecuteAction;
	FGetActionCheckState GetActionCheckState;
	FIsActionButtonVisible IsVisibleDelegate;
};
