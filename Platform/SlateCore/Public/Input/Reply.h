// FReply: what a widget's input handler answers: handled or not, and what it asks the application
// to do next (capture the mouse, focus a widget, watch for a drag, begin a drag and drop).
#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"
#include "Types/SlateEnums.h"

class SWidget;
class FDragDropOperation;

class SLATECORE_API FReply
{
public:
	static FReply Handled() { FReply Reply; Reply.bIsHandled = true; return Reply; }
	static FReply Unhandled() { return FReply(); }

	bool IsEventHandled() const { return bIsHandled; }

	FReply& CaptureMouse(TSharedRef<SWidget> InMouseCaptor) { MouseCaptor = InMouseCaptor; return *this; }
	FReply& ReleaseMouseCapture() { bReleaseMouseCapture = true; return *this; }
	FReply& SetUserFocus(TSharedRef<SWidget> InFocusWidget, EFocusCause::Type InCause = EFocusCause::SetDirectly, bool bAllUsers = false)
	{
		FocusRecipient = InFocusWidget;
		FocusCause = InCause;
		return *this;
	}
	FReply& ClearUserFocus(bool bAllUsers = false) { bClearFocus = true; return *this; }
	/** Asks to be told (OnDragDetected) once the pointer moves far enough with the button held. */
	FReply& DetectDrag(const TSharedRef<SWidget>& InDetectDragInWidget, FKey MouseButton)
	{
		DetectDragWidget = InDetectDragInWidget;
		DetectDragButton = MouseButton;
		return *this;
	}
	FReply& BeginDragDrop(TSharedRef<FDragDropOperation> InDragDropContent) { DragDropContent = InDragDropContent; return *this; }
	FReply& EndDragDrop() { bEndDragDrop = true; return *this; }

	const TSharedPtr<SWidget>& GetMouseCaptor() const { return MouseCaptor; }
	bool ShouldReleaseMouse() const { return bReleaseMouseCapture; }
	const TSharedPtr<SWidget>& GetUserFocusRecepient() const { return FocusRecipient; }
	EFocusCause::Type GetFocusCause() const { return FocusCause; }
	bool ShouldClearFocus() const { return bClearFocus; }
	const TSharedPtr<SWidget>& GetDetectDragRequest() const { return DetectDragWidget; }
	FKey GetDetectDragRequestButton() const { return DetectDragButton; }
	const TSharedPtr<FDragDropOperation>& GetDragDropContent() const { return DragDropContent; }
	bool ShouldEndDragDrop() const { return bEndDragDrop; }

private:
	bool bIsHandled = false;
	bool bReleaseMouseCapture = false;
	bool bClearFocus = false;
	bool bEndDragDrop = false;
	EFocusCause::Type FocusCause = EFocusCause::SetDirectly;
	TSharedPtr<SWidget> MouseCaptor;
	TSharedPtr<SWidget> FocusRecipient;
	TSharedPtr<SWidget> DetectDragWidget;
	FKey DetectDragButton;
	TSharedPtr<FDragDropOperation> DragDropContent;
};
