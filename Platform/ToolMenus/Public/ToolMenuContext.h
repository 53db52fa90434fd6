// FToolMenuContext: what a menu is opened for: context objects (the selected assets, the editor),
// and command lists whose actions its command entries run.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandList.h"
#include "Templates/Casts.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"

struct TOOLMENUS_API FToolMenuContext
{
	FToolMenuContext() = default;
	explicit FToolMenuContext(UObject* InContext) { AddObject(InContext); }
	FToolMenuContext(TSharedPtr<FUICommandList> InCommandList, UObject* InContext = nullptr)
	{
		AppendCommandList(InCommandList);
		AddObject(InContext);
	}

	void AddObject(UObject* InObject)
	{
		if (InObject != nullptr)
		{
			ContextObjects.Add(InObject);
		}
	}
	template <typename ContextType>
	ContextType* FindContext() const
	{
		for (const TWeakObjectPtr<UObject>& Object : ContextObjects)
		{
			if (ContextType* Found = Cast<ContextType>(Object.Get()))
			{
				return Found;
			}
		}
		return nullptr;
	}
	void AppendCommandList(const TSharedPtr<FUICommandList>& InCommandList)
	{
		if (InCommandList.IsValid())
		{
			CommandLists.Add(InCommandList);
		}
	}
	/** The first list that maps the command, or null. */
	TSharedPtr<const FUICommandList> GetActionListForCommand(const TSharedPtr<const FUICommandInfo>& Command) const
	{
		for (const TSharedPtr<FUICommandList>& List : CommandLists)
		{
			if (List->IsActionMapped(Command))
			{
				return List;
			}
		}
		return nullptr;
	}
	const TArray<TSharedPtr<FUICommandList>>& GetCommandLists() const { return CommandLists; }
	int32 NumObjects() const { return ContextObjects.Num(); }

private:
	TArray<TWeakObjectPtr<UObject>> ContextObjects;
	TArray<TSharedPtr<FUICommandList>> CommandLists;
};
