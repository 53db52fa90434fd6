// SDockTab: a tab with a label and content, shown in a window of its own here; closing it runs
// OnTabClosed and lets its tab manager spawn it again.
#pragma once

#include "CoreMinimal.h"
#include "Textures/SlateIcon.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// Keeps what a docking tab is known by (label, icon, role and layout id) next to its one content
// widget, which lives in the compound widget's child slot. Two flags carry its life cycle, closed
// and foreground, and readers see them combined. Closing goes through RequestCloseTab, which is
// where the two close delegates come in. The owner has to supply the window, foreground state and
// layout id through the setters, since they are not construction arguments.
class SDockTab;
class SWindow;
class FTabManager;

enum class ETabRole : uint8 { MajorTab, PanelTab, NomadTab, DocumentTab };

DECLARE_DELEGATE_OneParam(FOnTabClosedCallback, TSharedRef<SDockTab>);
DECLARE_DELEGATE_RetVal(bool, FCanCloseTab);

class SLATE_API SDockTab : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SDockTab) : _TabRole(ETabRole::PanelTab), _ContentPadding(FMargin(0.0f)), _ShouldAutosize(false) {}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_ARGUMENT(ETabRole, TabRole)
		SLATE_ATTRIBUTE(FText, Label)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_ARGUMENT(bool, ShouldAutosize)
		SLATE_EVENT(FOnTabClosedCallback, OnTabClosed)
		SLATE_EVENT(FCanCloseTab, OnCanCloseTab)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	// Replaces the slot's widget, so the old content is destroyed unless something else still
	// holds a reference to it.
	void SetContent(TSharedRef<SWidget> InContent) { ChildSlot[InContent]; }
	TSharedRef<SWidget> GetContent() const { return ChildSlot.GetWidget(); }
	FText GetTabLabel() const { return Label.Get(FText::GetEmpty()); }
	void SetLabel(const TAttribute<FText>& InLabel) { Label = InLabel; }
	ETabRole GetTabRole() const { return TabRole; }
	const FSlateIcon& GetTabIcon() const { return Icon; }
	void SetTabIcon(const FSlateIcon& InIcon) { Icon = InIcon; }
	FName GetLayoutIdentifier() const { return TabId; }
	void SetLayoutIdentifier(FName InTabId) { TabId = InTabId; }
	void SetOnTabClosed(const FOnTabClosedCallback& InDelegate) { OnTabClosed = InDelegate; }
	void SetCanCloseTab(const FCanCloseTab& InDelegate) { CanCloseTab = InDelegate; }

	/** Closes the tab unless its can-close asks to keep it; true when it closed. */
	bool RequestCloseTab();
	bool IsClosed() const { return bClosed; }
	// Closing wins over the stored flag: a tab with bForeground still true reports false once
	// bClosed is set.
	bool IsForeground() const { return bForeground && !bClosed; }
	void ActivateInParent();
	// Null before a window is set and after that window has been destroyed, so test the result.
	TSharedPtr<SWindow> GetParentWindow() const { return ParentWindow.Pin(); }
	void SetParentWindow(const TSharedPtr<SWindow>& InWindow) { ParentWindow = InWindow; }
	void SetForeground(bool bInForeground) { bForeground = bInForeground; }

private:
	TAttribute<FText> Label;
	ETabRole TabRole = ETabRole::PanelTab;
	FSlateIcon Icon;
	FName TabId;
	FOnTabClosedCallback OnTabClosed;
	FCanCloseTab CanCloseTab;
	// Weak, so the tab does not keep its window alive; a strong pointer would form a cycle with a
	// window that holds the tab.
	TWeakPtr<SWindow> ParentWindow;
	bool bClosed = false;
	bool bForeground = false;
};
