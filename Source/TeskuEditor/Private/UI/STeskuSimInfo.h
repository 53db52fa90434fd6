// STeskuSimInfo: the sim-ready data of one asset (materials, size, mass, density, friction,
// collision), or of the selected one when no asset is given.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "UI/TeskuUiTables.h"

class UObject;

class TESKUEDITOR_API STeskuSimInfo : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuSimInfo) : _InDetailsPanel(false) {}
		/** The asset shown; unset follows the editor's selection. */
		SLATE_ARGUMENT(TWeakObjectPtr<UObject>, Object)
		/** Inside a details panel the header and the taxonomy are left out. */
		SLATE_ARGUMENT(bool, InDetailsPanel)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** The view's controls that run a command; it has no inputs. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	UObject* GetShownObject() const { return Object.Get(); }
	bool IsInDetailsPanel() const { return bInDetailsPanel; }

private:
	TWeakObjectPtr<UObject> Object;
	bool bInDetailsPanel = false;
};
