// FInputBindingManager: every binding context and its commands, found by name or by chord.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandInfo.h"

class SLATE_API FInputBindingManager
{
public:
	static FInputBindingManager& Get();

	TSharedPtr<FBindingContext> GetContextByName(const FName& InContextName) const;
	void AddContext(const TSharedRef<FBindingContext>& InContext);
	void RemoveContextByName(const FName& InContextName);
	/** Files a command under its context (replacing one of the same name). */
	void CreateInputCommand(const TSharedRef<FBindingContext>& InContext, const TSharedRef<FUICommandInfo>& InCommandInfo);
	TSharedPtr<FUICommandInfo> FindCommandInContext(const FName InContextName, const FName CommandName) const;
	/** The command of the context (or a parent context) with the chord active. */
	TSharedPtr<FUICommandInfo> FindCommandInContext(const FName InContextName, const FInputChord& InChord, bool bCheckDefault) const;
	void GetCommandInfosFromContext(const FName InContextName, TArray<TSharedPtr<FUICommandInfo>>& OutCommandInfos) const;
	void GetKnownInputContexts(TArray<TSharedPtr<FBindingContext>>& OutInputContexts) const;
	/** Tells listeners a context's commands changed. */
	void NotifyActiveChordChanged(const FUICommandInfo& CommandInfo, EMultipleKeyBindingIndex::Type ChordIndex) {}

private:
	struct FContextEntry
	{
		TSharedPtr<FBindingContext> Context;
		TArray<TSharedPtr<FUICommandInfo>> Commands;
	};
	const FContextEntry* FindEntry(FName InContextName) const;

	TArray<FContextEntry> Contexts;
};
