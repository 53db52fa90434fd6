// FDragDropOperation: what is carried during a drag and drop, with its cursor decorator (a small
// window that follows the pointer), a type chain for drop targets, and the end of the drop.
#pragma once

#include "CoreMinimal.h"
#include "Input/Events.h"

class SWidget;
class SWindow;
class FDragDropEvent;

class SLATECORE_API FDragDropOperation : public TSharedFromThis<FDragDropOperation>
{
public:
	FDragDropOperation() = default;
	virtual ~FDragDropOperation();

	static const FString& GetTypeId() { static const FString Type(TEXT("FDragDropOperation")); return Type; }
	/** Whether this operation is of the given type or derives from it; each class adds its own name. */
	virtual bool IsOfTypeImpl(const FString& Type) const { return false; }
	template <typename Type>
	bool IsOfType() const { return IsOfTypeImpl(Type::GetTypeId()); }

	/** Called once the drop ended, whether a target handled it or not; closes the decorator. */
	virtual void OnDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent);
	/** Called as the pointer moves during the drag; moves the decorator. */
	virtual void OnDragged(const FDragDropEvent& DragDropEvent);
	/** The widget shown under the pointer; none by default. */
	virtual TSharedPtr<SWidget> GetDefaultDecorator() const { return nullptr; }
	virtual void SetDecoratorVisibility(bool bVisible);
	virtual bool IsWindowlessOperation() const { return false; }

	/** Makes the decorator window from GetDefaultDecorator. */
	virtual void Construct();
	void DestroyCursorDecoratorWindow();
	const TSharedPtr<SWindow>& GetDecoratorWindow() const { return CursorDecoratorWindow; }
	/** How many times OnDrop ran and what it was last told (for tests and recording). */
	bool WasDropped() const { return bDropped; }
	bool WasDropHandled() const { return bDropHandled; }

protected:
	TSharedPtr<SWindow> CursorDecoratorWindow;
	bool bDropped = false;
	bool bDropHandled = false;
};

/** Gives a drag and drop class its type name and joins it to its base's type chain. */
#define DRAG_DROP_OPERATOR_TYPE(TYPE, BASE) \
	static const FString& GetTypeId() { static const FString Type(TEXT(#TYPE)); return Type; } \
	virtual bool IsOfTypeImpl(const FString& Type) const override { return GetTypeId() == Type || BASE::IsOfTypeImpl(Type); }

/** The pointer event of a drag, with the operation it carries. */
class FDragDropEvent : public FPointerEvent
{
public:
	FDragDropEvent(const FPointerEvent& InMouseEvent, const TSharedPtr<FDragDropOperation>& InContent)
		: FPointerEvent(InMouseEvent), Content(InContent)
	{
	}
	TSharedPtr<FDragDropOperation> GetOperation() const { return Content; }
	template <typename OperationType>
	TSharedPtr<OperationType> GetOperationAs() const
	{
		return Content.IsValid() && Content->IsOfType<OperationType>() ? StaticCastSharedPtr<OperationType>(Content) : nullptr;
	}

private:
	TSharedPtr<FDragDropOperation> Content;
};

/** Files or text dragged in from outside the application. */
class SLATECORE_API FExternalDragOperation : public FDragDropOperation
{
public:
	DRAG_DROP_OPERATOR_TYPE(FExternalDragOperation, FDragDropOperation)

	static TSharedRef<FExternalDragOperation> NewFiles(const TArray<FString>& InFileNames);
	static TSharedRef<FExternalDragOperation> NewText(const FString& InText);

	bool HasFiles() const { return bHasFiles; }
	bool HasText() const { return bHasText; }
	const TArray<FString>& GetFiles() const { return FileNames; }
	const FString& GetText() const { return DraggedText; }
	virtual bool IsWindowlessOperation() const override { return true; }

private:
	TArray<FString> FileNames;
	FString DraggedText;
	bool bHasFiles = false;
	bool bHasText = false;
};
