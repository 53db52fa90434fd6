// TCommands<T>: a command set (a binding context with one process-wide instance) and UI_COMMAND,
// which defines a command with its label, description, kind and default chord.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/InputBindingManager.h"
#include "Framework/Commands/UICommandInfo.h"

template <typename CommandContextType>
class TCommands : public FBindingContext
{
public:
	TCommands(const FName InContextName, const FText& InContextDesc, const FName InContextParent, const FName InStyleSetName)
		: FBindingContext(InContextName, InContextDesc, InContextParent, InStyleSetName)
	{
	}

	/** Makes and registers the set once; a context already known by name is taken as the set. */
	static void Register()
	{
		if (Instance().IsValid())
		{
			return;
		}
		TSharedRef<CommandContextType> NewInstance = MakeShared<CommandContextType>();
		const TSharedPtr<FBindingContext> Existing = FInputBindingManager::Get().GetContextByName(NewInstance->GetContextName());
		if (Existing.IsValid())
		{
			Instance() = StaticCastSharedPtr<CommandContextType>(Existing);
			return;
		}
		Instance() = NewInstance;
		FInputBindingManager::Get().AddContext(NewInstance);
		NewInstance->RegisterCommands();
		CommandsChanged().Broadcast();
	}
	static void Unregister()
	{
		if (Instance().IsValid())
		{
			FInputBindingManager::Get().RemoveContextByName(Instance()->GetContextName());
			Instance().Reset();
		}
	}
	static bool IsRegistered() { return Instance().IsValid(); }
	static const CommandContextType& Get()
	{
		check(Instance().IsValid());
		return *Instance();
	}

	virtual void RegisterCommands() = 0;

protected:
	static TSharedPtr<CommandContextType>& Instance()
	{
		static TSharedPtr<CommandContextType> Set;
		return Set;
	}
};

/** Defines a command of this set: the label's key is its name, the description's name_ToolTip. */
#define UI_COMMAND(CommandId, FriendlyName, InDescription, CommandType, InDefaultChord, ...) \
	FUICommandInfo::MakeCommandInfo(this->AsShared(), CommandId, FName(TEXT(#CommandId)), \
		FText::AsLocalizable_Advanced(TEXT(LOCTEXT_NAMESPACE), TEXT(#CommandId), TEXT(FriendlyName)), \
		FText::AsLocalizable_Advanced(TEXT(LOCTEXT_NAMESPACE), TEXT(#CommandId "_ToolTip"), TEXT(InDescription)), \
		FSlateIcon(this->GetStyleSetName(), FName(*(this->GetContextName().ToString() + TEXT("." #CommandId)))), CommandType, InDefaultChord, ##__VA_ARGS__)
