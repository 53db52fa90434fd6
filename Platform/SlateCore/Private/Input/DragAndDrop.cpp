/*
 * Runs the small window that follows the cursor during a drag and records how the drag ended.
 * Construct creates the window if the operation offers a decorator widget, drag events move it,
 * and a drop or the operation's destruction takes it down. External drags carry file names or text
 * and are made by factories that do not call Construct.
 */
#include "Input/DragAndDrop.h"

#include "Widgets/SWindow.h"

FDragDropOperation::~FDragDropOperation()
{
	DestroyCursorDecoratorWindow();
}

void FDragDropOperation::Construct()
{
	const TSharedPtr<SWidget> Decorator = GetDefaultDecorator();
	if (!Decorator.IsValid())
	{
		return;
	}
	CursorDecoratorWindow = SNew(SWindow).Type(EWindowType::CursorDecorator).SizingRule(ESizingRule::Autosized).CreateTitleBar(false)[Decorator.ToSharedRef()];
	CursorDecoratorWindow->ShowWindow();
	CursorDecoratorWindow->ArrangeWindow();
}

void FDragDropOperation::DestroyCursorDecoratorWindow()
{
	// Resetting the pointer makes a second call do nothing, which matters because both OnDrop and
	// the destructor come here.
	if (CursorDecoratorWindow.IsValid())
	{
		CursorDecoratorWindow->HideWindow();
		CursorDecoratorWindow.Reset();
	}
}

void FDragDropOperation::OnDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent)
{
	bDropped = true;
	bDropHandled = bDropWasHandled;
	DestroyCursorDecoratorWindow();
}

void FDragDropOperation::OnDragged(const FDragDropEvent& DragDropEvent)
{
	// There is no window when the operation has no decorator or has already been dropped.
	if (CursorDecoratorWindow.IsValid())
	{
		CursorDecoratorWindow->MoveWindowTo(DragDropEvent.GetScreenSpacePosition());
		CursorDecoratorWindow->ArrangeWindow();
	}
}

void FDragDropOperation::SetDecoratorVisibility(bool bVisible)
{
	if (CursorDecoratorWindow.IsValid())
	{
		bVisible ? CursorDecoratorWindow->ShowWindow() : CursorDecoratorWindow->HideWindow();
	}
}

TSharedRef<FExternalDragOperation> FExternalDragOperation::NewFiles(const TArray<FString>& InFileNames)
{
	TSharedRef<FExternalDragOperation> Operation = MakeShared<FExternalDragOperation>();
	Operation->FileNames = InFileNames;
	Operation->bHasFiles = true;
	return Operation;
}

TSharedRef<FExternalDragOperation> FExternalDragOperation::NewText(const FString& InText)
{
	TSharedRef<FExternalDragOperation> Operation = MakeShared<FExternalDragOperation>();
	Operation->DraggedText = InText;
	Operation->bHasText = true;
	return Operation;
}
